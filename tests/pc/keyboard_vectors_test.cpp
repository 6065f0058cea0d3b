// The keyboard data port and key queue, the interrupt vector table and the system's
// own timer tick handler behind vector 8.
#include <gtest/gtest.h>

#include <vector>

#include "hardware/hardware.h"
#include "pc/pc.h"

namespace gloamwick::pc {
namespace {

// Follows scan codes from the host to the data port and the BIOS key queue, and timer interrupts
// from the vector table to the handler they reach. key_event updates the port and queues make
// codes, while set_data changes the port alone. The queue tests use a bare Keyboard; the others
// use a whole Pc. The vector table is low memory itself, so set_vector and the 16-bit peeks and
// pokes see the same bytes.
TEST(Keyboard, DataPortHoldsTheLastScanCode) {
    Pc pc;
    EXPECT_EQ(pc.in8(keyboard::data_port), 0x00) << "nothing sent since power-on";
    struct Step {
        std::uint8_t event, port;
        const char* why;
    };
    const Step steps[] = {
        {0x01, 0x01, "ESC make"},
        {0x81, 0x81, "ESC break replaces it"},
        {0x1E, 0x1E, "another key's make"},
        {0x01, 0x01, "ESC again"},
    };
    for (const Step& s : steps) {
        pc.keyboard().key_event(s.event);
        EXPECT_EQ(pc.in8(keyboard::data_port), s.port) << s.why;
        EXPECT_EQ(pc.in8(keyboard::data_port), s.port) << "reading does not consume: " << s.why;
    }
}

TEST(Keyboard, MakeCodesQueueKeysForTheBiosAndScriptedBytesDoNot) {
    // A default lock slot lets a Keyboard be built without a Pc around it.
    const CpuLockSlot no_lock;
    Keyboard keyboard(no_lock);
    keyboard.key_event(0x1E);  // A down
    keyboard.key_event(0x9E);  // A up: not a key
    keyboard.set_data(0x01);   // scripted byte in the port only
    keyboard.key_event(0x30);  // B down
    EXPECT_EQ(keyboard.data(), 0x30);
    std::uint16_t key = 0;
    ASSERT_TRUE(keyboard.take_key(key));
    // The scan code sits in the high byte and the low byte is 0. The scripted 0x01 would have come
    // out between the two keys had it been queued.
    EXPECT_EQ(key, 0x1E00);
    ASSERT_TRUE(keyboard.take_key(key));
    EXPECT_EQ(key, 0x3000);
    EXPECT_FALSE(keyboard.take_key(key));
}

TEST(Keyboard, QueueKeepsTheFirstSixteenKeys) {
    const CpuLockSlot no_lock;
    Keyboard keyboard(no_lock);
    // Sends 0x02 to 0x15, all below 0x80 and so all make codes. The last four find the queue full
    // and are dropped, which leaves 0x02 + 15 = 0x11 as the last key kept.
    for (int i = 0; i < 20; ++i) keyboard.key_event(static_cast<std::uint8_t>(0x02 + i));
    std::vector<std::uint16_t> keys;
    // take_key returns false on an empty queue, which ends the loop.
    for (std::uint16_t key = 0; keyboard.take_key(key);) keys.push_back(key);
    ASSERT_EQ(keys.size(), 16u);
    EXPECT_EQ(keys.front(), 0x0200);
    EXPECT_EQ(keys.back(), 0x1100);
}

TEST(VectorTable, EntryEightIsOffsetWordAt20hAndSegmentWordAt22h) {
    Pc pc;
    // Entry n starts at address 4 * n, so vector 8 is at 32 = 0x20.
    EXPECT_EQ(pc.peek16(0x20), system_tick_handler.offset);
    EXPECT_EQ(pc.peek16(0x22), system_tick_handler.segment);
    EXPECT_EQ(pc.low_memory().vector(8), (FarPointer{0xFEA5, 0xF000}));

    pc.low_memory().set_vector(8, {0x1234, 0xABCD});
    EXPECT_EQ(pc.peek16(0x20), 0x1234);
    EXPECT_EQ(pc.peek16(0x22), 0xABCD);
    EXPECT_EQ(pc.peek16(0x21), 0xCD12) << "little-endian words: 34 12 CD AB from 0x20";
    EXPECT_EQ(pc.peek16(0x1E), 0x0000) << "entry 7 untouched";
    EXPECT_EQ(pc.peek16(0x24), 0x0000) << "entry 9 untouched";

    // Changes the segment word alone; the offset set earlier must survive.
    pc.poke16(0x22, 0x2000);
    EXPECT_EQ(pc.low_memory().vector(8), (FarPointer{0x1234, 0x2000}));
}

TEST(VectorTable, SystemTickHandlerCountsTheBiosTickAndEndsTheInterrupt) {
    Pc pc;
    std::vector<PortAccess> trace;
    pc.set_trace([&](const PortAccess& a) { trace.push_back(a); });
    // Three ticks take the low word through 0xFFFF and 0x0000 to 0x0001, so the second one must
    // carry into the high word.
    pc.poke16(bios_tick_count_address, 0xFFFE);
    // The timer runs with a period of 65536 from power-on, so the third tick is due exactly at the
    // target time and is still delivered.
    pc.run_until(3 * 65536);
    EXPECT_EQ(pc.peek16(bios_tick_count_address), 0x0001);
    EXPECT_EQ(pc.peek16(bios_tick_count_address + 2), 0x0001) << "the count is 32 bits wide";
    // One end-of-interrupt write per tick is the handler's whole port traffic.
    ASSERT_EQ(trace.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(trace[i].clock, 65536u * (i + 1));
        EXPECT_EQ(trace[i].direction, PortDirection::out8);
        EXPECT_EQ(trace[i].port, pic::command_port);
        EXPECT_EQ(trace[i].value, pic::end_of_interrupt);
    }
    EXPECT_FALSE(pc.pic().in_service());
}

TEST(VectorTable, VectorPointingAtNoRoutineReturnsWithoutRunningAnything) {
    Pc pc;
    pc.low_memory().set_vector(8, {0x0000, 0x0000});
    pc.run_until(65536);
    // The request is still counted as raised although no routine answers it.
    EXPECT_EQ(pc.irq0_total(), 1u);
    EXPECT_EQ(pc.peek16(bios_tick_count_address), 0) << "the system's handler did not run";
}

}  // namespace
}  // namespace gloamwick::pc
