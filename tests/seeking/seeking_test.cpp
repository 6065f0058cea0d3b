// Seeking: a watched session sent to a frame by a control (a scene, 10 s, a step) shows
// exactly the straight run's frame, and the frames, port accesses and card output that
// follow are the straight run's too; the timeline maps the run and shares card memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "hardware/hardware.h"
#include "host/core/rgba_image.h"
#include "host/core/seeking.h"
#include "host/core/study_views.h"
#include "host/core/timeline.h"

#include "../host_core/traced_session.h"

namespace gloamwick::host {
namespace {

// The straight run once, and a timeline of the whole run, for every test here.
class Seeking : public testing::Test {
protected:
    static void SetUpTestSuite() {
        straight_ = new std::vector<FrameTrace>;
        TracedSession run;
        run.session().start_up();
        while (const auto frame = run.next()) straight_->push_back(*frame);
        timeline_ = new Timeline(SessionOptions{});
        while (timeline_->scout(1000)) {
        }
    }
    static void TearDownTestSuite() {
        delete timeline_;
        delete straight_;
    }

    static std::vector<FrameTrace>* straight_;
    static Timeline* timeline_;
};

std::vector<FrameTrace>* Seeking::straight_ = nullptr;
Timeline* Seeking::timeline_ = nullptr;

TEST_F(Seeking, TheTimelineMapsTheRunAndSharesTheCardMemory) {
    const std::vector<FrameTrace>& straight = *straight_;
    ASSERT_TRUE(timeline_->complete());
    EXPECT_EQ(timeline_->last_frame(), straight.size() - 1);
    EXPECT_EQ(timeline_->snapshot_count(), (straight.size() - 1) / default_snapshot_interval + 1);
    // Each scene's first frame is where the straight run's scene number changes.
    int scene = 0;
    for (const FrameTrace& frame : straight)
        if (frame.report.scene != scene) {
            scene = frame.report.scene;
            const auto start = timeline_->scene_start(scene);
            ASSERT_TRUE(start) << "scene " << scene;
            EXPECT_EQ(start->frame, frame.report.frame) << "scene " << scene;
            EXPECT_EQ(start->ticks, frame.report.ticks) << "scene " << scene;
        }
    EXPECT_EQ(scene, scene_count);
    // The card's megabyte is held once: well under a megabyte a snapshot.
    EXPECT_LT(timeline_->memory_bytes(), timeline_->snapshot_count() * 400'000 + 2'000'000);
}

TEST_F(Seeking, EveryControlShowsTheStraightRunsFrameAndTheRunGoesOnAsItDid) {
    const std::vector<FrameTrace>& straight = *straight_;
    const std::uint64_t last = straight.size() - 1;
    auto start_of = [&](int scene) { return timeline_->scene_start(scene)->frame; };
    TracedSession watched;
    watched.session().start_up();
    for (int n = 0; n < 30; ++n) watched.next();  // watching from the start for a while

    struct Case {
        SeekKind kind;
        std::uint64_t from;    // the frame shown (sought to first, when not where the last case left it)
        std::uint64_t expect;  // the frame the control goes to
        const char* why;
    };
    const Case cases[] = {
        {SeekKind::next_scene, 29, start_of(2), "on from the frame shown: no snapshot between"},
        {SeekKind::next_scene, start_of(18) + 20, start_of(19), "into the object scenes"},
        {SeekKind::step_forward, start_of(19), start_of(19) + 1, ""},
        {SeekKind::step_back, start_of(19) + 1, start_of(19), "back over a scene change"},
        {SeekKind::step_back, start_of(19), start_of(19) - 1, "from a restored snapshot's neighbour"},
        {SeekKind::previous_scene, start_of(28) + 30, start_of(27), "within the first second: the scene before"},
        {SeekKind::previous_scene, start_of(28) + 60, start_of(28), "later: this scene's start"},
        {SeekKind::next_scene, start_of(40) + 5, start_of(41), "the finale: the closing lines"},
        {SeekKind::forward_10s, start_of(41) + 3, start_of(41) + 503, "in the finale"},
        {SeekKind::step_back, start_of(41) + 503, start_of(41) + 502, ""},
        {SeekKind::forward_10s, last - 100, last, "10 s on stops at the last frame"},
        {SeekKind::back_10s, last, last - 500, "back from the very end"},
        {SeekKind::back_10s, 200, 0, "10 s back stops at the first frame"},
        {SeekKind::from_start, 9000, 0, ""},
        {SeekKind::previous_scene, 40, 0, "in scene 1: its start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from frame " << c.from << " to " << c.expect << ": " << c.why);
        if (watched.shown().frame != c.from) {
            ASSERT_TRUE(watched.seek_to(c.from, *timeline_));
        }
        const auto target = seek_target(c.kind, watched.shown(), *timeline_, MachineSpeed{});
        ASSERT_TRUE(target);
        EXPECT_EQ(*target, c.expect);
        ASSERT_TRUE(watched.seek_to(*target, *timeline_));
        EXPECT_TRUE(same_picture(watched.shown_trace(), straight[*target]));
        // And on: the same frames, port accesses and card output as the straight run.
        for (std::uint64_t k = *target + 1; k <= std::min(*target + 30, last); ++k) {
            const auto frame = watched.next();
            ASSERT_TRUE(frame);
            ASSERT_EQ(*frame, straight[k]) << "frame " << k;
        }
        ASSERT_TRUE(watched.seek_to(*target, *timeline_));  // back to where the control went
    }
}

// The map is made without the picture: its snapshots within a 3D scene are not the straight
// run's state (which is what makes the whole map quick), and yet a seek from them is.
TEST_F(Seeking, TheMapsSnapshotsLackThePictureAndASeekFromThemDrawsIt) {
    EXPECT_FALSE(timeline_->scout_draws_picture());
    const std::uint64_t frame = (timeline_->scene_start(20)->frame / default_snapshot_interval + 2) * default_snapshot_interval;
    Session straight;
    straight.start_up();
    while (straight.frames() <= frame) straight.next_frame();
    const Session::Snapshot* kept = timeline_->snapshot_before(frame + 1);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->frames(), frame + 1) << "a snapshot is kept after every 100th frame";
    EXPECT_FALSE(kept->same_run_as(straight.snapshot()));
    Session watched;
    watched.start_up();
    const FrameReport shown = *watched.run_frame();
    ASSERT_TRUE(seek(watched, shown, *timeline_, frame));
    EXPECT_TRUE(watched.snapshot().same_run_as(straight.snapshot()));
}

TEST_F(Seeking, NowhereToGoIsNothing) {
    FrameReport first;  // frame 0, scene 1
    first.scene = 1;
    EXPECT_FALSE(seek_target(SeekKind::step_back, first, *timeline_, MachineSpeed{}));
    EXPECT_FALSE(seek_target(SeekKind::back_10s, first, *timeline_, MachineSpeed{}));
    EXPECT_FALSE(seek_target(SeekKind::previous_scene, first, *timeline_, MachineSpeed{}));
    FrameReport end;
    end.frame = *timeline_->last_frame();
    end.scene = scene_count;
    end.ticks = std::uint16_t(end.frame);
    EXPECT_FALSE(seek_target(SeekKind::next_scene, end, *timeline_, MachineSpeed{}));
    EXPECT_FALSE(seek_target(SeekKind::step_forward, end, *timeline_, MachineSpeed{}));
    EXPECT_FALSE(seek_target(SeekKind::forward_10s, end, *timeline_, MachineSpeed{}));
}

// A seek from a map made a moment before, with nothing else known, brings the watched
// session to the straight run's whole state (frame buffers, video memory, DAC, card and
// clock, byte for byte): at every scene's first frame and its second, within each scene
// (trails and the finale's kept picture included), at its last frame and the run's, at
// `tick`, at N frames a second above and below the clock's 50 Hz, and in a run that ESC
// ends. The targets are sought from the last one back, so that every seek restores.
TEST(SeekingFromTheMap, EveryTargetIsTheStraightRunsWholeStateAtSeveralSpeeds) {
    const struct {
        const char* speed;
        std::optional<std::uint32_t> esc_at;
    } runs[] = {{"tick", std::nullopt}, {"70", std::nullopt}, {"25", std::nullopt}, {"tick", 5000}};
    for (const auto& run : runs) {
        SCOPED_TRACE(testing::Message() << "--speed " << run.speed << (run.esc_at ? ", ESC at 5000" : ""));
        SessionOptions options;
        options.speed = *MachineSpeed::parse(run.speed);
        options.esc_at = run.esc_at;
        Timeline timeline(options);
        while (timeline.scout(5000)) {
        }
        const std::uint64_t last = *timeline.last_frame();
        std::vector<std::uint64_t> targets{last};
        for (int scene = 1; scene <= scene_count; ++scene) {
            const auto start = timeline.scene_start(scene);
            if (!start) continue;  // after ESC
            const auto next = scene < scene_count ? timeline.scene_start(scene + 1) : std::nullopt;
            const std::uint64_t end = next ? next->frame - 1 : last;
            for (const std::uint64_t frame : {start->frame, start->frame + 1, (start->frame + end) / 2, end})
                if (frame <= end) targets.push_back(frame);
        }
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());

        // The straight run's state at each target.
        std::vector<Session::Snapshot> straight;
        Session session(options);
        session.start_up();
        for (const std::uint64_t target : targets) {
            while (session.frames() <= target) ASSERT_TRUE(session.next_frame());
            straight.push_back(session.snapshot());
        }

        Session watched(options);
        watched.start_up();
        FrameReport shown = *watched.run_frame();
        for (std::size_t i = targets.size(); i-- > 0;) {
            const std::uint64_t target = targets[i];
            const auto report = seek(watched, shown, timeline, target);
            ASSERT_TRUE(report) << "frame " << target;
            ASSERT_EQ(report->frame, target);
            EXPECT_LT(timeline.snapshot_before(*timeline.picture_from(target))->frames(), watched.frames())
                << "frame " << target << " was sought by a run-up";
            EXPECT_TRUE(watched.snapshot().same_run_as(straight[i]))
                << "frame " << target << ", the picture drawn from frame " << *timeline.picture_from(target);
            shown = *report;
        }
    }
}

// The comparison above tells a run-up that starts too late: the picture drawn from a frame
// after picture_from() misses what the target's screen and buffers keep from before it.
TEST(SeekingFromTheMap, APictureDrawnFromLaterThanTheMapSaysIsNotTheStraightRuns) {
    Timeline timeline(SessionOptions{});
    while (timeline.scout(5000)) {
    }
    const auto start_of = [&](int scene) { return timeline.scene_start(scene)->frame; };
    const struct {
        std::uint64_t target;
        std::uint64_t picture_from;  // the frame the picture is drawn from instead
        const char* why;
    } cases[] = {  // in the order of the run, which one straight run follows
        {start_of(20) + 50, start_of(20) + 50, "the frame before clears, but its picture is on the screen"},
        {start_of(28) + 200, start_of(28) + 190, "a trail keeps ten frames of fades"},
        {start_of(41) + 300, start_of(40), "the finale shows scene 39's last picture"},
        {start_of(43) + 20, start_of(43), "scene 43 fades scene 39's last picture"},
    };
    Session straight;
    straight.start_up();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.target << ": " << c.why);
        ASSERT_LT(*timeline.picture_from(c.target), c.picture_from);
        while (straight.frames() <= c.target) straight.next_frame();
        // The map's run without the picture up to the frame before, then with it.
        Session late;
        late.start_up();
        late.restore(*timeline.snapshot_before(c.picture_from));
        late.set_picture(false);
        while (late.frames() < c.picture_from) late.next_frame();
        late.set_picture(true);
        while (late.frames() <= c.target) late.next_frame();
        EXPECT_FALSE(late.snapshot().same_run_as(straight.snapshot()));
        // Drawn from where the map says, it is.
        Session right;
        right.start_up();
        right.restore(*timeline.snapshot_before(*timeline.picture_from(c.target)));
        while (right.frames() <= c.target) right.next_frame();
        EXPECT_TRUE(right.snapshot().same_run_as(straight.snapshot()));
    }
}

// The study views after a seek from the map are those of the straight run: the anatomy's
// buffers too, whose rows the program never shows (which a run without the picture leaves
// otherwise) are left out of them.
TEST(SeekingFromTheMap, TheStudyViewsAfterASeekAreTheStraightRunsViews) {
    Timeline timeline(SessionOptions{});
    while (timeline.scout(5000)) {
    }
    const std::uint64_t frame = 9600;  // scene 33's objects, which reach past the rows shown
    Session straight;
    straight.start_up();
    while (straight.frames() <= frame) straight.next_frame();
    straight.start_study();
    Session watched;
    watched.start_up();
    watched.start_study();
    ASSERT_TRUE(seek(watched, *watched.run_frame(), timeline, frame));
    const StudySet all{true, true, true};
    for (int n = 0; n < 25; ++n) {
        straight.next_frame();
        watched.next_frame();
        RgbaImage expected, panel;
        draw_study_panel(straight.study_view(straight.now(), straight.now()), all, expected);
        draw_study_panel(watched.study_view(watched.now(), watched.now()), all, panel);
        ASSERT_EQ(panel.width(), expected.width());
        ASSERT_EQ(panel.height(), expected.height());
        ASSERT_EQ(std::memcmp(panel.data(), expected.data(), std::size_t(4) * panel.width() * panel.height()), 0)
            << "frame " << frame + 1 + n;
    }
}

// However fast the machine draws, the whole run keeps at most most_snapshots: 100 frames
// apart at `tick` speed, further apart where 100 would keep more (a snapshot every 100
// frames at 10,000 frames a second would hold some 5.9 GB).
TEST(SeekingMemory, TheWholeRunKeepsAtMostSoManySnapshotsAtEverySpeed) {
    const std::uint64_t run_ticks = std::uint64_t{Session::script_last_tick()} + 1;
    for (const char* text : {"tick", "max", "1", "50", "51", "200", "1000", "10000"}) {
        SCOPED_TRACE(text);
        const MachineSpeed speed = *MachineSpeed::parse(text);
        const std::uint64_t interval = snapshot_interval(speed, default_snapshot_interval);
        const std::uint64_t run_frames =
            speed.kind == MachineSpeed::Kind::frames_per_second ? run_ticks * speed.frames_per_second / 50 + 1 : run_ticks;
        EXPECT_GE(interval, default_snapshot_interval);
        EXPECT_LE((run_frames - 1) / interval + 1, most_snapshots);
        if (speed.kind != MachineSpeed::Kind::frames_per_second || speed.frames_per_second <= 50) {
            EXPECT_EQ(interval, default_snapshot_interval);
        }
    }
    // Mapped in full at 200 frames a second (every 100th frame would be 550 snapshots).
    SessionOptions options;
    options.machine.card_base.reset();
    options.speed = *MachineSpeed::parse("200");
    Timeline timeline(options);
    while (timeline.scout(5000)) {
    }
    EXPECT_GT(*timeline.last_frame(), 100 * most_snapshots);
    EXPECT_LE(timeline.snapshot_count(), most_snapshots);
    EXPECT_EQ(timeline.snapshot_count(), *timeline.last_frame() / timeline.interval() + 1);
}

TEST(SeekingTimes, ALiveFrameStandsForTheDeterministicFrameOfItsTicksOrItsTime) {
    // At tick speed by its ticks: a live run that fell behind has drawn fewer frames.
    FrameReport behind;
    behind.frame = 6306;
    behind.ticks = 6311;
    EXPECT_EQ(timeline_frame(behind, MachineSpeed{}), 6311u);
    EXPECT_EQ(timeline_frame(behind, *MachineSpeed::parse("max")), 6311u);
    // At N frames a second by its time: the deterministic run's own frames map to
    // themselves, and a frame drawn a little later to the same one.
    const MachineSpeed seventy = *MachineSpeed::parse("70");
    SessionOptions options;
    options.speed = seventy;
    Session run(options);
    run.start_up();
    for (int n = 0; n < 200; ++n) {
        const auto frame = run.next_frame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(timeline_frame(*frame, seventy), frame->frame);
        FrameReport later = *frame;
        later.time += pit::input_hz / 70 - 1;
        EXPECT_EQ(timeline_frame(later, seventy), frame->frame) << frame->frame;
    }
}

TEST(SeekingTimes, TenSecondsAreFiveHundredFramesAtTickAndTenTimesNAtNFramesASecond) {
    EXPECT_EQ(frames_in_seconds(MachineSpeed{}, 10), 500u);
    EXPECT_EQ(frames_in_seconds(*MachineSpeed::parse("70"), 10), 700u);
    EXPECT_EQ(frames_in_seconds(*MachineSpeed::parse("max"), 10), 500u);
}

}  // namespace
}  // namespace gloamwick::host
