// The live player's answers to the window, in this process on SDL's dummy video driver
// (no display needed): events are pushed into SDL's queue as a window system would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hardware/hardware.h"
#include "host/core/session.h"
#include "host/core/timeline.h"
#include "host/desktop/live_player.h"
#include "host/desktop/live_time.h"
#include "host/desktop/presenter.h"

namespace gloamwick::host {
namespace {

void push_key(SDL_Scancode key, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = key;
    event.key.keysym.sym = SDL_GetKeyFromScancode(key);
    SDL_PushEvent(&event);
}

// A player on the dummy driver, watching a run at `max` speed (no live time is needed
// to pace it: its time source is never started), `frames` frames in.
class LivePlayerInProcess : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string error;
        ASSERT_TRUE(presenter_.open(false, error)) << error;
        options_.machine.card_base.reset();
        options_.speed = *MachineSpeed::parse("max");
        session_ = std::make_unique<Session>(options_);
        timeline_ = std::make_unique<Timeline>(options_);
        player_ = std::make_unique<LivePlayer>(*session_, live_time_, presenter_, *timeline_,
                                               [this](const std::string& sentence) { said_.push_back(sentence); });
    }

    FrameReport play(int frames) {
        session_->start_up();
        std::optional<FrameReport> frame;
        for (int n = 0; n < frames; ++n) frame = session_->next_frame();
        player_->boundary(*frame);
        return *frame;
    }

    Presenter presenter_;
    SessionOptions options_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Timeline> timeline_;
    LiveTimeSource live_time_;
    std::unique_ptr<LivePlayer> player_;
    std::vector<std::string> said_;
};

TEST_F(LivePlayerInProcess, EscDropsTheSeeksQueuedBeforeItAndAfterIt) {
    timeline_->scout(300);
    const FrameReport shown = play(200);
    // Home seeks to frame 0.
    push_key(SDL_SCANCODE_HOME, true);
    push_key(SDL_SCANCODE_HOME, false);
    player_->pump_events();
    ASSERT_EQ(session_->frames(), 1u);
    std::optional<FrameReport> frame;
    while (session_->frames() < shown.frame + 1) frame = session_->next_frame();
    player_->boundary(*frame);

    // 400 presses of Home, then ESC, then Home again: ESC ends the demo at once, and
    // no seek (which would restore the keyboard as it was) takes it back.
    for (int n = 0; n < 400; ++n) {
        push_key(SDL_SCANCODE_HOME, true);
        push_key(SDL_SCANCODE_HOME, false);
    }
    push_key(SDL_SCANCODE_ESCAPE, true);
    push_key(SDL_SCANCODE_HOME, true);
    push_key(SDL_SCANCODE_HOME, false);
    player_->pump_events();
    EXPECT_EQ(session_->frames(), 200u) << "a seek ran";
    EXPECT_EQ(session_->machine().keyboard().data(), keyboard::scan_escape);
    EXPECT_TRUE(said_.empty());
}

// Seeking is ready right after the start: the whole map is the scout's pass without the
// picture (a few hundredths of a second), and a click on the timeline near its end, three
// frames into the run, then shows the finale exactly: the session's whole state is the
// straight run's there.
TEST_F(LivePlayerInProcess, AClickOnTheTimelineRightAfterTheStartGoesExactlyThere) {
    while (timeline_->scout(1000)) {
    }
    ASSERT_FALSE(timeline_->scout_draws_picture());
    play(3);
    // A pointer move shows the bar with the next frame presented.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&motion);
    for (int n = 0; n < 2; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));  // at `max` a frame shows every 10 ms at most
        player_->boundary(*session_->next_frame());
    }
    ASSERT_TRUE(presenter_.bar_shown());
    int spot_x = -1, spot_y = -1;
    for (int y = 0; y < 2000 && spot_x < 0; ++y)
        for (int x = 0; x < 3000; ++x) {
            double share = 0;
            if (presenter_.bar_part_at(x, y, share) == BarPart::timeline && share >= 0.95) {
                spot_x = x;
                spot_y = y;
                break;
            }
        }
    ASSERT_GE(spot_x, 0) << "no timeline in the bar";
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = spot_x;
    click.button.y = spot_y;
    SDL_PushEvent(&click);
    player_->pump_events();
    const std::uint64_t shown = session_->frames() - 1;
    ASSERT_GT(shown, std::uint64_t{timeline_->scene_start(41)->frame}) << "the click went to frame " << shown;
    Session straight(options_);
    straight.start_up();
    while (straight.frames() <= shown) straight.next_frame();
    EXPECT_TRUE(session_->snapshot().same_run_as(straight.snapshot()));
    EXPECT_TRUE(said_.empty());
}

}  // namespace
}  // namespace gloamwick::host
