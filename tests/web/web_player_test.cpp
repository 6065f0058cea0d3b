// The browser page's player, built natively (and under the sanitizers): however the page
// steps virtual time, it draws the frames and makes the sound of the session's own
// deterministic run; a key's release waits for a tick; the missing-card key wait holds
// time; a start at a scene is the run's frame of that scene.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "hardware/hardware.h"
#include "host/core/frame_hash.h"
#include "host/core/frame_image.h"
#include "host/core/session.h"
#include "host/web/web_player.h"
#include "pc/keyboard.h"
#include "pc/machine_time.h"

namespace gloamwick::host {
namespace {

constexpr pc::PitClock forever = pc::PitClock{1} << 52;

struct Frame {
    std::uint64_t frame;
    std::uint16_t ticks;
    pc::PitClock time;
    std::uint64_t hash;
    bool operator==(const Frame&) const = default;
};

MachineSpeed speed_of(std::uint32_t frames_per_second) {
    MachineSpeed speed;
    if (frames_per_second != 0) {
        speed.kind = MachineSpeed::Kind::frames_per_second;
        speed.frames_per_second = frames_per_second;
    }
    return speed;
}

// The first `count` frames of the session's own run, and its sound at `rate` up to them.
std::vector<Frame> session_frames(std::uint32_t frames_per_second, std::size_t count, std::uint32_t rate,
                                  std::vector<std::int16_t>* sound) {
    SessionOptions options;
    options.speed = speed_of(frames_per_second);
    options.sound_rate = rate;
    Session session(options);
    session.start_up();
    std::vector<Frame> frames;
    while (frames.size() < count) {
        const auto report = session.next_frame();
        if (!report) break;
        const Screen screen = session.screen();
        frames.push_back({report->frame, report->ticks, report->time, frame_hash(screen.video_memory, screen.dac)});
    }
    if (sound) session.take_sound(*sound);
    return frames;
}

// The same through the player, time moved `step` clocks per call (forever: to each frame).
std::vector<Frame> player_frames(std::uint32_t frames_per_second, std::size_t count, pc::PitClock step,
                                 std::uint32_t rate, std::vector<std::int16_t>* sound) {
    WebPlayer player;
    WebPlayerOptions options;
    options.speed = speed_of(frames_per_second);
    player.start(options);
    if (rate != 0) player.start_sound(rate);
    std::vector<Frame> frames;
    while (frames.size() < count) {
        const WebStep result = player.advance(step == forever ? forever : player.now() + step);
        if (result == WebStep::ended) break;
        if (result != WebStep::frame_drawn) continue;
        const FrameReport& report = player.frame();
        frames.push_back({report.frame, report.ticks, report.time, player.screen_hash()});
    }
    if (sound) sound->assign(player.sound(), player.sound() + 2 * player.sound_frames());
    return frames;
}

struct SteppingCase {
    std::uint32_t frames_per_second;  // 0: tick
    pc::PitClock step;
    const char* why;
};

TEST(WebPlayer, StepsOfAnySizeGiveTheSessionsFramesAndSound) {
    const SteppingCase cases[] = {
        {0, forever, "tick speed, straight to each frame"},
        {0, 5966, "tick speed in the page's 5 ms steps"},
        {0, 997, "tick speed in steps that fall anywhere between ticks"},
        {70, 5966, "70 fps: frames between ticks"},
        {13, 50'000, "13 fps: several ticks between frames"},
    };
    constexpr std::size_t frames = 400;
    constexpr std::uint32_t rate = 48'000;
    for (const SteppingCase& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::int16_t> expected_sound, sound;
        const auto expected = session_frames(c.frames_per_second, frames, rate, &expected_sound);
        EXPECT_EQ(player_frames(c.frames_per_second, frames, c.step, rate, &sound), expected);
        // The player may have moved a step past the last frame; the sound they share is one.
        ASSERT_GE(sound.size(), expected_sound.size() - 2 * 64);
        sound.resize(std::min(sound.size(), expected_sound.size()));
        expected_sound.resize(sound.size());
        EXPECT_EQ(sound, expected_sound);
    }
}

// ESC pressed at frame 100, released `release_after` clocks later (0: in the same moment).
TEST(WebPlayer, EscEndsTheRunWithinAFrameHoweverShortThePress) {
    for (const pc::PitClock release_after : {pc::PitClock{0}, pc::PitClock{100}, pc::PitClock{pit::input_hz}}) {
        SCOPED_TRACE(release_after);
        WebPlayer player;
        player.start({});
        while (!(player.advance(forever) == WebStep::frame_drawn && player.frame().frame == 100)) {}
        player.key(keyboard::scan_escape);
        const pc::PitClock release_at = player.now() + release_after;
        bool released = false;
        int frames_after = 0;
        WebStep result = WebStep::time_reached;
        while (frames_after < 5 && (result = player.advance(player.now() + 50)) != WebStep::ended) {
            if (!released && player.now() >= release_at) {
                player.key(keyboard::scan_escape | keyboard::scan_release);
                released = true;
            }
            if (result == WebStep::frame_drawn) ++frames_after;
        }
        EXPECT_EQ(result, WebStep::ended);
        EXPECT_LE(frames_after, 1);
    }
}

TEST(WebPlayer, WithoutTheCardTheMessageHoldsTimeUntilAKey) {
    WebPlayer player;
    WebPlayerOptions options;
    options.card = false;
    player.start(options);
    EXPECT_FALSE(player.has_card());
    ASSERT_TRUE(player.waiting_for_key());
    EXPECT_EQ(player.advance(forever), WebStep::key_wait);
    EXPECT_EQ(player.now(), 0u);
    // "GUS NOT found..." in the third text row, colour 7 (0x2A widened to 0xAA).
    const std::uint8_t* screen = player.screen_rgba();
    int lit = 0;
    for (int i = 16 * screen_width; i < 24 * screen_width; ++i) lit += screen[4 * i] == 0xAA;
    EXPECT_GT(lit, 200);

    player.key(0x39);
    EXPECT_FALSE(player.waiting_for_key());
    EXPECT_EQ(player.advance(forever), WebStep::frame_drawn);
    EXPECT_EQ(player.frame().frame, 0u);
    EXPECT_EQ(player.sound_frames(), 0u);
}

TEST(WebPlayer, AStartAtASceneShowsTheRunsFirstFrameOfIt) {
    for (const int scene : {2, 9}) {
        SCOPED_TRACE(scene);
        Session session;
        session.start_up();
        const auto expected = session.run_to_scene(scene);
        ASSERT_TRUE(expected);
        WebPlayer player;
        WebPlayerOptions options;
        options.scene = scene;
        player.start(options);
        EXPECT_EQ(player.frame().frame, expected->frame);
        EXPECT_EQ(player.frame().scene, scene);
        EXPECT_EQ(player.now(), session.machine().now());
        const Screen screen = session.screen();
        EXPECT_EQ(player.screen_hash(), frame_hash(screen.video_memory, screen.dac));
    }
}

TEST(WebPlayer, AStartAtAFrameShowsThatFrameOfTheRun) {
    const struct {
        std::uint64_t frame;
        const char* reason;
    } cases[] = {
        {1, "the first frame after start-up's"},
        {4150, "1:23 at tick speed, as ?t=1:23 asks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Session session;
        session.start_up();
        std::optional<FrameReport> expected;
        while ((expected = session.next_frame()) && expected->frame < c.frame) {}
        ASSERT_TRUE(expected);
        WebPlayer player;
        WebPlayerOptions options;
        options.frame = c.frame;
        player.start(options);
        EXPECT_FALSE(player.waiting_for_key());
        EXPECT_EQ(player.frame().frame, c.frame);
        EXPECT_EQ(player.frame().ticks, expected->ticks);
        const Screen screen = session.screen();
        EXPECT_EQ(player.screen_hash(), frame_hash(screen.video_memory, screen.dac));
    }
}

TEST(WebPlayer, AStartPastTheEndLeavesTheRunEndedAtItsLastFrame) {
    WebPlayer player;
    WebPlayerOptions options;
    options.frame = 1'000'000;
    player.start(options);
    EXPECT_TRUE(player.ended());
    EXPECT_EQ(player.frame().frame, Session::script_last_tick());
}

// Once the run has played out (here after a seek to its last frame), a seek back takes it
// into the run again, as it does before the end.
TEST(WebPlayer, ASeekAfterTheEndGoesBackIntoTheRun) {
    WebPlayer player;
    WebPlayerOptions options;
    options.scene = 43;
    player.start(options);
    while (player.scout(500)) {}
    const std::uint64_t last = *player.timeline()->last_frame();
    ASSERT_TRUE(player.seek_to(last));
    EXPECT_EQ(player.advance(forever), WebStep::ended);
    ASSERT_TRUE(player.ended());
    FrameReport shown = player.frame();
    EXPECT_EQ(shown.frame, last);
    ASSERT_TRUE(player.seek(SeekKind::back_10s, shown));
    EXPECT_FALSE(player.ended());
    EXPECT_EQ(player.frame().frame, last - 500);
    EXPECT_EQ(player.advance(forever), WebStep::frame_drawn);
    EXPECT_EQ(player.frame().frame, last - 499);
}

}  // namespace
}  // namespace gloamwick::host
