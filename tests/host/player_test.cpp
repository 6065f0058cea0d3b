// gloamwick end to end on a virtual X display: the window shows the emulated screen at
// 4:3, and ESC and closing the window each end the demo cleanly with status 0; Space
// pauses, the overlay is drawn in the window only, and seeking and stepping show exactly
// the straight run's frames.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>

#include "child_process.h"
#include "data/embedded.h"
#include "host/core/frame_image.h"
#include "host/core/session.h"
#include "host/desktop/logo_icon.h"
#include "pc/pc.h"
#include "test_files.h"
#include "virtual_display.h"

namespace gloamwick {
namespace {

const std::string player = GLOAMWICK_PLAYER_PROGRAM;

// A 2048 x 1536 desktop makes the player's first window 1600 x 1200: six window rows and
// five columns per screen pixel, so every window pixel has one exact expected colour.
constexpr int desktop_width = 2048;
constexpr int desktop_height = 1536;
constexpr int window_width = 1600;
constexpr int window_height = 1200;

// The screen during the missing-card key wait, from a machine of our own, widened the
// way the window shows it.
std::vector<std::uint32_t> expected_key_wait_picture() {
    host::SessionOptions options;
    options.machine.card_base.reset();
    host::Session session(options);
    pc::Pc& machine = session.machine();
    std::array<std::uint8_t, host::screen_bytes> screen{};
    std::array<std::uint8_t, vga::dac_bytes> dac{};
    machine.set_key_wait([&] {
        std::copy_n(machine.video_memory(), screen.size(), screen.begin());
        dac = machine.vga().dac();
        return std::uint16_t{0x1C0D};
    });
    session.start_up();
    std::vector<std::uint32_t> picture(std::size_t{window_width} * window_height);
    for (int y = 0; y < window_height; ++y)
        for (int x = 0; x < window_width; ++x) {
            const std::uint8_t* colour = dac.data() + 3 * screen[(y / 6) * host::screen_width + x / 5];
            picture[std::size_t(y) * window_width + x] = std::uint32_t{host::expand_dac_component(colour[0])} << 16 |
                                                         std::uint32_t{host::expand_dac_component(colour[1])} << 8 |
                                                         host::expand_dac_component(colour[2]);
        }
    return picture;
}

// A screen's picture as 320 x 200 colours 0xRRGGBB, hashed (64-bit FNV-1a): from the
// emulated screen, or from the window, one window pixel inside each screen pixel's cell
// of 5 x 6.
std::uint64_t fold(std::uint64_t hash, std::uint32_t colour) {
    for (int byte = 0; byte < 3; ++byte) hash = (hash ^ ((colour >> (8 * byte)) & 0xFF)) * 0x100000001b3ull;
    return hash;
}
std::uint64_t screen_picture_hash(const host::Screen& screen, int rows = host::screen_height) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i < host::screen_width * rows; ++i) {
        const std::uint8_t* colour = screen.dac + 3 * screen.video_memory[i];
        hash = fold(hash, std::uint32_t{host::expand_dac_component(colour[0])} << 16 |
                              std::uint32_t{host::expand_dac_component(colour[1])} << 8 |
                              host::expand_dac_component(colour[2]));
    }
    return hash;
}
std::uint64_t window_picture_hash(const std::vector<std::uint32_t>& picture, int rows = host::screen_height) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < host::screen_width; ++x) hash = fold(hash, picture[std::size_t(6 * y + 3) * window_width + 5 * x + 2]);
    return hash;
}

// The straight run's frames from the start of scene `first` to that of scene `end`, by
// their pictures (a picture some frames share maps to the first of them).
struct StraightFrames {
    std::map<std::uint64_t, host::FrameReport> by_picture;
    std::map<int, std::uint64_t> scene_start_picture;
};
StraightFrames straight_frames(int first, int end) {
    StraightFrames frames;
    host::Session run;
    run.start_up();
    while (const auto frame = run.next_frame()) {
        if (frame->scene < first) continue;
        const std::uint64_t hash = screen_picture_hash(run.screen());
        if (!frames.scene_start_picture.count(frame->scene)) frames.scene_start_picture[frame->scene] = hash;
        if (frame->scene >= end) break;
        frames.by_picture.emplace(hash, *frame);
    }
    return frames;
}

// Whether two window pictures agree below their top `rows` rows.
bool same_below(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int rows) {
    if (a.size() != b.size() || a.size() < std::size_t(rows) * window_width) return false;
    return std::equal(a.begin() + std::ptrdiff_t(rows) * window_width, a.end(), b.begin() + std::ptrdiff_t(rows) * window_width);
}

// Whether two window pictures agree in their top `rows` rows.
bool same_above(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int rows) {
    if (a.size() != b.size() || a.size() < std::size_t(rows) * window_width) return false;
    return std::equal(a.begin(), a.begin() + std::ptrdiff_t(rows) * window_width, b.begin());
}

// Window pixels in the overlay's warm white (the text of the bar and the help) within rows
// [first, end).
std::size_t light_pixels(const std::vector<std::uint32_t>& picture, int first, int end) {
    return std::size_t(std::count(picture.begin() + std::ptrdiff_t(first) * window_width,
                                  picture.begin() + std::ptrdiff_t(end) * window_width, 0xFFE2A0u));
}

bool all_black(const std::vector<std::uint32_t>& picture) {
    return std::all_of(picture.begin(), picture.end(), [](std::uint32_t p) { return p == 0; });
}

class PlayerOnDisplay : public testing::Test {
protected:
    void SetUp() override {
        if (!test::program_available("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
        display_ = std::make_unique<test::VirtualDisplay>(desktop_width, desktop_height);
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    }

    std::unique_ptr<test::ChildProcess> start(std::vector<std::string> arguments,
                                              const std::vector<std::string>& more_environment = {}) {
        arguments.insert(arguments.begin(), player);
        std::vector<std::string> variables = environment();
        variables.insert(variables.end(), more_environment.begin(), more_environment.end());
        return std::make_unique<test::ChildProcess>(arguments, variables);
    }

    std::vector<std::string> environment() const {
        return {"DISPLAY=" + display_->name(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=dummy"};
    }

    // Waits until the window shows `expected` (or anything other than `unlike`).
    bool wait_for_picture(Window window, const std::vector<std::uint32_t>* expected,
                          const std::vector<std::uint32_t>* unlike, double seconds) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < limit) {
            int width = 0, height = 0;
            last_ = display_->picture(current(window), width, height);
            if (width == window_width && height == window_height) {
                if (expected && last_ == *expected) return true;
                if (unlike && last_ != *unlike) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The window's picture once it has held still for `settle` seconds.
    std::vector<std::uint32_t> steady_picture(Window window, double settle = 0.3) {
        std::vector<std::uint32_t> before;
        for (int tries = 0; tries < 50; ++tries) {
            std::this_thread::sleep_for(std::chrono::duration<double>(settle));
            int width = 0, height = 0;
            std::vector<std::uint32_t> now = display_->picture(current(window), width, height);
            if (width == window_width && height == window_height && now == before) return now;
            before = std::move(now);
        }
        return {};
    }

    // The player's window as it is now (the one found earlier, should it have been
    // replaced since).
    Window current(Window found) {
        const Window now = display_->wait_for_window("Gloamwick", 5);
        return now != None ? now : found;
    }

    std::unique_ptr<test::VirtualDisplay> display_;
    std::vector<std::uint32_t> last_;
};

TEST_F(PlayerOnDisplay, ShowsTheMissingCardMessageAt4To3AndEndsOnEsc) {
    const auto expected = expected_key_wait_picture();
    ASSERT_FALSE(all_black(expected)) << "the emulated PC's key wait screen is black: its message is not drawn";
    auto child = start({"--no-card"});
    const Window window = display_->wait_for_window("Gloamwick", 20);
    ASSERT_NE(window, None) << child->wait(1).err;
    EXPECT_TRUE(wait_for_picture(window, &expected, nullptr, 20)) << "the window never showed the message screen";
    EXPECT_FALSE(all_black(last_));

    // A held ESC answers the key wait and then ends the run at the first tick.
    display_->key_down(current(window), XK_Escape);
    const test::ChildResult result = child->wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

TEST_F(PlayerOnDisplay, RunsOnAfterAKeyAndEndsOnEscOrClose) {
    const auto message = expected_key_wait_picture();
    ASSERT_FALSE(all_black(message)) << "the emulated PC's key wait screen is black: its message is not drawn";
    enum class End { escape, close };
    for (End end : {End::escape, End::close}) {
        SCOPED_TRACE(end == End::escape ? "ESC" : "closing the window");
        auto child = start({"--no-card"});
        const Window window = display_->wait_for_window("Gloamwick", 20);
        ASSERT_NE(window, None) << child->wait(1).err;
        ASSERT_TRUE(wait_for_picture(window, &message, nullptr, 20));
        display_->press_key(current(window), XK_space);
        // The demo runs: start-up goes on past the message and frames follow.
        EXPECT_TRUE(wait_for_picture(window, nullptr, &message, 20)) << "the picture stayed on the message";
        const std::vector<std::uint32_t> first = last_;
        EXPECT_TRUE(wait_for_picture(window, nullptr, &first, 20)) << "no frame followed the first";
        EXPECT_TRUE(child->running()) << child->wait(1).err;
        if (end == End::escape) display_->press_key(current(window), XK_Escape);
        else display_->ask_to_close(current(window));
        const test::ChildResult result = child->wait(30);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_TRUE(display_->wait_for_no_window("Gloamwick", 10));
    }
}

TEST_F(PlayerOnDisplay, ClosingTheWindowDuringTheKeyWaitEndsTheDemo) {
    auto child = start({"--no-card"});
    const Window window = display_->wait_for_window("Gloamwick", 20);
    ASSERT_NE(window, None) << child->wait(1).err;
    const std::vector<std::uint32_t> black(std::size_t{window_width} * window_height, 0);
    ASSERT_TRUE(wait_for_picture(window, nullptr, &black, 20)) << "the message never showed";
    display_->ask_to_close(current(window));
    const test::ChildResult result = child->wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

TEST_F(PlayerOnDisplay, WithTheCardTimeFollowsTheAudioDeviceAndEscEnds) {
    auto child = start({});  // the card's sound through SDL's dummy audio device
    const Window window = display_->wait_for_window("Gloamwick", 20);
    ASSERT_NE(window, None) << child->wait(1).err;
    // Frames follow one another: time runs from the audio device.
    const std::vector<std::uint32_t> black(std::size_t{window_width} * window_height, 0);
    ASSERT_TRUE(wait_for_picture(window, nullptr, &black, 20)) << "the window stayed black";
    const std::vector<std::uint32_t> first = last_;
    EXPECT_TRUE(wait_for_picture(window, nullptr, &first, 20)) << "no frame followed the first";
    EXPECT_TRUE(child->running());
    display_->press_key(current(window), XK_Escape);
    const test::ChildResult result = child->wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

// With the card but no sound device (ALSA with a configuration that knows no device, so
// that it complains on any machine), the terminal gets our one sentence and none of the
// audio library's own lines, and the demo plays on in silence until ESC.
TEST_F(PlayerOnDisplay, NoSoundDeviceGivesOneSentenceAndNothingOfTheAudioLibrarys) {
    test::TemporaryDirectory dir;
    test::write_file(dir / "asound.conf", "");
    std::vector<std::string> environment = this->environment();
    environment.push_back("SDL_AUDIODRIVER=alsa");
    environment.push_back("ALSA_CONFIG_PATH=" + dir / "asound.conf");
    test::ChildProcess child({player, "--scene", "3"}, environment);
    const Window window = display_->wait_for_window("Gloamwick", 30);
    ASSERT_NE(window, None) << child.wait(1).err;
    const std::vector<std::uint32_t> black(std::size_t{window_width} * window_height, 0);
    ASSERT_TRUE(wait_for_picture(window, nullptr, &black, 20)) << "the window stayed black";
    const std::vector<std::uint32_t> first = last_;
    EXPECT_TRUE(wait_for_picture(window, nullptr, &first, 20)) << "it did not play on";
    display_->press_key(current(window), XK_Escape);
    const test::ChildResult result = child.wait(30);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err.rfind("gloamwick: no audio device could be opened (", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("); playing without sound\n"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

TEST_F(PlayerOnDisplay, StartsAtASceneInAWindowWithTheLogosIcon) {
    // Scene 3 lies past start-up: no key wait is shown, and the logo is already up.
    auto child = start({"--no-card", "--scene", "3"});
    const Window window = display_->wait_for_window("Gloamwick", 30);
    ASSERT_NE(window, None) << child->wait(1).err;
    const std::vector<std::uint32_t> black(std::size_t{window_width} * window_height, 0);
    EXPECT_TRUE(wait_for_picture(window, nullptr, &black, 20)) << "the window stayed black";
    const auto message = expected_key_wait_picture();
    EXPECT_NE(last_, message);
    EXPECT_TRUE(child->running());
    // The window's icon is the logo's, as the icon theme has it.
    int icon_width = 0, icon_height = 0;
    const std::vector<std::uint32_t> icon = display_->icon(current(window), icon_width, icon_height);
    const std::vector<std::uint8_t> logo = host::logo_icon(64, data::logo, data::palettes);
    ASSERT_EQ(icon_width, 64);
    ASSERT_EQ(icon_height, 64);
    ASSERT_EQ(icon.size(), 64u * 64u);
    for (std::size_t i = 0; i < icon.size(); ++i) {
        const std::uint8_t* p = logo.data() + 4 * i;
        ASSERT_EQ(icon[i], std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]) << i;
    }
    display_->press_key(current(window), XK_Escape);
    const test::ChildResult result = child->wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

// --at 1:23 starts where the straight run stands at 83 s, frame 4150 at `tick` speed,
// reached unseen: the first picture shown is that frame or one just after, none before.
TEST_F(PlayerOnDisplay, StartsAtAMoment) {
    std::map<std::uint64_t, std::vector<std::uint64_t>> frames_by_picture;
    {
        host::SessionOptions options;
        options.machine.card_base.reset();
        host::Session run(options);
        run.start_up();
        while (const auto frame = run.next_frame()) {
            if (frame->frame >= 4000) frames_by_picture[screen_picture_hash(run.screen())].push_back(frame->frame);
            if (frame->frame >= 4500) break;
        }
    }
    auto child = start({"--no-card", "--at", "1:23"});
    const Window window = display_->wait_for_window("Gloamwick", 30);
    ASSERT_NE(window, None) << child->wait(1).err;
    const std::vector<std::uint32_t> black(std::size_t{window_width} * window_height, 0);
    ASSERT_TRUE(wait_for_picture(window, nullptr, &black, 20)) << "the window stayed black";
    const auto shown = frames_by_picture.find(window_picture_hash(last_));
    ASSERT_NE(shown, frames_by_picture.end()) << "the first picture is no frame of the straight run near 1:23";
    EXPECT_TRUE(std::any_of(shown->second.begin(), shown->second.end(),
                            [](std::uint64_t frame) { return frame >= 4150 && frame < 4400; }))
        << "frame " << shown->second.front();
    display_->press_key(current(window), XK_Escape);
    const test::ChildResult result = child->wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

// The test's X server has no window manager: F11 lays the window over the whole display
// itself, the picture whole and centred at 7 window rows a screen row (1867 x 1400 at
// 90, 68); F11 again gives back the window and the very same picture.
TEST_F(PlayerOnDisplay, FullscreenWithoutAWindowManagerAndBackGivesTheSamePicture) {
    auto child = start({"--no-card", "--scene", "3"});
    const Window window = display_->wait_for_window("Gloamwick", 30);
    ASSERT_NE(window, None) << child->wait(1).err;
    const std::vector<std::uint32_t> black(std::size_t{window_width} * window_height, 0);
    ASSERT_TRUE(wait_for_picture(window, nullptr, &black, 20)) << "the window stayed black";
    display_->press_key(current(window), XK_space);
    const std::vector<std::uint32_t> paused = steady_picture(window);
    ASSERT_FALSE(paused.empty()) << "the picture never stood still";

    display_->press_key(current(window), XK_F11);
    std::uint64_t full_hash = 0;
    std::vector<std::uint32_t> full;
    for (int tries = 0; tries < 200 && full_hash != window_picture_hash(paused); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int width = 0, height = 0;
        full = display_->picture(current(window), width, height);
        if (width != desktop_width || height != desktop_height) continue;
        // One window pixel at the middle of each screen pixel's cell.
        full_hash = 0xcbf29ce484222325ull;
        for (int y = 0; y < host::screen_height; ++y)
            for (int x = 0; x < host::screen_width; ++x)
                full_hash = fold(full_hash, full[std::size_t(68 + 7 * y + 3) * desktop_width + 90 + (2 * x + 1) * 1867 / 640]);
    }
    EXPECT_EQ(full_hash, window_picture_hash(paused)) << "the fullscreen picture is not the paused frame, whole and centred";
    ASSERT_EQ(full.size(), std::size_t{desktop_width} * desktop_height);
    for (const int x : {0, 89, 1957, 2047}) EXPECT_EQ(full[std::size_t(768) * desktop_width + x], 0u) << "bar at " << x;

    display_->press_key(current(window), XK_F11);
    EXPECT_TRUE(wait_for_picture(window, &paused, nullptr, 10)) << "F11 again did not give back the same picture";
    display_->press_key(current(window), XK_Escape);
    const test::ChildResult result = child->wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

// A click on the picture pauses: the picture holds still (two pictures a second apart are
// equal) and above the control bar is a frame of the straight run; the bar over its bottom
// 48 rows (8 screen rows) shows the time, in the window only. ? brings up the help over the
// middle and takes it away again; a click on the bar's button plays on.
TEST_F(PlayerOnDisplay, AClickPausesAndShowsTheControlBarAndQuestionMarkTheHelp) {
    constexpr int rows_above_bar = 192;
    std::map<std::uint64_t, int> scene_by_picture;  // the straight run's pictures above the bar
    {
        host::Session run;
        run.start_up();
        while (const auto frame = run.next_frame()) {
            if (frame->scene < 3) continue;
            if (frame->scene > 4) break;
            scene_by_picture.emplace(screen_picture_hash(run.screen(), rows_above_bar), frame->scene);
        }
    }
    auto child = start({"--scene", "3"});
    const Window window = display_->wait_for_window("Gloamwick", 30);
    ASSERT_NE(window, None) << child->wait(1).err;
    const std::vector<std::uint32_t> black(std::size_t{window_width} * window_height, 0);
    ASSERT_TRUE(wait_for_picture(window, nullptr, &black, 20)) << "the window stayed black";
    EXPECT_EQ(light_pixels(last_, 1152, 1200), 0u) << "the bar shows before any click";

    display_->click(current(window), 800, 500);
    const std::vector<std::uint32_t> paused = steady_picture(window);
    ASSERT_FALSE(paused.empty()) << "the picture never stood still";
    // (The bar itself may change meanwhile: the timeline's scout marks what it has mapped.)
    std::this_thread::sleep_for(std::chrono::seconds(1));
    int width = 0, height = 0;
    EXPECT_TRUE(same_above(display_->picture(current(window), width, height), paused, 1152))
        << "the picture moved after the click";
    const auto frame = scene_by_picture.find(window_picture_hash(paused, rows_above_bar));
    EXPECT_NE(frame, scene_by_picture.end()) << "above the bar the paused picture is no frame of the straight run";
    EXPECT_GT(light_pixels(paused, 1152, 1200), 100u) << "no bar, or no time on it";
    EXPECT_EQ(light_pixels(paused, 0, 1152), 0u) << "the bar reaches above the bottom 48 rows";

    display_->key_down(current(window), XK_Shift_L);
    display_->press_key(current(window), XK_slash);
    display_->key_up(current(window), XK_Shift_L);
    ASSERT_TRUE(wait_for_picture(window, nullptr, &paused, 10)) << "? showed no help";
    EXPECT_GT(light_pixels(last_, 300, 900), 1000u) << "the help is not in the middle";
    const std::vector<std::uint32_t> help = last_;
    display_->key_down(current(window), XK_Shift_L);
    display_->press_key(current(window), XK_slash);
    display_->key_up(current(window), XK_Shift_L);
    EXPECT_TRUE(wait_for_picture(window, nullptr, &help, 10) && same_above(last_, paused, 1152))
        << "? again left the help up";

    display_->click(current(window), 18, 1176);  // the bar's play button, at its left end
    bool playing = false;
    for (int tries = 0; tries < 200 && !playing; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::vector<std::uint32_t> now = display_->picture(current(window), width, height);
        playing = now.size() == paused.size() && !same_above(now, paused, 1152);
    }
    EXPECT_TRUE(playing) << "the bar's button did not play on";
    display_->press_key(current(window), XK_Escape);
    const test::ChildResult result = child->wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

// Ctrl+C, SIGTERM and a hangup end the demo as ESC does, with its shutdown and status 0:
// while it plays, and while it runs ahead unseen to the scene asked for (the window is up,
// and black, from the start). A start at a scene waits for the map and then seeks there,
// or runs ahead frame by frame when the map's thread cannot start; the map held
// (GLOAMWICK_TEST_SCOUT=held: the wait lasts as long as the player runs) or left out
// (=none) has the signal land in each of the two for certain. At 10,000 frames a second
// scene 43 lies some 2.4 million frames on, minutes of running ahead: a signal let pass,
// or taken without the ESC that starts the demo's shutdown, leaves the player running
// past the 30 s it is waited for. As it always starts, the signal lands as it may: while
// the map is made, or on the first frames shown.
TEST_F(PlayerOnDisplay, SignalsEndTheDemoAsEscDoesAlsoWhileRunningAhead) {
    struct Start {
        const char* what;
        std::vector<std::string> arguments;
        const char* scout;   // GLOAMWICK_TEST_SCOUT, if any
        bool once_shown;     // the signal comes once a frame is shown
    };
    const Start starts[] = {
        {"playing", {"--no-card", "--scene", "3"}, nullptr, true},
        {"waiting for the map", {"--no-card", "--speed", "10000", "--scene", "43"}, "held", false},
        {"running ahead frame by frame", {"--no-card", "--speed", "10000", "--scene", "43"}, "none", false},
        {"starting at scene 43", {"--no-card", "--scene", "43"}, nullptr, false},
    };
    for (const Start& run : starts) {
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(run.what) + ", " + strsignal(signal_number));
            std::vector<std::string> extra;
            if (run.scout) extra.push_back(std::string("GLOAMWICK_TEST_SCOUT=") + run.scout);
            auto child = start(run.arguments, extra);
            const Window window = display_->wait_for_window("Gloamwick", 30);
            ASSERT_NE(window, None) << child->wait(1).err;
            if (run.once_shown) {
                const std::vector<std::uint32_t> black(std::size_t{window_width} * window_height, 0);
                ASSERT_TRUE(wait_for_picture(window, nullptr, &black, 20)) << "the window stayed black";
            }
            child->send_signal(signal_number);
            const test::ChildResult result = child->wait(30);
            EXPECT_FALSE(result.timed_out);
            EXPECT_EQ(result.signal, 0);
            EXPECT_EQ(result.exit_status, 0) << result.err;
            EXPECT_EQ(result.err, "");
        }
    }
}

// A hangup ignored by whoever started the player (nohup) stays ignored: once it plays,
// SIGHUP changes nothing; Space still pauses it, and it plays on until ESC.
TEST_F(PlayerOnDisplay, AHangupIgnoredWhenItStartsIsKeptIgnored) {
    test::ChildProcess child({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" --no-card --scene 3", player}, environment());
    const Window window = display_->wait_for_window("Gloamwick", 30);
    ASSERT_NE(window, None) << child.wait(1).err;
    const std::vector<std::uint32_t> black(std::size_t{window_width} * window_height, 0);
    ASSERT_TRUE(wait_for_picture(window, nullptr, &black, 20)) << "the window stayed black";
    child.send_signal(SIGHUP);
    display_->press_key(window, XK_space);
    // A hangup taken would end the demo before the pause is looked at: the window goes.
    std::vector<std::uint32_t> before, paused;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (paused.empty() && child.running() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int width = 0, height = 0;
        std::vector<std::uint32_t> now = display_->picture(window, width, height);
        if (!now.empty() && now == before) paused = now;
        before = std::move(now);
    }
    ASSERT_TRUE(child.running()) << "the hangup ended it: " << child.wait(1).err;
    ASSERT_FALSE(paused.empty()) << "Space did not pause it";
    display_->press_key(window, XK_space);
    EXPECT_TRUE(wait_for_picture(window, nullptr, &paused, 10)) << "it did not play on";
    display_->press_key(window, XK_Escape);
    const test::ChildResult result = child.wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

TEST_F(PlayerOnDisplay, SpacePausesTabShowsTheOverlayAndSeekingShowsTheStraightRunsFrames) {
    const StraightFrames straight = straight_frames(19, 22);
    auto child = start({"--scene", "19"});  // with the card: sound through SDL's dummy device
    const Window window = display_->wait_for_window("Gloamwick", 30);
    ASSERT_NE(window, None) << child->wait(1).err;
    const std::vector<std::uint32_t> black(std::size_t{window_width} * window_height, 0);
    ASSERT_TRUE(wait_for_picture(window, nullptr, &black, 20)) << "the window stayed black";
    const std::vector<std::uint32_t> first = last_;
    ASSERT_TRUE(wait_for_picture(window, nullptr, &first, 20)) << "it did not play on from its first frame";

    // Space: the picture stops, on a frame of the straight run.
    display_->press_key(current(window), XK_space);
    const std::vector<std::uint32_t> paused = steady_picture(window);
    ASSERT_FALSE(paused.empty()) << "the picture never stood still";
    const auto paused_frame = straight.by_picture.find(window_picture_hash(paused));
    ASSERT_NE(paused_frame, straight.by_picture.end()) << "the paused picture is no frame of the straight run";
    EXPECT_EQ(paused_frame->second.scene, 19);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    int width = 0, height = 0;
    EXPECT_EQ(display_->picture(current(window), width, height), paused) << "the picture moved while paused";

    // Tab: the overlay, in the window's top left only, and its pause clock goes on while
    // the picture stands; Tab again: the picture alone, exactly as before.
    display_->press_key(current(window), XK_Tab);
    ASSERT_TRUE(wait_for_picture(window, nullptr, &paused, 10)) << "no overlay";
    const std::vector<std::uint32_t> overlay_1 = last_;
    EXPECT_TRUE(wait_for_picture(window, nullptr, &overlay_1, 10)) << "the overlay stood still while paused";
    const std::vector<std::uint32_t> overlay_2 = last_;
    EXPECT_TRUE(same_below(overlay_1, paused, 300)) << "the overlay reaches below its corner";
    EXPECT_TRUE(same_below(overlay_2, paused, 300)) << "the picture moved under the overlay while paused";
    display_->press_key(current(window), XK_Tab);
    EXPECT_TRUE(wait_for_picture(window, &paused, nullptr, 5)) << "the overlay stayed";

    // Right, while paused: the first frame of scene 20, exactly; '.' the frame after it,
    // ',' back to it (a restored snapshot and a run on to the frame).
    struct Step {
        unsigned long key;
        int scene;
        std::uint64_t frames_past_start;
        const char* why;
    };
    const std::uint64_t start_20 = straight.by_picture.at(straight.scene_start_picture.at(20)).frame;
    const Step steps[] = {
        {XK_Right, 20, 0, "Right: the next scene"},
        {XK_period, 20, 1, ". one frame on"},
        {XK_period, 20, 2, ". one frame on"},
        {XK_comma, 20, 1, ", one frame back"},
        {XK_comma, 20, 0, ", one frame back"},
        {XK_comma, 19, 0, ", back over the scene change"},
    };
    std::vector<std::uint32_t> shown;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        display_->press_key(current(window), step.key);
        shown = steady_picture(window);
        const auto frame = straight.by_picture.find(window_picture_hash(shown));
        ASSERT_NE(frame, straight.by_picture.end()) << "the picture is no frame of the straight run";
        EXPECT_EQ(frame->second.scene, step.scene);
        EXPECT_EQ(frame->second.frame, step.scene == 20 ? start_20 + step.frames_past_start : start_20 - 1);
    }

    // Right to scene 20's start, then Space: it plays on, and Right while playing goes to
    // scene 21 at once. A pause then stands on a frame of scene 21 exactly as the straight
    // run has it (while it plays, a busy machine may fall behind a tick and draw frames the
    // straight run does not).
    display_->press_key(current(window), XK_Right);
    shown = steady_picture(window);
    display_->press_key(current(window), XK_space);
    EXPECT_TRUE(wait_for_picture(window, nullptr, &shown, 5)) << "it did not play on";
    display_->press_key(current(window), XK_Right);
    display_->press_key(current(window), XK_space);
    // Tab after Space: once the overlay's text is up, the pause before it has been taken;
    // Tab again, and the picture without it is the paused frame.
    display_->press_key(current(window), XK_Tab);
    auto overlay_up = [&](bool up) {
        for (int tries = 0; tries < 400; ++tries) {
            const std::vector<std::uint32_t> now = display_->picture(current(window), width, height);
            if (now.size() == std::size_t{window_width} * window_height && (light_pixels(now, 0, 300) > 100) == up) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    ASSERT_TRUE(overlay_up(true)) << "Tab showed no overlay";
    display_->press_key(current(window), XK_Tab);
    ASSERT_TRUE(overlay_up(false)) << "Tab again left the overlay up";
    shown = steady_picture(window);
    const auto reached = straight.by_picture.find(window_picture_hash(shown));
    ASSERT_NE(reached, straight.by_picture.end()) << "the picture is no frame of the straight run";
    EXPECT_EQ(reached->second.scene, 21) << "no frame of scene 21 after Right";

    // ESC ends the demo at once, paused or not.
    display_->press_key(current(window), XK_Escape);
    const test::ChildResult result = child->wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

// T, A and V: the study views at the window's right, over the picture where the window
// leaves no room beside it; the picture to their left stays as it was, and closing them
// gives the paused frame back exactly.
TEST_F(PlayerOnDisplay, TAAndVShowTheStudyViewsAtTheWindowsRight) {
    auto child = start({"--scene", "20"});
    const Window window = display_->wait_for_window("Gloamwick", 30);
    ASSERT_NE(window, None) << child->wait(1).err;
    const std::vector<std::uint32_t> black(std::size_t{window_width} * window_height, 0);
    ASSERT_TRUE(wait_for_picture(window, nullptr, &black, 20)) << "the window stayed black";
    display_->press_key(current(window), XK_space);
    const std::vector<std::uint32_t> paused = steady_picture(window);
    ASSERT_FALSE(paused.empty()) << "the picture never stood still";
    for (const unsigned long key : {XK_t, XK_a, XK_v}) display_->press_key(current(window), key);
    ASSERT_TRUE(wait_for_picture(window, nullptr, &paused, 10)) << "no study views";
    const std::vector<std::uint32_t> studied = steady_picture(window);
    constexpr int panel_width = 816, panel_height = 262 + 6 + 444 + 6 + 364;
    std::size_t bar = 0, left_changed = 0;
    for (int y = 0; y < window_height; ++y)
        for (int x = 0; x < window_width; ++x) {
            const std::size_t at = std::size_t(y) * window_width + std::size_t(x);
            if (x < window_width - panel_width || y >= panel_height) left_changed += studied[at] != paused[at];
            else bar += studied[at] == 0x604014u;  // the tracker's bar under the row heard
        }
    EXPECT_EQ(left_changed, 0u) << "the views reach beyond the window's right";
    EXPECT_GT(bar, std::size_t{2 * 10 * 100}) << "no tracker bar in the views";
    for (const unsigned long key : {XK_t, XK_a, XK_v}) display_->press_key(current(window), key);
    EXPECT_TRUE(wait_for_picture(window, &paused, nullptr, 10)) << "closing the views did not give the frame back";
    display_->press_key(current(window), XK_Escape);
    const test::ChildResult result = child->wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

}  // namespace
}  // namespace gloamwick
