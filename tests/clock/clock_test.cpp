// The demo clock through the emulated PC: every tick here is a real IRQ0 delivered
// through vector 8 at its due time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "hardware/hardware.h"
#include "music/music_state.h"
#include "pc/pc.h"

namespace gloamwick {
namespace {

// The timer's input of about 1193182 Hz divided by 50, rounded down. In hex it is 5D37, the two
// bytes 37 and 5d that the install trace shows.
constexpr std::uint32_t fifty_hz = 23863;

// Gives one line per access, such as "23863 in8 0060 00": the time in decimal, then direction,
// port and value, the last two in hex. The direction's number indexes the table, so the names must
// stay in the order of the enum.
std::string describe(const pc::PortAccess& a) {
    static const char* directions[] = {"in8", "out8", "out16"};
    char text[64];
    std::snprintf(text, sizeof text, "%llu %s %04x %02x", static_cast<unsigned long long>(a.clock),
                  directions[static_cast<int>(a.direction)], a.port, a.value);
    return text;
}

// A card-less machine with fresh clock and music states, and a trace of its port accesses.
struct ClockMachine {
    explicit ClockMachine(bool card = false) {
        pc::PcConfig config;
        if (!card) config.card_base.reset();
        pc = std::make_unique<pc::Pc>(config);
        pc->set_trace([this](const pc::PortAccess& a) { trace.push_back(describe(a)); });
    }
    ClockMachine(const ClockMachine&) = delete;  // the trace and the clock hold its address
    // Runs exactly to the due time of the next IRQ0, so one call is one tick, and the trace
    // carries times that can be worked out beforehand.
    void tick() { pc->run_until(pc->next_irq0_time()); }
    const DemoClock& counters() const { return clock.counters; }

    std::unique_ptr<pc::Pc> pc;
    ClockState clock;
    MusicState music;
    std::vector<std::string> trace;
};

// These two wrappers give both installers the same signature, so that a test can loop over them.
void install_music_clock(ClockMachine& m) { install_clock(*m.pc, m.clock, m.music); }
void install_silent(ClockMachine& m) { install_silent_clock(*m.pc, m.clock); }

// The far pointer a saved vector holds on the emulated PC.
pc::FarPointer saved_far_pointer(const SavedVector& saved) {
    // The low 16 bits go first and the high 16 second; the other way round, no comparison with a
    // vector read from low memory would match.
    return {static_cast<std::uint16_t>(saved.value), static_cast<std::uint16_t>(saved.value >> 16)};
}

// Does nothing; it exists only to have an address that differs from the system's handler.
void resident_routine(void*) {}

TEST(InstallClock, SavesTheVectorThenProgramsFiftyHertz) {
    for (void (*install)(ClockMachine&) : {install_music_clock, install_silent}) {
        ClockMachine m;
        // Installing at 1000 and not at 0 shows that the period counts from the install: the first
        // IRQ0 is due at 1000 + 23863 = 24863.
        m.pc->run_until(1000);
        install(m);
        EXPECT_EQ(saved_far_pointer(m.clock.saved_timer_vector), pc::system_tick_handler);
        EXPECT_NE(m.pc->low_memory().vector(8), pc::system_tick_handler) << "vector 8 now names the demo's routine";
        // The command byte 36 announces a low byte and then a high byte for channel 0, so 37 has
        // to go out before 5d.
        EXPECT_EQ(m.trace, (std::vector<std::string>{"1000 out8 0043 36", "1000 out8 0040 37", "1000 out8 0040 5d"}));
        EXPECT_EQ(m.pc->pit().period(), fifty_hz);
        EXPECT_EQ(m.pc->next_irq0_time(), 1000u + fifty_hz);
    }
}

TEST(SilentClock, EachTickAdvancesAllThreeCountersThenReadsTheKeyboardThenEnds) {
    ClockMachine m;
    install_silent(m);
    m.trace.clear();
    for (int n = 1; n <= 5; ++n) {
        m.tick();
        EXPECT_EQ(m.counters().ticks, n);
        EXPECT_EQ(m.counters().anim_ticks, n);
        EXPECT_EQ(m.counters().scene_ticks, n);
    }
    // Each tick makes two accesses, the keyboard read and the end of interrupt, so five ticks
    // leave ten lines. The trace was cleared after the install, which puts the first tick at index
    // 0.
    EXPECT_EQ(m.trace.size(), 10u);
    EXPECT_EQ(m.trace[0], "23863 in8 0060 00");
    EXPECT_EQ(m.trace[1], "23863 out8 0020 20") << "end of interrupt last";
    EXPECT_EQ(m.trace[9], "119315 out8 0020 20") << "the fifth tick at 5 x 23863";
    EXPECT_EQ(m.pc->peek16(pc::bios_tick_count_address), 0) << "the system's tick is not passed on";

    // The script restarts anim_ticks and scene_ticks; ticks counts on.
    clear_counter(*m.pc, m.clock.counters.scene_ticks);
    m.tick();
    clear_counter(*m.pc, m.clock.counters.anim_ticks);
    m.tick();
    m.tick();
    // Five ticks came before the restarts. scene_ticks was cleared before the sixth and counts 6,
    // 7 and 8; anim_ticks was cleared after it and counts 7 and 8.
    EXPECT_EQ(m.counters().ticks, 8);
    EXPECT_EQ(m.counters().anim_ticks, 2);
    EXPECT_EQ(m.counters().scene_ticks, 3);
    EXPECT_EQ(read_counter(*m.pc, m.clock.counters.ticks), 8);
}

TEST(SilentClock, CountersWrapAt65536) {
    ClockMachine m;
    install_silent(m);
    // The middle counter starts one lower than its neighbours, so it wraps a tick later and shows
    // that no counter's wrap carries into another.
    m.clock.counters = {0xFFFF, 0xFFFE, 0xFFFF};
    m.tick();
    EXPECT_EQ(m.counters().ticks, 0);
    EXPECT_EQ(m.counters().anim_ticks, 0xFFFF);
    EXPECT_EQ(m.counters().scene_ticks, 0);
    m.tick();
    EXPECT_EQ(m.counters().anim_ticks, 0);
}

// What the keyboard controller holds at each tick (bytes put there since the previous
// tick, in order), and the value of `ticks` that tick leaves.
struct EscCase {
    const char* why;
    // The two lists must be equally long: the loop goes by this one and uses the same index in the
    // other.
    std::vector<std::vector<std::uint8_t>> bytes_before_tick;
    std::vector<std::uint16_t> ticks_after;
};

// A tick sees only the last byte the controller holds. While 0x01 stays there each tick sets ticks
// to 0xFF00 again, and once 0x81 replaces it counting goes on from there with 0xFF01. The tick
// that sees ESC leaves 0xFF00 itself, not one more.
TEST(ClockEsc, OnlyTheMakeCodeOfEscSeenAtATickSetsTicks) {
    const std::vector<EscCase> cases = {
        {"ESC held for three ticks, then released",
         {{}, {}, {0x01}, {}, {}, {0x81}, {}},
         {1, 2, 0xFF00, 0xFF00, 0xFF00, 0xFF01, 0xFF02}},
        {"a press released before the next tick is not seen", {{}, {0x01, 0x81}, {}}, {1, 2, 3}},
        {"a press replaced by another key's byte before the tick is not seen", {{0x01, 0x1E}, {}}, {1, 2}},
        {"other keys do nothing", {{0x1E}, {0x9E}, {0x39}}, {1, 2, 3}},
        {"ESC pressed again after counting on", {{0x01}, {0x81}, {}, {0x01}, {0x81}}, {0xFF00, 0xFF01, 0xFF02, 0xFF00, 0xFF01}},
        {"ESC at the first tick", {{0x01}}, {0xFF00}},
    };
    for (const EscCase& c : cases) {
        ClockMachine m;
        install_silent(m);
        for (std::size_t n = 0; n < c.bytes_before_tick.size(); ++n) {
            for (std::uint8_t byte : c.bytes_before_tick[n]) m.pc->keyboard().key_event(byte);
            m.tick();
            EXPECT_EQ(m.counters().ticks, c.ticks_after[n]) << c.why << ", tick " << n + 1;
            EXPECT_EQ(m.counters().anim_ticks, n + 1) << c.why << ": ESC touches only ticks";
            EXPECT_EQ(m.counters().scene_ticks, n + 1) << c.why;
        }
    }
}

TEST(RestoreClock, PutsBackTheVectorAndTheStandardRateAndTouchesNoCard) {
    ClockMachine m;
    // The system had set its own rate before the demo started.
    m.pc->out8(pit::control_port, pit::channel0_square_wave);
    m.pc->out8(pit::channel0_port, 0x00);
    m.pc->out8(pit::channel0_port, 0x10);
    install_silent(m);
    for (int i = 0; i < 3; ++i) m.tick();
    m.trace.clear();
    const pc::PitClock at = m.pc->now();
    restore_clock(*m.pc, m.clock);

    const std::string t = std::to_string(at);
    EXPECT_EQ(m.trace, (std::vector<std::string>{t + " out8 0043 36", t + " out8 0040 00", t + " out8 0040 00"}))
        << "no access beyond the timer: in a silent run no card port is touched";
    EXPECT_EQ(m.pc->low_memory().vector(8), pc::system_tick_handler);
    EXPECT_EQ(m.pc->pit().period(), 65536u);
    EXPECT_EQ(m.pc->next_irq0_time(), at + 65536);

    // From now on the system's own handler runs and the demo's counters stand still.
    const DemoClock before = m.counters();
    m.tick();
    m.tick();
    EXPECT_EQ(m.pc->peek16(pc::bios_tick_count_address), 2);
    EXPECT_EQ(m.counters().ticks, before.ticks);
    EXPECT_EQ(m.counters().scene_ticks, before.scene_ticks);
}

TEST(RestoreClock, LeavesTheCardToTheMusicEvenWhenItIsThere) {
    ClockMachine m(true);
    // Filled in by hand because this test runs no card setup, and before the install, so that the
    // first tick already finds the card.
    m.music.gus_base = 0x240;
    m.music.gus_present = 1;
    install_music_clock(m);
    for (int i = 0; i < 20; ++i) m.tick();  // rows have reached the card
    m.trace.clear();
    const std::string t = std::to_string(m.pc->now());
    restore_clock(*m.pc, m.clock);
    EXPECT_EQ(m.trace, (std::vector<std::string>{t + " out8 0043 36", t + " out8 0040 00", t + " out8 0040 00"}))
        << "the clock's restore is the timer alone; silencing the card is music_stop's";
}

// The vector is first pointed at a routine of the test's own; a restore that simply wrote the
// system's handler would pass the earlier test but not this one.
TEST(RestoreClock, PutsBackWhateverVectorWasThereBefore) {
    ClockMachine m;
    const pc::FarPointer resident = m.pc->routine_address(resident_routine, nullptr);
    m.pc->low_memory().set_vector(8, resident);
    install_music_clock(m);
    restore_clock(*m.pc, m.clock);
    EXPECT_EQ(m.pc->low_memory().vector(8), resident);
}

// The music routine's row pacing: `tick_in_row` after each tick, read from the machine.
// A row is played on the ticks where it falls back to 2.
std::vector<int> row_ticks(ClockMachine& m, int ticks, const std::function<void(int)>& before_tick = {}) {
    std::vector<int> rows;
    for (int n = 1; n <= ticks; ++n) {
        if (before_tick) before_tick(n);
        // A tick either adds one or falls back to 2, and only a fall counts as a row. The first
        // tick after an install goes from 1 to 2, a rise, so it is no row. A tick from 2 to 2
        // would be missed, so the speeds used here are 2 or more.
        const std::uint8_t before = m.clock.tick_in_row;
        m.tick();
        const std::uint8_t after = m.clock.tick_in_row;
        EXPECT_TRUE(after == before + 1 || after == 2) << "tick " << n;
        if (after < before) rows.push_back(n);
    }
    return rows;
}

TEST(ClockInterrupt, WithSpeedSixRowsFallOnTicksSevenThirteenNineteen) {
    ClockMachine m;
    m.music.speed = 6;
    install_music_clock(m);
    EXPECT_EQ(m.clock.tick_in_row, 1);
    // The count is 1 after the install and reaches 7 on tick 6. On tick 7 it is above the speed,
    // so a row is played and it falls back to 2. From then on a row comes every 6 ticks.
    EXPECT_EQ(row_ticks(m, 31), (std::vector<int>{7, 13, 19, 25, 31}));
    EXPECT_EQ(m.counters().ticks, 31) << "the row step does not disturb the counters";
}

TEST(ClockInterrupt, ASpeedChangeTakesEffectAtTheNextComparison) {
    struct Case {
        const char* why;
        int change_before_tick;
        std::uint8_t new_speed;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"faster right after a row", 8, 3, {7, 10, 13, 16}},
        {"slower right after a row", 8, 4, {7, 11, 15}},
        {"slower mid-row stretches the row in progress", 10, 9, {7, 16}},
        {"faster mid-row ends the row in progress at once", 11, 2, {7, 11, 13, 15, 17}},
    };
    for (const Case& c : cases) {
        ClockMachine m;
        m.music.speed = 6;
        install_music_clock(m);
        // The speed changes just before the named tick. In the third case the count is 4 after
        // tick 9; with speed 9 it climbs to 10 on tick 15, so the row falls on 16. In the last
        // case it is 5 after tick 10, already above 2, so tick 11 plays at once.
        const auto rows = row_ticks(m, 17, [&](int n) {
            if (n == c.change_before_tick) m.music.speed = c.new_speed;
        });
        EXPECT_EQ(rows, c.rows) << c.why;
    }
}

}  // namespace
}  // namespace gloamwick
