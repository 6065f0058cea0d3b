// gloamwick: the demo in a window, live. Virtual time follows the host's clock on a thread
// of its own, which delivers the timer interrupt; this thread runs the demo's main flow one
// frame at a time, shows the screen at each frame boundary and paces the next frame by the
// machine speed. Host keys reach the emulated keyboard, except the player's own: pause,
// step, seek, the overlay and fullscreen; closing the window is ESC.
//
// Seeking: a third thread maps the whole run ahead on a timeline (a scouting session of its
// own, a snapshot every 100 frames); a seek holds live time, restores the nearest snapshot
// into the watched session, runs on to the frame unseen and silent, and lets time run on
// from there, the sound with it from the card's state at the frame shown.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <thread>

#include "host/core/command_line.h"
#include "host/core/key_relay.h"
#include "host/core/machine_speed.h"
#include "host/core/seeking.h"
#include "host/core/session.h"
#include "host/core/timeline.h"
#include "host/desktop/key_map.h"
#include "host/desktop/live_time.h"
#include "host/desktop/overlay.h"
#include "host/desktop/presenter.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace {

using namespace gloamwick;
using host::MachineSpeed;

constexpr const char* program = "gloamwick";
constexpr int exit_failed = 1;

struct Options {
    MachineSpeed speed;
    int scene = 1;
    bool no_card = false;
    bool fullscreen = false;
    bool help = false;
    bool version = false;
};

constexpr const char* usage_head =
    "usage: gloamwick [--speed tick|N|max] [--scene N] [--no-card] [--fullscreen]\n"
    "\n"
    "Plays the demo in a window, with its sound. ESC or closing the window ends it.\n"
    "\n"
    "Keys (the player's own; every other key goes to the emulated PC's keyboard):\n";
constexpr const char* usage_options =
    "  ESC        end the demo (closing the window does the same)\n"
    "\n"
    "Options:\n"
    "  --speed S     how many frames the emulated machine draws: tick (default, one per\n"
    "                timer tick, the frames a capture shows), N a second (1 to 10000), or\n"
    "                max (as many as this computer manages)\n"
    "  --scene N     start at scene N (1 to 43): the demo runs up to it at full speed\n"
    "                without showing it, then plays from there\n"
    "  --no-card     run on a machine without the sound card: its message, a key, silence\n"
    "  --fullscreen  start in fullscreen\n"
    "  --help        show this and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Without a display, gloamwick-capture writes the demo to a video file instead.\n";

std::string usage_text() { return usage_head + host::player_keys_help() + usage_options; }

std::string parse(int argc, char** argv, Options& options) {
    host::ArgumentReader arguments(argc, argv);
    while (arguments.next()) {
        const std::string option = arguments.current();
        std::string text;
        if (option == "--speed") {
            const auto speed = arguments.value(text) ? MachineSpeed::parse(text) : std::nullopt;
            if (!speed) return "--speed takes tick, max or a whole number of frames per second from 1 to 10000";
            options.speed = *speed;
        } else if (option == "--scene") {
            const auto scene = arguments.value(text) ? host::parse_whole_number(text, 1, host::scene_count) : std::nullopt;
            if (!scene) return "--scene takes a scene number from 1 to " + std::to_string(host::scene_count);
            options.scene = static_cast<int>(*scene);
        } else if (option == "--no-card") {
            options.no_card = true;
        } else if (option == "--fullscreen") {
            options.fullscreen = true;
        } else if (option == "--help") {
            options.help = true;
        } else if (option == "--version") {
            options.version = true;
        } else {
            return "unknown option '" + option + "' (gloamwick --help lists them)";
        }
    }
    return {};
}

// SIGHUP (the terminal went away) ends the demo as closing the window does. SDL turns
// SIGINT and SIGTERM into a quit event itself; a signal ignored when the player starts
// (nohup) stays ignored.
volatile std::sig_atomic_t hangup_requested = 0;

void note_hangup(int) { hangup_requested = 1; }

void catch_hangup() {
    struct sigaction inherited {};
    if (sigaction(SIGHUP, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = note_hangup;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

// While the run goes ahead unseen to the first scene (--scene N): only the ways to end
// are looked at (closing the window, Ctrl+C, SIGTERM, SIGHUP, ESC); true when one came.
bool quit_while_running_ahead() {
    if (hangup_requested) return true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) return true;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) return true;
        if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) return true;
    }
    return false;
}

// The host side of a live run: window events in, the screen out, the pacing of frames,
// and the player's own keys: pause, step, seek, the overlay.
class LivePlayer {
public:
    LivePlayer(host::Session& session, host::LiveTimeSource& live_time, host::Presenter& presenter,
               const host::Timeline& timeline)
        : session_(session), pc_(session.machine()), live_time_(live_time), presenter_(presenter),
          timeline_(timeline), speed_(session.speed()) {}

    // Keys go to the keyboard as make and break codes, except the player's own; closing
    // the window puts ESC in the keyboard port, which ends the demo as ESC does.
    void pump_events() {
        keys_.release_due(pc_);
        if (hangup_requested) request_quit();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
            case SDL_QUIT:
                request_quit();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) request_quit();
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED)
                    presenter_.present_again();
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: key(event.key);
                break;
            default:
                break;
            }
        }
    }

    // The BIOS key read of a live run: the screen stays up and the window alive until a
    // key is pressed (or the window is closed, which answers ESC).
    std::uint16_t wait_for_key() {
        for (;;) {
            present();
            pump_events();
            std::uint16_t key = 0;
            if (pc_.keyboard().take_key(key)) return key;
            SDL_WaitEventTimeout(nullptr, 50);
        }
    }

    // The frame boundary: show the frame, answer the window (a pause waits here), then
    // wait until the session says the next frame is due.
    void boundary(const host::FrameReport& frame) {
        using clock = std::chrono::steady_clock;
        shown_ = frame;
        watching_ = true;
        const auto now = clock::now();
        if (speed_.kind != MachineSpeed::Kind::max || now - last_present_ >= std::chrono::milliseconds(10)) {
            present();
            last_present_ = now;
        }
        pump_events();
        while (paused_) {
            SDL_WaitEventTimeout(nullptr, 100);
            pump_events();
            if (paused_ && overlay_) present_again();  // the overlay's pause clock moves on
        }
        for (;;) {
            const host::LivePace pace = session_.live_pace(host_microseconds());
            if (pace.wait == host::LivePace::Wait::none) return;
            if (pace.wait == host::LivePace::Wait::irq0) {
                live_time_.wait_for_irq0_beyond(pace.irq0_beyond);
                continue;
            }
            const auto due = origin_ + std::chrono::microseconds(pace.host_microseconds);
            std::this_thread::sleep_for(std::min<clock::duration>(due - clock::now(), std::chrono::milliseconds(10)));
            pump_events();
            if (paused_) return boundary(shown_);  // paused while waiting for the frame time
        }
    }

    // False when time could not run on after a pause or a seek (said on stderr).
    bool time_runs() const { return time_runs_; }

private:
    void present() {
        const host::Screen screen = session_.screen();
        set_overlay(true);
        presenter_.present(screen.video_memory, screen.dac);
    }

    void present_again() {
        set_overlay(false);
        presenter_.present_again();
    }

    // The overlay's lines for the frame shown, or none when it is hidden.
    void set_overlay(bool new_frame) {
        using clock = std::chrono::steady_clock;
        const auto now = clock::now();
        if (new_frame) shown_at_.push_back(now);
        while (!shown_at_.empty() && now - shown_at_.front() > std::chrono::seconds(1)) shown_at_.pop_front();
        if (!overlay_ || !watching_) {
            presenter_.set_overlay({});
            return;
        }
        host::OverlayReport report;
        report.scene = shown_.scene;
        report.ticks = shown_.ticks;
        report.frame = host::timeline_frame(shown_, speed_);  // as a capture numbers it
        // While paused, the rate the frames came at before.
        report.frames_per_second = paused_ ? paused_rate_ : double(shown_at_.size());
        pc_.cli();  // the music and the card stand still while they are read
        const host::SessionStatus status = session_.status();
        pc_.sti();
        if (status.card) {
            report.song = host::SongPosition{status.song_order, status.song_pattern, status.song_row};
            report.mixed_voices = int(status.card_voices);
            report.sounding_voices = status.card_voices_running;
        }
        if (paused_) report.paused_seconds = std::chrono::duration<double>(now - paused_at_).count();
        presenter_.set_overlay(host::overlay_lines(report));
    }

    void request_quit() {
        if (quit_requested_) return;
        quit_requested_ = true;
        pc_.keyboard().key_event(pc::scan_escape);
        if (paused_) resume();  // ESC ends the demo at once, paused or not
    }

    void key(const SDL_KeyboardEvent& event) {
        const bool down = event.type == SDL_KEYDOWN;
        const SDL_Scancode code = event.keysym.scancode;
        // Until the first frame (the missing-card key wait) only fullscreen is the
        // player's: any key answers "Press a key!", Space too.
        const auto control = host::player_control(code, event.keysym.mod);
        if (control && (watching_ || *control == host::PlayerControl::fullscreen)) {
            if (down) act(*control, event.repeat != 0);
            return;
        }
        const auto make = host::pc_make_code(code);
        if (!make) return;
        if (down) {
            keys_.press(pc_, *make);
            if (*make == pc::scan_escape && paused_) resume();
        } else {
            keys_.release(pc_, *make);
        }
    }

    void act(host::PlayerControl control, bool repeat) {
        using host::PlayerControl;
        using host::SeekKind;
        switch (control) {
        case PlayerControl::fullscreen:
            if (!repeat) presenter_.toggle_fullscreen();
            return;
        case PlayerControl::overlay:
            if (!repeat) {
                overlay_ = !overlay_;
                present_again();
            }
            return;
        default:
            break;
        }
        if (quit_requested_) return;
        switch (control) {
        case PlayerControl::pause:
            if (repeat) return;
            if (paused_) {
                resume();
            } else {
                pause();
            }
            return;
        case PlayerControl::step_forward:
            if (paused_) go(SeekKind::step_forward);
            return;
        case PlayerControl::step_back:
            if (paused_) go(SeekKind::step_back);
            return;
        case PlayerControl::next_scene:
            if (!repeat) go(SeekKind::next_scene);
            return;
        case PlayerControl::previous_scene:
            if (!repeat) go(SeekKind::previous_scene);
            return;
        case PlayerControl::forward_10s: go(SeekKind::forward_10s); return;
        case PlayerControl::back_10s: go(SeekKind::back_10s); return;
        case PlayerControl::from_start:
            if (!repeat) go(SeekKind::from_start);
            return;
        default:
            return;
        }
    }

    // The picture and the sound stop together; the run is then brought to the frame shown
    // exactly as the straight run has it (a live run can differ where the host fell behind),
    // so that steps from it and the sound after it are those of the straight run.
    void pause() {
        live_time_.hold();
        paused_ = true;
        paused_at_ = std::chrono::steady_clock::now();
        paused_rate_ = double(shown_at_.size());
        // In the first seconds the timeline may not have reached the frame yet: the run
        // stands as it is then, rather than running far from an early snapshot.
        const std::uint64_t frame = timeline_shown().frame;
        if (timeline_.frames_mapped() > frame) seek_to(frame);
    }

    void resume() {
        paused_ = false;
        if (!live_time_.resume()) {
            std::fprintf(stderr, "%s: cannot run the machine in real time: %s\n", program, live_time_.error().c_str());
            time_runs_ = false;
        }
        present_again();
    }

    void go(host::SeekKind kind) {
        const auto target = host::seek_target(kind, timeline_shown(), timeline_, speed_);
        if (!target) return;
        const bool playing = !paused_;
        if (playing) live_time_.hold();
        seek_to(*target);
        if (playing && !live_time_.resume()) {
            std::fprintf(stderr, "%s: cannot run the machine in real time: %s\n", program, live_time_.error().c_str());
            time_runs_ = false;
        }
    }

    // Live time is held here. Frames the timeline has not mapped yet are reached by
    // running on from the frame shown.
    void seek_to(std::uint64_t target) {
        const auto report = host::seek(session_, timeline_shown(), timeline_, target);
        if (!report) return;
        shown_ = *report;
        present();
    }

    // The frame shown as the timeline numbers frames.
    host::FrameReport timeline_shown() const {
        host::FrameReport frame = shown_;
        frame.frame = host::timeline_frame(shown_, speed_);
        return frame;
    }

    // The host's monotonic clock as the session's live pacing reads it.
    std::uint64_t host_microseconds() const {
        const auto since = std::chrono::steady_clock::now() - origin_;
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    }

    host::Session& session_;
    pc::Pc& pc_;
    host::LiveTimeSource& live_time_;
    host::Presenter& presenter_;
    const host::Timeline& timeline_;
    MachineSpeed speed_;
    bool quit_requested_ = false;
    bool time_runs_ = true;
    bool watching_ = false;  // a frame has been shown: the player's keys act from now on
    host::FrameReport shown_;
    bool paused_ = false;
    std::chrono::steady_clock::time_point paused_at_;
    double paused_rate_ = 0;
    bool overlay_ = false;
    std::deque<std::chrono::steady_clock::time_point> shown_at_;  // frames shown in the last second
    host::KeyRelay keys_;
    const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_present_;
};

// The timeline's scout, on a thread of its own from the start of the run: the whole run is
// mapped in a few seconds, a few frames at a time so that it stops soon when asked.
class Scout {
public:
    explicit Scout(host::Timeline& timeline) : timeline_(timeline) {
        try {
            thread_ = std::thread([this] {
                while (!stop_.load() && timeline_.scout(25)) {
                }
            });
        } catch (const std::system_error& failure) {
            std::fprintf(stderr, "%s: cannot map the run for seeking (%s); seeking runs on from the frame shown\n",
                         program, failure.what());
        }
    }
    ~Scout() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    Scout(const Scout&) = delete;
    Scout& operator=(const Scout&) = delete;

private:
    host::Timeline& timeline_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    catch_hangup();
    Options options;
    const std::string problem = parse(argc, argv, options);
    if (const auto status =
            host::finish_command_line(program, problem, options.help, options.version, usage_text().c_str()))
        return *status;

    host::Presenter presenter;
    std::string error;
    if (!presenter.open(options.fullscreen, error)) {
        std::fprintf(stderr, "%s: %s; gloamwick-capture --mp4 gloamwick.mp4 makes a video of the demo without one\n",
                     program, error.c_str());
        return exit_failed;
    }

    host::SessionOptions session_options;
    if (options.no_card) session_options.machine.card_base.reset();
    session_options.speed = options.speed;
    host::Session session(session_options);
    pc::Pc& pc = session.machine();
    host::Timeline timeline(session_options);
    const Scout scout(timeline);
    host::LiveTimeSource live_time;
    LivePlayer player(session, live_time, presenter, timeline);
    auto start_live_time = [&] {
        if (live_time.start(pc)) return true;
        std::fprintf(stderr, "%s: cannot run the machine in real time: %s\n", program, live_time.error().c_str());
        return false;
    };

    std::optional<host::FrameReport> frame;
    if (options.scene > 1) {
        // Unseen and deterministic up to the scene's first frame (the missing-card key
        // wait answered at once); live time then starts from where that run left the
        // machine's time, and the player shows that frame and plays on.
        // A way to end that comes meanwhile is looked at every few frames: ESC goes into
        // the keyboard, and the demo's own shutdown runs on unseen, as it would after ESC.
        session.start_up();
        bool quit = false;
        for (std::uint64_t count = 0;; ++count) {
            frame = session.next_frame();
            if (!frame || (!quit && frame->scene >= options.scene)) break;
            if (!quit && count % 4 == 0 && quit_while_running_ahead()) {
                quit = true;
                pc.keyboard().key_event(pc::scan_escape);
            }
        }
        if (!frame) return pc.return_code();
        if (!start_live_time()) return exit_failed;
    } else {
        pc.set_key_wait([&player] { return player.wait_for_key(); });
        if (!start_live_time()) return exit_failed;
        session.start_up();
    }

    for (;;) {
        if (!frame) frame = session.run_frame();
        if (!frame) break;  // the script has ended and shutdown has run
        player.boundary(*frame);
        if (!player.time_runs()) break;
        frame.reset();
    }
    live_time.stop();
    return player.time_runs() ? pc.return_code() : exit_failed;
}
