// The machine's time in deterministic mode: which frame reads which `ticks` at each
// machine speed, scripted ESC, and the shutdown that every path ends in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo.h"
#include "hardware/hardware.h"
#include "host/core/session.h"
#include "host/core/machine_speed.h"

namespace gloamwick::host {
namespace {

// Pulls frames from a Session without a card and checks the tick count and the time each one
// reports, at tick speed and at fixed frame rates. Times are in timer input clocks and `ticks`
// counts IRQ0s, one per 23,863 clocks, so until ESC is found a frame should read its time divided
// by that period. The speed, the scripted ESC and the trace go into SessionOptions before the
// Session is built; after that, calling next is what moves the machine on, until it returns false
// and the shutdown can be checked.
constexpr std::uint64_t tick_clocks = 23863;

// A default MachineSpeed is tick speed, one frame per IRQ0.
SessionOptions no_card(MachineSpeed speed = {}) {
    SessionOptions options;
    options.machine.card_base.reset();
    options.speed = speed;
    return options;
}

// The next frame of a deterministic run, into `record`; false once the script has ended.
bool next(Session& run, FrameReport& record) {
    const auto frame = run.next_frame();
    // At the end of the script `record` keeps the last frame's values.
    if (frame) record = *frame;
    return frame.has_value();
}

// The marks of a finished shutdown, the same for ESC and for the script's own end; `why` names the
// run in a failure.
void expect_shut_down(Session& run, const std::string& why) {
    pc::Pc& pc = run.machine();
    EXPECT_TRUE(pc.terminated()) << why;
    EXPECT_EQ(pc.return_code(), 0) << why;
    EXPECT_EQ(pc.vga().mode(), 3) << why;
    EXPECT_EQ(pc.low_memory().vector(8), pc::system_tick_handler) << why;
    EXPECT_EQ(pc.pit().period(), 65536u) << why;
}

TEST(MachineSpeed, ParsesTickMaxAndWholeFrameRates) {
    struct Case {
        const char* text;
        bool valid;
        MachineSpeed::Kind kind;
        std::uint32_t fps;
    };
    // 10000 is the highest rate accepted. 4294967297 is 2^32 + 1, which would wrap to a valid 1 in
    // 32 bits, so the parser has to notice the overflow.
    const Case cases[] = {
        {"tick", true, MachineSpeed::Kind::tick, 0},  {"max", true, MachineSpeed::Kind::max, 0},
        {"50", true, MachineSpeed::Kind::frames_per_second, 50},
        {"1", true, MachineSpeed::Kind::frames_per_second, 1},
        {"10000", true, MachineSpeed::Kind::frames_per_second, 10000},
        {"0", false, {}, 0},       {"10001", false, {}, 0}, {"-5", false, {}, 0},
        {"", false, {}, 0},        {"50fps", false, {}, 0}, {" 50", false, {}, 0},
        {"TICK", false, {}, 0},    {"4294967297", false, {}, 0},
    };
    for (const Case& c : cases) {
        const auto speed = MachineSpeed::parse(c.text);
        ASSERT_EQ(speed.has_value(), c.valid) << '"' << c.text << '"';
        // A refused text has no speed to compare; the kind and rate in its row are just fillers.
        if (!speed) continue;
        EXPECT_EQ(speed->kind, c.kind) << c.text;
        EXPECT_EQ(speed->frames_per_second, c.fps) << c.text;
    }
}

TEST(MachineSpeed, FrameTimesRoundHalvesUp) {
    struct Case {
        std::uint64_t frame;
        std::uint32_t fps;
        pc::PitClock time;
        const char* why;
    };
    // Times are frame * 1,193,182 / fps, rounded to the nearest clock.
    const Case cases[] = {
        {0, 50, 0, "frame 0 at the start"},
        {1, 50, 23864, "23,863.64 rounds up"},
        {2, 50, 47727, "47,727.28 rounds down"},
        {1, 70, 17045, "17,045.46"},
        {1, 4, 298296, "298,295.5: a half, rounded up"},
        {3, 4, 894887, "894,886.5: a half, rounded up"},
        {7, 1, 7ull * pit::input_hz, "whole seconds"},
        {1, 10000, 119, "119.3182"},
    };
    for (const Case& c : cases) EXPECT_EQ(frame_time(c.frame, c.fps), c.time) << c.why;
}

TEST(TimeModel, AtTickSpeedFrameKReadsTicksK) {
    Session run(no_card());
    FrameReport record;
    // Frame 0 comes before any tick, and each later call delivers one IRQ0: frame 2 lies at 47,726
    // clocks and reads 2.
    for (std::uint64_t k = 0; k < 300; ++k) {
        ASSERT_TRUE(next(run, record));
        EXPECT_EQ(record.frame, k);
        EXPECT_EQ(record.ticks, k);
        EXPECT_EQ(record.time, k * tick_clocks) << "each boundary moves on to the next IRQ0";
    }
}

TEST(TimeModel, AtAFixedRateFramesLieAtTheirRoundedTimesAndSeeEveryTickDueByThen) {
    for (const std::uint32_t fps : {1u, 7u, 30u, 50u, 60u, 70u, 1000u}) {
        auto speed = *MachineSpeed::parse(std::to_string(fps));
        Session run(no_card(speed));
        FrameReport record;
        // Slow frames span many ticks, 50 of them at 1 fps, so 20 frames already cover 19 seconds
        // there.
        const std::uint64_t frames = fps >= 50 ? 200 : 20;
        for (std::uint64_t k = 0; k < frames; ++k) {
            ASSERT_TRUE(next(run, record)) << fps << " fps frame " << k;
            // Rounds halves up in integers by adding half the divisor first: at 50 fps frame 1
            // gives (2,386,364 + 50) / 100 = 23864, and 23864 / 23863 makes it read tick 1.
            const pc::PitClock time = (2 * k * pit::input_hz + fps) / (2 * fps);
            EXPECT_EQ(record.time, time) << fps << " fps frame " << k;
            EXPECT_EQ(record.ticks, time / tick_clocks) << fps << " fps frame " << k;
        }
    }
}

TEST(TimeModel, AnIrq0DueExactlyAtAFrameTimeIsDeliveredBeforeThatFrame) {
    // At 51 fps frame 3728 lies at 87,219,265 clocks, exactly the 3655th IRQ0.
    Session run(no_card(*MachineSpeed::parse("51")));
    FrameReport record;
    // The exact time of frame 3728 is 87,219,264.63 clocks; rounding up puts it on the IRQ0. Were
    // the frame drawn first, it would read 3654.
    for (std::uint64_t k = 0; k <= 3728; ++k) ASSERT_TRUE(next(run, record)) << k;
    EXPECT_EQ(record.frame, 3728u);
    EXPECT_EQ(record.time, 3655u * tick_clocks);
    EXPECT_EQ(record.ticks, 3655);
}

TEST(TimeModel, EscAtTDrawsFramesZeroToTMinusOneThenShutsDown) {
    for (const std::uint32_t t : {1u, 2u, 5u, 250u}) {
        SessionOptions options = no_card();
        // Tick t finds ESC down and moves `ticks` past the end of every scene, so the frame that
        // would have read t is not drawn. With t = 1 just frame 0 remains.
        options.esc_at = t;
        Session run(options);
        FrameReport record;
        std::vector<std::uint16_t> ticks;
        while (next(run, record)) ticks.push_back(record.ticks);
        ASSERT_EQ(ticks.size(), t) << "ESC at " << t;
        for (std::uint32_t k = 0; k < t; ++k) EXPECT_EQ(ticks[k], k) << "ESC at " << t;
        expect_shut_down(run, "ESC at " + std::to_string(t));
        EXPECT_FALSE(next(run, record)) << "nothing after shutdown";
    }
}

TEST(TimeModel, EscAtAFixedRateEndsWithinOneFrameOfTheTick) {
    // Frame 5 lies at 238,636 clocks, 6 after the tenth IRQ0 at 238,630, so ESC has been seen by
    // then.
    SessionOptions options = no_card(*MachineSpeed::parse("25"));
    options.esc_at = 10;
    Session run(options);
    FrameReport record;
    std::vector<std::uint16_t> ticks;
    while (next(run, record)) ticks.push_back(record.ticks);
    ASSERT_FALSE(ticks.empty());
    // Two ticks per frame: frames read 0, 2, 4, 6, 8; the next one falls at tick 10, the
    // tick that found ESC down.
    EXPECT_EQ(ticks, (std::vector<std::uint16_t>{0, 2, 4, 6, 8}));
    expect_shut_down(run, "ESC at 25 fps");
}

TEST(TimeModel, ScriptedEscIsHeldForThreeTicks) {
    // At 1 fps the boundary after frame 0 delivers IRQ0s 1 to 50 in one go: ESC is down
    // for the 10th to 12th and up again before the 13th, so `ticks` counts on from 0xFF00
    // for 38 ticks.
    SessionOptions options = no_card(*MachineSpeed::parse("1"));
    options.esc_at = 10;
    Session run(options);
    FrameReport record;
    ASSERT_TRUE(next(run, record));
    EXPECT_FALSE(next(run, record));
    // Ticks 10, 11 and 12 each set the counter to 0xFF00, and ticks 13 to 50 add one each: 65280 +
    // 38 = 65318, which does not wrap in 16 bits.
    EXPECT_EQ(run.demo().clock.counters.ticks, 0xFF00 + 50 - 12);
    // The last code from the keyboard is the release, which is the press code with the release bit
    // set.
    EXPECT_EQ(run.machine().keyboard().data(), keyboard::scan_escape | keyboard::scan_release);
    expect_shut_down(run, "ESC at 1 fps");
}

TEST(TimeModel, PortTraceOfAShortRunIsTheSameRunToRun) {
    auto traced_run = [] {
        // Declared before the Session, whose trace callback refers to it, so that it outlives the
        // session.
        std::vector<std::string> trace;
        SessionOptions options = no_card();
        options.esc_at = 40;
        options.trace = [&](const pc::PortAccess& a) {
            trace.push_back(std::to_string(a.clock) + " " + std::to_string(int(a.direction)) + " " +
                            std::to_string(a.port) + " " + std::to_string(a.value));
        };
        Session run(options);
        FrameReport record;
        while (next(run, record)) {
        }
        return trace;
    };
    const auto first = traced_run();
    ASSERT_GT(first.size(), 3u);
    EXPECT_EQ(first[0].substr(0, 2), "0 ") << "start-up takes no time";
    EXPECT_GT(first.size(), 2u * 43) << "every tick reads the keyboard and ends the interrupt";
    // Each call builds a fresh Session, and the strings include the clock, so the timing of each
    // access must match as well as its port and value.
    EXPECT_EQ(first, traced_run());
}

TEST(TimeModel, TheEndOfTheScriptShutsDownTheSameWay) {
    Session run(no_card());
    FrameReport record;
    std::uint64_t frames = 0;
    std::uint16_t last_ticks = 0;
    while (next(run, record)) {
        ++frames;
        last_ticks = record.ticks;
    }
    EXPECT_EQ(last_ticks, 13728) << "the last scene ends once ticks passes 13728";
    // Frames 0 to 13728, one per tick, with frame 0 counted: about four and a half minutes at 50
    // ticks per second.
    EXPECT_EQ(frames, 13729u);
    expect_shut_down(run, "end of the script");
}

}  // namespace
}  // namespace gloamwick::host
