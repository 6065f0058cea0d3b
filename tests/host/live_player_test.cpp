// The live player's answers to the window, in this process on SDL's dummy video driver
// (no display needed): events are pushed into SDL's queue as a window system would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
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

}  // namespace
}  // namespace gloamwick::host
