// The host core's session: snapshots that continue a run exactly, the reports a host reads
// instead of the demo's state, and the pacing of live frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "hardware/hardware.h"
#include "host/core/frame_hash.h"
#include "host/core/session.h"

#include "traced_session.h"

namespace gloamwick::host {
namespace {

TEST(Session, SnapshotsContinueTheRunExactlyWithTheCardSoundingAndInTheFinale) {
    TracedSession run;
    run.session().start_up();
    std::vector<FrameTrace> straight;
    std::map<std::uint64_t, Session::Snapshot> snapshots;  // by the frames drawn when taken
    std::optional<int> last_scene;
    while (auto frame = run.next()) {
        const int scene = frame->report.scene;
        straight.push_back(*frame);
        // The first frame, the first of a scene in the middle with the song playing, and the
        // first of two scenes of the finale (the flames, then the closing lines).
        if (frame->report.frame == 0 || (last_scene && *last_scene != scene && (scene == 20 || scene == 41 || scene == 43)))
            snapshots.emplace(run.session().frames(), run.session().snapshot());
        last_scene = scene;
    }
    const FrameTrace straight_end = run.last();
    ASSERT_EQ(straight.size(), std::size_t{Session::script_last_tick()} + 1);
    ASSERT_EQ(snapshots.size(), 4u);

    // Back to each, latest first (so each restore goes back in time), and on: every frame,
    // port access and card sample as in the straight run. Frames up to the end from the
    // finale's snapshots (shutdown included), 400 from the others.
    for (auto it = snapshots.rbegin(); it != snapshots.rend(); ++it) {
        const std::uint64_t taken_at = it->first;
        run.session().restore(it->second);
        EXPECT_EQ(run.session().frames(), taken_at);
        EXPECT_FALSE(run.session().ended());
        const bool to_the_end = straight[taken_at - 1].report.scene >= 40;
        const std::uint64_t until = to_the_end ? straight.size() : taken_at + 400;
        for (std::uint64_t k = taken_at; k < until; ++k) {
            const auto frame = run.next();
            ASSERT_TRUE(frame) << "frame " << k << " after the snapshot at " << taken_at;
            ASSERT_EQ(*frame, straight[k]) << "frame " << k << " after the snapshot at " << taken_at;
        }
        if (to_the_end) {
            EXPECT_FALSE(run.next());
            EXPECT_EQ(run.last().ports, straight_end.ports) << "shutdown after the snapshot at " << taken_at;
            EXPECT_EQ(run.last().card, straight_end.card) << "shutdown after the snapshot at " << taken_at;
            EXPECT_TRUE(run.session().machine().terminated());
        }
    }

    // The same snapshot twice over, now after the run has ended.
    const auto& [taken_at, finale] = *snapshots.rbegin();
    for (int again = 0; again < 2; ++again) {
        run.session().restore(finale);
        EXPECT_FALSE(run.session().machine().terminated()) << "the program runs again";
        const auto frame = run.next();
        ASSERT_TRUE(frame);
        EXPECT_EQ(*frame, straight[taken_at]);
    }

    // The card's memory is loaded at start-up and only played from afterwards, so later
    // snapshots share the first one's copy.
    const Session::Snapshot& first = snapshots.begin()->second;
    for (const auto& [frames, snapshot] : snapshots) {
        EXPECT_TRUE(snapshot.shares_card_memory_with(first)) << "snapshot at frame " << frames;
        EXPECT_GT(snapshot.bytes(), gf1::max_memory_bytes);
        EXPECT_LT(snapshot.bytes(), 2 * gf1::max_memory_bytes);
        EXPECT_EQ(snapshot.frames(), frames);
    }
}

TEST(Session, WithoutThePictureEveryPortAccessReportAndCardSampleStaysTheSame) {
    // A whole run drawn and one that skips drawing its objects (a capture of the sound
    // alone): frame by frame the same reports, port accesses and card output, shutdown
    // included. Only the screen may differ, and it does where objects are drawn.
    SessionOptions without_picture;
    without_picture.picture = false;
    TracedSession drawn, undrawn(without_picture);
    drawn.session().start_up();
    undrawn.session().start_up();
    std::uint64_t frames = 0, screens_differing = 0;
    for (;;) {
        const auto a = drawn.next();
        const auto b = undrawn.next();
        ASSERT_EQ(a.has_value(), b.has_value()) << "frame " << frames;
        if (!a) break;
        EXPECT_EQ(a->report.frame, b->report.frame);
        EXPECT_EQ(a->report.scene, b->report.scene) << "frame " << frames;
        EXPECT_EQ(a->report.ticks, b->report.ticks) << "frame " << frames;
        EXPECT_EQ(a->report.time, b->report.time) << "frame " << frames;
        ASSERT_EQ(a->ports, b->ports) << "port accesses of frame " << frames;
        ASSERT_EQ(a->card, b->card) << "card output of frame " << frames;
        screens_differing += a->screen != b->screen;
        ++frames;
    }
    EXPECT_EQ(drawn.last().ports, undrawn.last().ports) << "shutdown";
    EXPECT_EQ(drawn.last().card, undrawn.last().card) << "shutdown";
    EXPECT_EQ(frames, std::uint64_t{Session::script_last_tick()} + 1);
    EXPECT_GT(screens_differing, frames / 4) << "the run without the picture must leave objects undrawn";
}

TEST(Session, SnapshotsAtAFixedRateAndWithoutACardContinueExactly) {
    SessionOptions options;
    options.machine.card_base.reset();
    options.speed = *MachineSpeed::parse("70");
    TracedSession run(options);
    std::vector<FrameTrace> straight;
    for (int k = 0; k < 700; ++k) straight.push_back(*run.next());
    run.session().advance();  // taken after time has moved past the boundary
    const Session::Snapshot snapshot = run.snapshot();
    for (int k = 0; k < 300; ++k) straight.push_back(*run.next());
    run.session().restore(snapshot);
    for (std::size_t k = 700; k < straight.size(); ++k) ASSERT_EQ(*run.next(), straight[k]) << "frame " << k;
}

TEST(Session, ReportsScenesTicksAndTheSongWithoutShowingTheDemo) {
    Session session;
    session.start_up();
    EXPECT_EQ(session.status().scene, 1);
    const auto first = session.run_to_scene(20);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->scene, 20);
    EXPECT_EQ(first->frame, first->ticks) << "at tick speed frame k reads ticks k";
    const SessionStatus at_scene_20 = session.status();
    EXPECT_EQ(at_scene_20.scene, 20);
    EXPECT_EQ(at_scene_20.frames, first->frame + 1);
    EXPECT_EQ(at_scene_20.ticks, first->ticks);
    EXPECT_TRUE(at_scene_20.card);
    EXPECT_EQ(at_scene_20.card_voices, 16u) << "the song's voices, as the player sets the card";
    EXPECT_NE(at_scene_20.card_voices_running, 0u);
    EXPECT_EQ(at_scene_20.card_voices_running >> at_scene_20.card_voices, 0u) << "only mixed voices run";
    EXPECT_LT(at_scene_20.song_row, 64);
    EXPECT_GT(at_scene_20.song_order, 0) << "the song has moved on through its order list by scene 20";

    // 48 rows of the song later (speed 12 ticks a row at most), the row has moved.
    for (int k = 0; k < 12 * 48; ++k) ASSERT_TRUE(session.next_frame());
    const SessionStatus later = session.status();
    EXPECT_NE(std::pair(later.song_order, later.song_row), std::pair(at_scene_20.song_order, at_scene_20.song_row));

    EXPECT_FALSE(session.run_to_scene(44)) << "no scene 44: the script ends on the way";
    EXPECT_TRUE(session.ended());
    EXPECT_TRUE(session.status().ended);
    EXPECT_EQ(session.status().scene, 44);
    EXPECT_EQ(session.frames(), std::uint64_t{Session::script_last_tick()} + 1);
    EXPECT_FALSE(session.run_frame()) << "nothing after shutdown";
}

TEST(Session, KeepsTheSoundOfAMachineWithoutACardAsSilenceOfTheRunsLength) {
    SessionOptions options;
    options.machine.card_base.reset();
    options.sound_rate = 48'000;
    Session session(options);
    std::vector<std::int16_t> sound;
    for (int k = 0; k < 50; ++k) {
        ASSERT_TRUE(session.next_frame());
        session.take_sound(sound);
    }
    session.advance();
    session.finish_sound(sound);
    const std::uint64_t frames = session.machine().now() * 48'000 / pit::input_hz;
    EXPECT_EQ(sound.size(), 2 * frames);
    EXPECT_EQ(std::count(sound.begin(), sound.end(), 0), static_cast<std::ptrdiff_t>(sound.size()));
}

TEST(Session, LivePacingAtAFixedRateFollowsTheHostClockAndStartsAgainWhenFarBehind) {
    SessionOptions options;
    options.machine.card_base.reset();
    options.speed = *MachineSpeed::parse("50");  // a frame every 20,000 us
    Session session(options);
    session.start_up();
    struct Step {
        std::uint64_t host_us;      // the host's clock when it asks
        bool new_frame;             // a frame was drawn before asking
        LivePace::Wait wait;
        std::uint64_t due_us;
        const char* why;
    };
    const Step steps[] = {
        {1'000, true, LivePace::Wait::host_time, 21'000, "the first boundary sets the origin: frame 1 at 1/50 s after it"},
        {15'000, false, LivePace::Wait::host_time, 21'000, "asking again keeps the due time"},
        {21'000, false, LivePace::Wait::none, 0, "due"},
        {30'000, true, LivePace::Wait::host_time, 41'000, "frame 2 at 2/50 s after the origin, not after the last"},
        {45'000, true, LivePace::Wait::host_time, 61'000, "early: frame 3 waits for its time"},
        {81'000 + 230'000, true, LivePace::Wait::none, 0, "230 ms behind: still on the schedule, at once"},
        {101'000 + 250'001, true, LivePace::Wait::none, 0, "more than 250 ms behind: counting starts again"},
        {356'001, true, LivePace::Wait::host_time, 376'001, "the next boundary is the new origin"},
    };
    for (const Step& step : steps) {
        if (step.new_frame) {
            ASSERT_TRUE(session.run_frame());
        }
        const LivePace pace = session.live_pace(step.host_us);
        EXPECT_EQ(pace.wait, step.wait) << step.why;
        if (step.wait == LivePace::Wait::host_time) {
            EXPECT_EQ(pace.host_microseconds, step.due_us) << step.why;
        }
    }
}

TEST(Session, LivePacingAtTickSpeedWaitsForTheTimerToTickPastTheFrame) {
    SessionOptions options;
    options.machine.card_base.reset();
    Session session(options);
    session.start_up();
    ASSERT_TRUE(session.run_frame());
    pc::Pc& pc = session.machine();
    LivePace pace = session.live_pace(0);
    EXPECT_EQ(pace.wait, LivePace::Wait::irq0);
    EXPECT_EQ(pace.irq0_beyond, pc.irq0_total());
    pc.run_until(pc.next_irq0_time());  // what the host's time thread does
    EXPECT_EQ(session.live_pace(0).wait, LivePace::Wait::none);

    SessionOptions fastest = options;
    fastest.speed = *MachineSpeed::parse("max");
    Session at_max(fastest);
    ASSERT_TRUE(at_max.run_frame());
    EXPECT_EQ(at_max.live_pace(0).wait, LivePace::Wait::none) << "max speed never waits";
}

TEST(Session, KnowsTheScriptsLengthFromTheScript) {
    EXPECT_EQ(Session::script_last_tick(), 13728);
}

}  // namespace
}  // namespace gloamwick::host
