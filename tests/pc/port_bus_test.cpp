// The port bus: who answers a port, what nobody answers, and the trace of every access.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hardware/hardware.h"
#include "pc/pc.h"
#include "pc/port_bus.h"

namespace gloamwick::pc {
namespace {

// A device that answers every read with a fixed byte and remembers what it was sent.
struct RecordingDevice final : PortDevice {
    // The map may stay empty for tests that call claim themselves; install needs it, because it
    // claims the ranges that ports() returns.
    explicit RecordingDevice(std::uint8_t answer, std::vector<PortRange> map = {}) : answer(answer), map(std::move(map)) {}
    // The span points into the map member, so it is valid only while the device lives and the map
    // is not changed.
    std::span<const PortRange> ports() const override { return map; }
    std::uint8_t read8(std::uint16_t port) override {
        reads.push_back(port);
        return answer;
    }
    // The device is not told the time, so the clock is stored as 0. The direction is out8 even for
    // half of a 16-bit write, which arrives as two bytes.
    void write8(std::uint16_t port, std::uint8_t value) override { writes.push_back({0, PortDirection::out8, port, value}); }
    std::uint8_t answer;
    std::vector<PortRange> map;
    std::vector<std::uint16_t> reads;
    std::vector<PortAccess> writes;
};

std::string describe(const PortAccess& a) {
    // Indexed by the value of PortDirection, so the order of the names must match the order of the
    // enumerators.
    static const char* directions[] = {"in8", "out8", "out16"};
    char text[64];
    // Gives a decimal clock, the direction, a four-digit hex port and an unpadded hex value, such
    // as "17 in8 0060 42".
    std::snprintf(text, sizeof text, "%llu %s %04x %x", static_cast<unsigned long long>(a.clock),
                  directions[static_cast<int>(a.direction)], a.port, a.value);
    return text;
}

TEST(PortBus, ClaimedPortsReachTheirDeviceAndNothingElseDoes) {
    VirtualTime now{0};
    PortBus bus(now);
    RecordingDevice device(0x5A, {{0x240, 0x24F}});
    bus.install(device);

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
    // The reads of unclaimed ports got 0xFF from the bus itself and left no mark on the device.
    EXPECT_EQ(device.reads, (std::vector<std::uint16_t>{0x240, 0x24F}));

    bus.out8(0x250, 0x11);  // unclaimed: lost
    bus.out8(0x245, 0x22);
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0].port, 0x245);
    EXPECT_EQ(device.writes[0].value, 0x22);
}

TEST(PortBus, InstallingADeviceClaimsEveryRangeOfItsMapAndNoOther) {
    VirtualTime now{0};
    PortBus bus(now);
    // Two separate ranges, and a range of one port at the very top of the address space.
    RecordingDevice device(0x5A, {{0x240, 0x24F}, {0x340, 0x34F}, {0xFFFF, 0xFFFF}});
    bus.install(device);
    // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (std::uint32_t port = 0; port <= 0xFFFF; ++port) {
        const bool mapped = (port >= 0x240 && port <= 0x24F) || (port >= 0x340 && port <= 0x34F) || port == 0xFFFF;
        EXPECT_EQ(bus.device_at(static_cast<std::uint16_t>(port)), mapped ? &device : nullptr) << std::hex << port;
    }
}

// The board installs each device by the map it states: every port of the machine is
// answered by the device whose map lists it, or by nobody.
TEST(PortBus, PcInstallsEachDeviceAtThePortsItsMapStates) {
    // Two card addresses show that the card's ports move with its base; the empty value builds a
    // machine without a card.
    for (const std::optional<std::uint16_t> card_base : {std::optional<std::uint16_t>{0x240}, std::optional<std::uint16_t>{0x210},
                                                         std::optional<std::uint16_t>{}}) {
        PcConfig config;
        config.card_base = card_base;
        Pc pc(config);
        std::vector<PortDevice*> devices{&pc.pic(), &pc.pit(), &pc.keyboard(), &pc.vga()};
        // card() is null when no base is configured, and a null entry would be dereferenced in the
        // loop below.
        if (pc.card()) devices.push_back(pc.card());
        for (std::uint32_t port = 0; port <= 0xFFFF; ++port) {
            // Stays null for a port that no map lists, which is also what device_at returns for an
            // unclaimed port. If two maps listed the same port, the device later in the list would
            // be expected.
            PortDevice* expected = nullptr;
            for (PortDevice* device : devices)
                for (const PortRange& range : device->ports())
                    if (port >= range.first && port <= range.last) expected = device;
            // ASSERT stops at the first mismatch, so one wrong range does not print thousands of
            // failures.
            ASSERT_EQ(pc.bus().device_at(static_cast<std::uint16_t>(port)), expected)
                << "port " << std::hex << port << " with the card at " << card_base.value_or(0);
        }
    }
}

// What the maps say, in the hardware's terms.
TEST(PortBus, DeviceMapsCoverTheirDocumentedPorts) {
    // The default configuration puts the card at 0x240, the base used in the table.
    Pc pc;
    struct Case { PortDevice* device; std::uint16_t port; const char* why; };
    // The card answers in two blocks, 0x240 to 0x24F and 0x340 to 0x34F. The null entries mark
    // ports that must stay free, the first being the one just past the lower block.
    const Case cases[] = {
        {&pc.pic(), pic::command_port, "end of interrupt"},
        {&pc.pic(), pic::mask_port, "the interrupt mask"},
        {&pc.pit(), pit::channel0_port, "the timer's divisor and count"},
        {&pc.pit(), pit::control_port, "the timer's control word"},
        {&pc.keyboard(), keyboard::data_port, "the scan code"},
        {&pc.vga(), vga::dac_read_index_port, "the DAC's read index"},
        {&pc.vga(), vga::dac_write_index_port, "the DAC's write index"},
        {&pc.vga(), vga::dac_data_port, "the DAC's data"},
        {pc.card(), 0x240 + gf1::mix_control_port, "2X0: mix control"},
        {pc.card(), 0x240 + gf1::irq_dma_control_port, "2XB: IRQ/DMA control"},
        {pc.card(), 0x240 + gf1::voice_select_port, "3X2: voice select"},
        {pc.card(), 0x240 + gf1::memory_data_port, "3X7: card memory"},
        {pc.card(), 0x240 + gf1::high_ports_offset + gf1::ports_span - 1, "3XF, the last port of the card"},
        {nullptr, 0x240 + gf1::ports_span, "250h is the next base's"},
        {nullptr, bus_delay_port, "the bus delay port is nobody's"},
    };
    for (const Case& c : cases) EXPECT_EQ(pc.bus().device_at(c.port), c.device) << c.why;
}

TEST(PortBus, SixteenBitWriteSplitsIntoLowThenHighByte) {
    VirtualTime now{0};
    PortBus bus(now);
    RecordingDevice device(0);
    // Claims two neighbouring ports, because the high byte of a 16-bit write goes to port + 1.
    bus.claim(0x344, 0x345, &device);
    // 0xEF reaches 0x344 first and 0xBE reaches 0x345 second. The order matters to a device that
    // acts on the high byte.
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
    // Takes a single port out of the middle of the first claim; its neighbours 0x107 and 0x109
    // stay with the first device.
    bus.claim(0x108, 0x108, &second);
    EXPECT_EQ(bus.in8(0x107), 0x01);
    EXPECT_EQ(bus.in8(0x108), 0x02);
    EXPECT_EQ(bus.in8(0x109), 0x01);
    // Release goes by port range and not by device, so it also drops the second device's port. The
    // first device's older claim on 0x108 does not come back.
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

    // The bus was built while this variable was 0, yet the trace shows 17 and later 23863: the bus
    // follows the caller's variable, so assigning to it moves the clock.
    now = 17;
    bus.in8(0x60);        // claimed read: the device's answer
    bus.in8(0x300);       // unclaimed read: traced with 0xFF
    now = 23863;
    bus.out8(0x3C8, 0x40);  // unclaimed write: traced although nobody takes it
    // Ports 0x243 and 0x244 are both unclaimed. The write is split for the devices but traced
    // once, with its full value.
    bus.out16(0x243, 0x1234);

    const std::vector<std::string> expected = {
        "17 in8 0060 42",          // claimed read: the device's answer
        "17 in8 0300 ff",          // unclaimed read
        "23863 out8 03c8 40",      // unclaimed write
        "23863 out16 0243 1234",   // one 16-bit access, not two bytes
    };
    // Comparing the whole list also catches extra entries and a wrong order.
    EXPECT_EQ(trace, expected);
}

TEST(PortBus, PcLeavesPort300hUnclaimedAsABusDelay) {
    PcConfig no_card;
    no_card.card_base.reset();
    Pc pc(no_card);
    EXPECT_EQ(pc.in8(bus_delay_port), 0xFF);
    // The write is lost, so the next read gives 0xFF again and not the 0 just written. A program
    // can use the port for delay without changing any device.
    pc.out8(bus_delay_port, 0x00);
    EXPECT_EQ(pc.in8(bus_delay_port), 0xFF);
    // Without a card the GF1 bases read as an empty bus.
    for (std::uint16_t base = gf1::first_base; base <= gf1::last_base; base += gf1::base_step)
        EXPECT_EQ(pc.in8(base + gf1::irq_status_port), 0xFF) << base;
}

}  // namespace
}  // namespace gloamwick::pc
