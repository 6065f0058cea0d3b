// The machine door on the emulated PC: each call as the program makes it, seen in the
// machine's devices; and the CPU lock a host hands in when it delivers interrupts on a
// thread of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/hardware.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace gloamwick {
namespace {

// Calls the free functions that take a Machine and then checks the effect on the Pc behind it: its
// ports, vectors, video memory, keyboard and return code. Timer tests hang a routine on vector 8,
// program a short divisor and advance virtual time with run_until, which calls the routine with
// the context it was set with. Such a routine has to write the end of interrupt itself to receive
// the next tick. The lock test does the same with a counting lock installed, to see when the
// machine holds it.
constexpr std::uint8_t timer_vector = 8;
constexpr std::uint16_t pic_command = pic::command_port;

// The control word comes first, then the low byte, then the high byte, which starts the new count.
// 1000 is 0x03E8, so 0xE8 goes out before 0x03.
void program_timer(Machine& machine, std::uint16_t divisor) {
    out8(machine, pit::control_port, pit::channel0_square_wave);
    out8(machine, pit::channel0_port, static_cast<std::uint8_t>(divisor));
    out8(machine, pit::channel0_port, static_cast<std::uint8_t>(divisor >> 8));
}

// A routine of the program: counts its entries in its context and ends the interrupt.
struct Counter {
    // Must point to the machine before the first tick, because count_entry writes to it without a
    // null check.
    Machine* machine = nullptr;
    int entries = 0;
};
void count_entry(void* context) {
    Counter& counter = *static_cast<Counter*>(context);
    ++counter.entries;
    // Without this write the controller stays in service and holds back the next request, so the
    // count would stop at 1.
    out8(*counter.machine, pic_command, pic::end_of_interrupt);
}

TEST(MachineDoor, PortsAndVideoMemoryAreTheMachinesOwn) {
    pc::Pc pc;
    Machine& machine = pc;
    std::vector<pc::PortAccess> trace;
    pc.set_trace([&](const pc::PortAccess& a) { trace.push_back(a); });
    out8(machine, vga::dac_write_index_port, 5);
    out8(machine, vga::dac_data_port, 0x3F);
    out16(machine, 0x1234, 0xBEEF);
    EXPECT_EQ(in8(machine, bus_delay_port), 0xFF) << "an unclaimed port";
    // Two DAC writes, one 16-bit write and the read: the trace also keeps accesses to ports nobody
    // claims, and out16 counts as one.
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[2].direction, pc::PortDirection::out16);
    EXPECT_EQ(trace[2].value, 0xBEEF);
    // The DAC is a flat array of three bytes per entry, so entry 5 starts at index 15.
    EXPECT_EQ(pc.vga().dac()[15], 0x3F) << "the DAC took the write: entry 5, red";
    // The pointers are equal, so a program draws into the device's own memory and not into a copy.
    EXPECT_EQ(video_memory(machine), pc.vga().memory());
}

TEST(MachineDoor, ARoutineSetBehindTheTimerVectorRunsWithItsContextUntilTheVectorIsRestored) {
    pc::Pc pc;
    Machine& machine = pc;
    Counter counter{&machine, 0};
    const SavedVector system = get_vector(machine, timer_vector);
    // The saved value packs the segment in the high 16 bits and the offset in the low 16.
    EXPECT_EQ(system.value, 0xF000FEA5u) << "the system's tick handler, F000:FEA5";

    set_vector(machine, timer_vector, count_entry, &counter);
    program_timer(machine, 1000);
    // Ticks fall at 1000, 2000 and 3000; the one due at the target time is included.
    pc.run_until(3000);
    EXPECT_EQ(counter.entries, 3);
    EXPECT_EQ(pc.peek16(pc::bios_tick_count_address), 0) << "the system's handler no longer runs";

    restore_vector(machine, timer_vector, system);
    EXPECT_EQ(get_vector(machine, timer_vector).value, system.value);
    // The timer keeps its divisor when the vector changes, so the ticks at 4000 and 5000 go to the
    // system's handler.
    pc.run_until(5000);
    EXPECT_EQ(counter.entries, 3);
    EXPECT_EQ(pc.peek16(pc::bios_tick_count_address), 2) << "the system's handler is back";
}

TEST(MachineDoor, ARoutineLivesAtOneAddressPerContext) {
    pc::Pc pc;
    Machine& machine = pc;
    Counter first{&machine, 0}, second{&machine, 0};
    set_vector(machine, timer_vector, count_entry, &first);
    const SavedVector once = get_vector(machine, timer_vector);
    set_vector(machine, timer_vector, count_entry, &second);
    const SavedVector other = get_vector(machine, timer_vector);
    // Setting the first pair again must give its earlier address. A program that saves and
    // restores vectors can then compare and reuse the values.
    set_vector(machine, timer_vector, count_entry, &first);
    EXPECT_EQ(get_vector(machine, timer_vector).value, once.value) << "set again, the same address";
    EXPECT_NE(other.value, once.value) << "another context is another routine";

    program_timer(machine, 1000);
    pc.run_until(2000);
    // Both settings used the same function, so the counts show that the context selected by the
    // vector is the one passed in.
    EXPECT_EQ(first.entries, 2);
    EXPECT_EQ(second.entries, 0);
}

TEST(MachineDoor, SharedWordsAndFirmwareServices) {
    pc::PcConfig config;
    // Builds the machine without a sound card; none of the services below needs one.
    config.card_base.reset();
    pc::Pc pc(config);
    Machine& machine = pc;
    // A shared word is an ordinary variable of the program, reached by reference through the door.
    std::uint16_t word = 0x1234;
    EXPECT_EQ(read_shared_word(machine, word), 0x1234);
    write_shared_word(machine, word, 0xFF00);
    EXPECT_EQ(word, 0xFF00);

    bios_set_video_mode(machine, 0x13);
    EXPECT_EQ(pc.vga().mode(), 0x13);
    dos_print_string(machine, "A$");
    EXPECT_EQ(pc.dos_bios().cursor_column(), 1);
    pc.keyboard().key_event(0x1E);
    EXPECT_EQ(bios_read_key(machine), 0x1E00);
    EXPECT_FALSE(pc.terminated());
    dos_terminate(machine, 7);
    EXPECT_TRUE(pc.terminated());
    EXPECT_EQ(pc.return_code(), 7);
}

// A CPU lock that notes how deep it is held, as a host's recursive lock would be.
struct RecordingLock final : pc::CpuLock {
    void lock() override {
        // depth shows whether the lock is held now and how deeply. taken only grows, so it still
        // shows a lock that was taken and given back within one call.
        ++depth;
        ++taken;
    }
    void unlock() override { --depth; }
    int depth = 0;
    int taken = 0;
};

struct LockedEntry {
    RecordingLock* lock = nullptr;
    Machine* machine = nullptr;
    std::vector<int> depths;
};
void note_lock_depth(void* context) {
    LockedEntry& entry = *static_cast<LockedEntry*>(context);
    // Records the depth from inside the interrupt, since by the time run_until returns the lock
    // has been released.
    entry.depths.push_back(entry.lock->depth);
    out8(*entry.machine, pic_command, pic::end_of_interrupt);
}

TEST(CpuLock, InterruptsCliAndSharedWordsHoldTheLockAHostHandsIn) {
    pc::Pc pc;
    Machine& machine = pc;
    RecordingLock lock;
    pc.set_cpu_lock(&lock);
    LockedEntry entry{&lock, &machine, {}};
    set_vector(machine, timer_vector, note_lock_depth, &entry);
    program_timer(machine, 1000);

    pc.run_until(2000);
    // A depth of 1 means the lock is taken once around the routine, not nested.
    EXPECT_EQ(entry.depths, (std::vector<int>{1, 1})) << "each routine runs inside the lock";
    EXPECT_EQ(lock.depth, 0);

    // Between cli and sti the lock stays held across calls, so a host thread that needs it to
    // deliver an interrupt has to wait.
    cli(machine);
    EXPECT_EQ(lock.depth, 1) << "cli holds it";
    std::uint16_t word = 0;
    write_shared_word(machine, word, 3);
    EXPECT_EQ(lock.depth, 1) << "and a shared word inside takes it again and gives it back";
    sti(machine);
    EXPECT_EQ(lock.depth, 0);

    struct Case {
        const char* why;
        void (*access)(pc::Pc&);
    };
    // The lambdas capture nothing, so they convert to plain function pointers. The vector case
    // writes back the value it has just read, which leaves the routine installed for the final
    // step.
    const Case cases[] = {
        {"a shared word", [](pc::Pc& p) {
             std::uint16_t w = 0;
             read_shared_word(p, w);
         }},
        {"setting a vector", [](pc::Pc& p) { restore_vector(p, timer_vector, get_vector(p, timer_vector)); }},
        {"a card port", [](pc::Pc& p) { p.out8(0x342, 1); }},
        {"the card's state", [](pc::Pc& p) { p.card()->active_voices(); }},
        {"a key from the host", [](pc::Pc& p) { p.keyboard().key_event(0x1E); }},
        {"the keyboard port", [](pc::Pc& p) { p.in8(keyboard::data_port); }},
    };
    for (const Case& c : cases) {
        const int before = lock.taken;
        c.access(pc);
        // The depth is back to 0 once the access returns, so the growth of taken is the evidence
        // that the lock was used.
        EXPECT_GT(lock.taken, before) << c.why;
        EXPECT_EQ(lock.depth, 0) << c.why;
    }

    pc.set_cpu_lock(nullptr);
    const int before = lock.taken;
    pc.run_until(4000);
    // The ticks at 3000 and 4000 add two entries to the earlier two, so interrupts still arrive
    // without a lock.
    EXPECT_EQ(entry.depths.size(), 4u);
    EXPECT_EQ(lock.taken, before) << "a lock taken back is no longer used";
}

}  // namespace
}  // namespace gloamwick
