// The port bus: who answers a port, what nobody answers, and the trace of every access.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/port_bus.h"

namespace gloamwick::pc {
namespace {

// A device that answers every read with a fixed byte and remembers what it was sent.
struct RecordingDevice final : PortDevice {
    explicit RecordingDevice(std::uint8_t answer) : answer(answer) {}
    std::uint8_t read8(std::uint16_t port) override {
        reads.push_back(port);
        return answer;
    }
    void write8(std::uint16_t port, std::uint8_t value) override { writes.push_back({0, PortDirection::out8, port, value}); }
    std::uint8_t answer;
    std::vector<std::uint16_t> reads;
    std::vector<PortAccess> writes;
};

std::string describe(const PortAccess& a) {
    static const char* directions[] = {"in8", "out8", "out16"};
    char text[64];
    std::snprintf(text, sizeof text, "%llu %s %04x %x", static_cast<unsigned long long>(a.clock),
                  directions[static_cast<int>(a.direction)], a.port, a.value);
    return text;
}

TEST(PortBus, ClaimedPortsReachTheirDeviceAndNothingElseDoes) {
    VirtualTime now{0};
    PortBus bus(now);
    RecordingDevice device(0x5A);
    bus.claim(0x240, 0x24F, &device);

    struct Case {
        std::uint16_t port;
        std::uint8_t expected;
        const char* why;
    };
    const Case cases[] = {
        {0x240, 0x5A, "first port of the range"},
        {0x24F, 0x5A, "last port of the range (inclusive)"},
        {0x23F, 0xFF, "just below the range: nobody drives the bus"},
        {0x250, 0xFF, "just above the range"},
        {0x0000, 0xFF, "port 0"},
        {0xFFFF, 0xFF, "the last port"},
    };
    for (const Case& c : cases) EXPECT_EQ(bus.in8(c.port), c.expected) << c.why;
    EXPECT_EQ(device.reads, (std::vector<std::uint16_t>{0x240, 0x24F}));

    bus.out8(0x250, 0x11);  // unclaimed: lost
    bus.out8(0x245, 0x22);
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0].port, 0x245);
    EXPECT_EQ(device.writes[0].value, 0x22);
}

TEST(PortBus, SixteenBitWriteSplitsIntoLowThenHighByte) {
    VirtualTime now{0};
    PortBus bus(now);
    RecordingDevice device(0);
    bus.claim(0x344, 0x345, &device);
    bus.out16(0x344, 0xBEEF);
    ASSERT_EQ(device.writes.size(), 2u);
    EXPECT_EQ(device.writes[0].port, 0x344);
    EXPECT_EQ(device.writes[0].value, 0xEF);
    EXPECT_EQ(device.writes[1].port, 0x345);
    EXPECT_EQ(device.writes[1].value, 0xBE);
}

TEST(PortBus, LaterClaimTakesOverAndReleaseLeavesNobody) {
    VirtualTime now{0};
    PortBus bus(now);
    RecordingDevice first(0x01), second(0x02);
    bus.claim(0x100, 0x10F, &first);
    bus.claim(0x108, 0x108, &second);
    EXPECT_EQ(bus.in8(0x107), 0x01);
    EXPECT_EQ(bus.in8(0x108), 0x02);
    EXPECT_EQ(bus.in8(0x109), 0x01);
    bus.release(0x100, 0x10F);
    EXPECT_EQ(bus.in8(0x108), 0xFF);
    EXPECT_EQ(bus.in8(0x100), 0xFF);
}

TEST(PortBus, TraceRecordsEveryAccessWithTimeDirectionPortAndValue) {
    VirtualTime now{0};
    PortBus bus(now);
    RecordingDevice device(0x42);
    bus.claim(0x60, 0x60, &device);
    std::vector<std::string> trace;
    bus.set_trace([&](const PortAccess& access) { trace.push_back(describe(access)); });

    now = 17;
    bus.in8(0x60);        // claimed read: the device's answer
    bus.in8(0x300);       // unclaimed read: traced with 0xFF
    now = 23863;
    bus.out8(0x3C8, 0x40);  // unclaimed write: traced although nobody takes it
    bus.out16(0x243, 0x1234);

    const std::vector<std::string> expected = {
        "17 in8 0060 42",          // claimed read: the device's answer
        "17 in8 0300 ff",          // unclaimed read
        "23863 out8 03c8 40",      // unclaimed write
        "23863 out16 0243 1234",   // one 16-bit access, not two bytes
    };
    EXPECT_EQ(trace, expected);
}

TEST(PortBus, PcLeavesPort300hUnclaimedAsABusDelay) {
    PcConfig no_card;
    no_card.card_base.reset();
    Pc pc(no_card);
    EXPECT_EQ(pc.in8(0x300), 0xFF);
    pc.out8(0x300, 0x00);
    EXPECT_EQ(pc.in8(0x300), 0xFF);
    // Without a card the GF1 bases read as an empty bus.
    for (std::uint16_t base = 0x210; base <= 0x260; base += 0x10) EXPECT_EQ(pc.in8(base + 6), 0xFF) << base;
}

}  // namespace
}  // namespace gloamwick::pc
