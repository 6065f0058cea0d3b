// The interval timer's channel 0 and the interrupt controller: when IRQ0 falls due, how
// the divisor is written, and what happens to requests while one is in service.
#include <gtest/gtest.h>

#include <vector>

#include "hardware/hardware.h"
#include "pc/pc.h"

namespace gloamwick::pc {
namespace {

constexpr std::uint16_t pit_control = pit::control_port;
constexpr std::uint16_t pit_channel0 = pit::channel0_port;
constexpr std::uint16_t pic_command = pic::command_port;
constexpr std::uint16_t pic_mask = pic::mask_port;
constexpr std::uint8_t timer_vector = pic::timer_vector;

void program(Pc& pc, std::uint8_t low, std::uint8_t high) {
    pc.out8(pit_control, pit::channel0_square_wave);
    pc.out8(pit_channel0, low);
    pc.out8(pit_channel0, high);
}

// Hangs a routine on IRQ0 that notes the time of each call and, if asked, ends the interrupt.
struct TimerRoutine {
    explicit TimerRoutine(Pc& pc, bool send_eoi = true) : pc(pc), send_eoi(send_eoi) {
        pc.set_vector(timer_vector, enter, this);
    }
    TimerRoutine(const TimerRoutine&) = delete;  // the vector names its address
    static void enter(void* context) {
        TimerRoutine& routine = *static_cast<TimerRoutine*>(context);
        routine.calls.push_back(routine.pc.now());
        if (routine.send_eoi) routine.pc.out8(pic_command, pic::end_of_interrupt);
    }
    Pc& pc;
    bool send_eoi;
    std::vector<PitClock> calls;
};

TEST(Pit, DivisorIsLowByteThenHighByteAndZeroMeans65536) {
    struct Case {
        std::uint8_t low, high;
        std::uint32_t period;
        const char* why;
    };
    const Case cases[] = {
        {0x37, 0x5D, 23863, "the demo's 50 Hz divisor"},
        {0x00, 0x00, 65536, "divisor 0 is the longest period, the system's 18.2 Hz"},
        {0x01, 0x00, 1, "shortest period"},
        {0xFF, 0xFF, 65535, "longest non-zero divisor"},
        {0x00, 0x01, 256, "the high byte alone"},
    };
    for (const Case& c : cases) {
        Pc pc;
        pc.run_until(1000);
        program(pc, c.low, c.high);
        EXPECT_EQ(pc.pit().period(), c.period) << c.why;
        EXPECT_EQ(pc.next_irq0_time(), 1000 + c.period) << c.why;
    }
}

TEST(Pit, OnlyTheHighByteRestartsTheCount) {
    Pc pc;
    TimerRoutine routine(pc);
    EXPECT_EQ(pc.next_irq0_time(), 65536u) << "the system's rate runs from power-on";
    pc.run_until(10000);
    pc.out8(pit_control, pit::channel0_square_wave);
    pc.out8(pit_channel0, 0x37);
    EXPECT_EQ(pc.next_irq0_time(), 65536u) << "a low byte alone changes nothing yet";
    pc.run_until(20000);
    pc.out8(pit_channel0, 0x5D);
    EXPECT_EQ(pc.next_irq0_time(), 20000u + 23863u) << "counting restarts at the high byte";
    EXPECT_TRUE(routine.calls.empty());

    // A second write restarts again, even with the same divisor.
    pc.run_until(30000);
    program(pc, 0x37, 0x5D);
    pc.run_until(30000 + 23862);
    EXPECT_TRUE(routine.calls.empty()) << "one clock before the restarted period ends";
    pc.run_until(30000 + 23863);
    EXPECT_EQ(routine.calls, (std::vector<PitClock>{30000 + 23863}));
}

TEST(Pit, Irq0FallsEveryDivisorClocksAndIsDeliveredAtItsDueTime) {
    Pc pc;
    TimerRoutine routine(pc);
    program(pc, 0x37, 0x5D);
    pc.run_until(3 * 23863 - 1);
    EXPECT_EQ(routine.calls, (std::vector<PitClock>{23863, 2 * 23863}));
    EXPECT_EQ(pc.now(), 3u * 23863 - 1);
    pc.run_until(3 * 23863);  // due exactly at the target time: delivered
    pc.run_until(5 * 23863 + 100);
    EXPECT_EQ(routine.calls, (std::vector<PitClock>{23863, 2 * 23863, 3 * 23863, 4 * 23863, 5 * 23863}));
    EXPECT_EQ(pc.irq0_since_restart(), 5u);
    EXPECT_EQ(pc.now(), 5u * 23863 + 100);
    EXPECT_EQ(pc.next_irq0_time(), 6u * 23863);
}

TEST(Pit, RunUntilAnEarlierTimeDoesNotGoBack) {
    Pc pc;
    pc.run_until(5000);
    pc.run_until(4000);
    EXPECT_EQ(pc.now(), 5000u);
}

TEST(Pic, EndOfInterruptIsOnly20hAtPort20h) {
    Pc pc;
    pc.pic().begin_service();
    pc.out8(pic_command, 0x0B);  // another command word: service goes on
    EXPECT_TRUE(pc.pic().in_service());
    pc.out8(pic_mask, pic::end_of_interrupt);  // the mask port is not the command port
    EXPECT_TRUE(pc.pic().in_service());
    pc.out8(pic_mask, 0x00);
    pc.out8(pic_command, pic::end_of_interrupt);
    EXPECT_FALSE(pc.pic().in_service());
    EXPECT_EQ(pc.pic().end_of_interrupts(), 1u);
}

TEST(Pic, AtMostOneRequestIsHeldWhileIrq0IsInService) {
    Pc pc;
    TimerRoutine routine(pc, /*send_eoi=*/false);
    program(pc, 0x37, 0x5D);
    pc.run_until(3 * 23863);
    // The first request runs the routine, which never ends the interrupt: the second is
    // held, the third is lost.
    EXPECT_EQ(routine.calls, (std::vector<PitClock>{23863}));
    EXPECT_TRUE(pc.pic().in_service());

    // Once the interrupt has ended, the next request is served; the routine leaves it in
    // service again, so the one still held must go on waiting.
    pc.out8(pic_command, pic::end_of_interrupt);
    pc.run_until(4 * 23863);
    EXPECT_EQ(routine.calls, (std::vector<PitClock>{23863, 4 * 23863}));
    EXPECT_EQ(pc.irq0_total(), 4u);
}

TEST(Pic, RequestHeldDuringTheRoutineIsServedAsSoonAsItEnds) {
    Pc pc;
    // A routine that, on its first call, lets virtual time run past the next due time
    // before it ends the interrupt: that request is held and served right after.
    struct Routine {
        Pc& pc;
        bool first = true;
        std::vector<PitClock> calls;
        static void enter(void* context) {
            Routine& routine = *static_cast<Routine*>(context);
            routine.calls.push_back(routine.pc.now());
            if (routine.first) {
                routine.first = false;
                routine.pc.run_until(routine.pc.now() + 23863);
            }
            routine.pc.out8(pic_command, pic::end_of_interrupt);
        }
    } routine{pc, true, {}};
    std::vector<PitClock>& calls = routine.calls;
    pc.set_vector(timer_vector, Routine::enter, &routine);
    program(pc, 0x37, 0x5D);
    pc.run_until(3 * 23863);
    EXPECT_EQ(calls, (std::vector<PitClock>{23863, 2 * 23863, 3 * 23863}));
}

TEST(Pic, MaskedIrq0IsHeldNotServed) {
    Pc pc;
    TimerRoutine routine(pc);
    pc.out8(pic_mask, 0x01);
    EXPECT_EQ(pc.in8(pic_mask), 0x01);
    program(pc, 0x37, 0x5D);
    pc.run_until(2 * 23863);
    EXPECT_TRUE(routine.calls.empty());
    pc.out8(pic_mask, 0x00);
    pc.run_until(3 * 23863);
    EXPECT_EQ(routine.calls.size(), 2u) << "the third request and the one held";
}

}  // namespace
}  // namespace gloamwick::pc
