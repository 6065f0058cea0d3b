// gloamwick end to end on a virtual X display: the window shows the emulated screen at
// 4:3, and ESC and closing the window each end the demo cleanly with status 0.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "child_process.h"
#include "demo/demo.h"
#include "demo/runner.h"
#include "pc/pc.h"
#include "host/core/frame_image.h"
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
    pc::PcConfig config;
    config.card_base.reset();
    pc::Pc machine(config);
    Demo demo(machine);
    std::array<std::uint8_t, 64000> screen{};
    std::array<std::uint8_t, 768> dac{};
    machine.set_key_wait([&] {
        std::copy_n(machine.video_memory(), screen.size(), screen.begin());
        dac = machine.vga().dac();
        return std::uint16_t{0x1C0D};
    });
    start_up(demo);
    std::vector<std::uint32_t> picture(std::size_t{window_width} * window_height);
    for (int y = 0; y < window_height; ++y)
        for (int x = 0; x < window_width; ++x) {
            const std::uint8_t* colour = dac.data() + 3 * screen[(y / 6) * 320 + x / 5];
            picture[std::size_t(y) * window_width + x] = std::uint32_t{host::expand_dac_component(colour[0])} << 16 |
                                                         std::uint32_t{host::expand_dac_component(colour[1])} << 8 |
                                                         host::expand_dac_component(colour[2]);
        }
    return picture;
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

    std::unique_ptr<test::ChildProcess> start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), player);
        return std::make_unique<test::ChildProcess>(
            arguments, std::vector<std::string>{"DISPLAY=" + display_->name(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                "SDL_AUDIODRIVER=dummy"});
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
    if (all_black(expected)) GTEST_SKIP() << "the DOS font draws nothing yet, so the message screen is black";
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
    if (all_black(message)) GTEST_SKIP() << "the DOS font draws nothing yet, so the message screen is black";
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
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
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
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    display_->ask_to_close(current(window));
    const test::ChildResult result = child->wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

TEST_F(PlayerOnDisplay, WithTheCardTimeFollowsTheAudioDeviceAndEscEnds) {
    auto child = start({});  // the card's sound through SDL's dummy audio device
    const Window window = display_->wait_for_window("Gloamwick", 20);
    ASSERT_NE(window, None) << child->wait(1).err;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(child->running());
    display_->press_key(current(window), XK_Escape);
    const test::ChildResult result = child->wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

TEST_F(PlayerOnDisplay, StartsAtAScene) {
    // Scene 3 lies past start-up: no key wait is shown, and the logo is already up.
    auto child = start({"--no-card", "--scene", "3"});
    const Window window = display_->wait_for_window("Gloamwick", 30);
    ASSERT_NE(window, None) << child->wait(1).err;
    const std::vector<std::uint32_t> black(std::size_t{window_width} * window_height, 0);
    EXPECT_TRUE(wait_for_picture(window, nullptr, &black, 20)) << "the window stayed black";
    const auto message = expected_key_wait_picture();
    EXPECT_NE(last_, message);
    EXPECT_TRUE(child->running());
    display_->press_key(current(window), XK_Escape);
    const test::ChildResult result = child->wait(30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
}

}  // namespace
}  // namespace gloamwick
