// The host side of a live run in the window: window events in, the screen out, the pacing
// of frames, and the player's own keys: pause, step, seek, the overlay, the help and
// fullscreen. Host keys reach the emulated keyboard except the player's own; closing the
// window is ESC.
//
// The pointer: a move or a click brings up the control bar (control_bar.h), which goes
// again after a few seconds of play without one and stays while paused. A click on the
// picture pauses or resumes; on the bar, its button does, the timeline seeks to the moment
// under the pointer, and the last button switches fullscreen.
//
// Seeking: the timeline maps the whole run ahead without the picture (its scout on a thread
// of its own, done a few hundredths of a second after the start); a seek holds live time,
// restores the map's snapshot from before the frame the picture is drawn afresh from, runs
// on to the frame unseen and silent with the picture, and lets time run on from there, the
// sound with it from the card's state at the frame shown.
//
// What goes wrong while it plays is handed to `say` as one sentence, for the program to
// print with its name.
#pragma once
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>

#include "host/core/machine_speed.h"
#include "host/core/seeking.h"
#include "host/core/session.h"
#include "host/core/study_views.h"
#include "host/core/timeline.h"
#include "host/desktop/key_map.h"
#include "host/desktop/live_time.h"
#include "host/desktop/presenter.h"

namespace gloamwick::host {

using Say = std::function<void(const std::string& sentence)>;

class LivePlayer {
public:
    LivePlayer(Session& session, LiveTimeSource& live_time, Presenter& presenter, const Timeline& timeline, Say say);

    // Keys go to the keyboard as make and break codes, except the player's own; closing
    // the window (or a hangup) puts ESC in the keyboard port, which ends the demo as ESC does.
    void pump_events();

    // The BIOS key read of a live run: the screen stays up and the window alive until a
    // key is pressed (or the window is closed, which answers ESC).
    std::uint16_t wait_for_key();

    // The frame boundary: show the frame, answer the window (a pause waits here), then
    // wait until the session says the next frame is due.
    void boundary(const FrameReport& frame);

    // False when time could not run on after a pause or a seek (said through `say`).
    bool time_runs() const { return time_runs_; }

private:
    void present();
    void present_again();
    void set_overlay(bool new_frame);
    // The study views open, drawn for the frame shown and handed to the presenter.
    void set_study();
    void toggle_study(bool StudySet::*view);
    void request_quit();
    void key(const SDL_KeyboardEvent& event);
    void act(PlayerControl control, bool repeat);
    void click(int window_x, int window_y);
    void pointer_moved();
    // The bar as it should stand now, handed to the presenter; true when it changed.
    bool update_bar();
    void toggle_pause();
    void pause();
    void resume();
    void go(SeekKind kind);
    void go_to(std::uint64_t target);
    void seek_to(std::uint64_t target);
    FrameReport timeline_shown() const;
    std::uint64_t host_microseconds() const;
    void say_presenter_notice();
    bool end_is_queued() const;

    Session& session_;
    LiveTimeSource& live_time_;
    Presenter& presenter_;
    const Timeline& timeline_;
    Say say_;
    MachineSpeed speed_;
    bool quit_requested_ = false;
    bool time_runs_ = true;
    bool watching_ = false;  // a frame has been shown: the player's keys act from now on
    FrameReport shown_;
    bool paused_ = false;
    std::chrono::steady_clock::time_point paused_at_;
    double paused_rate_ = 0;
    bool overlay_ = false;
    bool help_ = false;
    StudySet study_;
    RgbaImage study_panel_;
    std::chrono::steady_clock::time_point bar_until_;  // the bar shows until then (longer while paused)
    std::deque<std::chrono::steady_clock::time_point> shown_at_;  // frames shown in the last second
    const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_present_;
};

// While the run goes ahead unseen to the first scene asked for: only the ways to end are
// looked at (closing the window, Ctrl+C, SIGTERM, SIGHUP, ESC); true when one came.
bool quit_while_running_ahead();

// How the scout starts: mapping (the player's way); or, for the player's tests, held (its
// thread starts but maps nothing until it is stopped, so that a start at a scene waits for
// the map for as long as the player runs) or not at all (as when its thread cannot start,
// so that a start at a scene runs ahead frame by frame).
enum class ScoutStart { mapping, held, not_at_all };

// The timeline's scout, on a thread of its own from the start of the run: the whole run is
// mapped in a few hundredths of a second at `tick` (longer at N frames a second, where the
// run has more frames), a few frames at a time so that it stops soon when asked.
class Scout {
public:
    Scout(Timeline& timeline, const Say& say, ScoutStart start = ScoutStart::mapping);
    ~Scout();
    Scout(const Scout&) = delete;
    Scout& operator=(const Scout&) = delete;

    // False when its thread could not be started: the timeline then stays as it is.
    bool running() const { return thread_.joinable(); }

private:
    Timeline& timeline_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace gloamwick::host
