// gloamwick: the demo in a window, live. Virtual time follows the host's clock on a thread
// of its own, which delivers the timer interrupt; this thread runs the demo's main flow one
// frame at a time, shows the screen at each frame boundary and paces the next frame by the
// machine speed. Host keys reach the emulated keyboard; closing the window is ESC.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "host/core/command_line.h"
#include "host/core/machine_speed.h"
#include "host/core/session.h"
#include "host/desktop/key_map.h"
#include "host/desktop/live_time.h"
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

constexpr const char* usage_text =
    "usage: gloamwick [--speed tick|N|max] [--scene N] [--no-card] [--fullscreen]\n"
    "\n"
    "Plays the demo in a window, with its sound. ESC or closing the window ends it;\n"
    "F11 or Alt+Enter switches between window and fullscreen.\n"
    "\n"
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

// The host side of a live run: window events in, the screen out, and the pacing of frames.
class LivePlayer {
public:
    LivePlayer(host::Session& session, host::LiveTimeSource& live_time, host::Presenter& presenter)
        : session_(session), pc_(session.machine()), live_time_(live_time), presenter_(presenter),
          speed_(session.speed()) {}

    // Keys go to the keyboard as make and break codes; F11 and Alt+Enter switch fullscreen;
    // closing the window puts ESC in the keyboard port, which ends the demo as ESC does.
    void pump_events() {
        release_keys_held_back();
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

    void present() {
        const host::Screen screen = session_.screen();
        presenter_.present(screen.video_memory, screen.dac);
    }

    // The frame boundary: show the frame, then wait until the session says the next one
    // is due. Window events are answered while waiting for a frame time; a tick is short.
    void boundary() {
        using clock = std::chrono::steady_clock;
        const auto now = clock::now();
        if (speed_.kind != MachineSpeed::Kind::max || now - last_present_ >= std::chrono::milliseconds(10)) {
            present();
            last_present_ = now;
        }
        pump_events();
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
        }
    }

private:
    void request_quit() {
        if (quit_requested_) return;
        quit_requested_ = true;
        pc_.keyboard().key_event(pc::scan_escape);
    }

    void key(const SDL_KeyboardEvent& event) {
        const bool down = event.type == SDL_KEYDOWN;
        const SDL_Scancode code = event.keysym.scancode;
        const bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
        if (code == SDL_SCANCODE_F11 || (enter && (event.keysym.mod & KMOD_ALT))) {
            if (down && !event.repeat) presenter_.toggle_fullscreen();
            return;
        }
        const auto make = host::pc_make_code(code);
        if (!make) return;
        if (down) {
            pc_.keyboard().key_event(*make);
            made_at_irq0_[*make] = pc_.irq0_total();
            release_held_[*make] = false;
        } else if (pc_.irq0_total() > made_at_irq0_[*make]) {
            pc_.keyboard().key_event(static_cast<std::uint8_t>(*make | pc::scan_release));
        } else {
            release_held_[*make] = true;
        }
    }

    // The timer interrupt looks at the keyboard port once a tick: a key tapped faster than
    // that would never be seen down. Its break code waits until a tick has passed since
    // its make code, as a finger on a real keyboard stays down that long.
    void release_keys_held_back() {
        for (std::size_t make = 0; make < release_held_.size(); ++make) {
            if (!release_held_[make] || pc_.irq0_total() <= made_at_irq0_[make]) continue;
            release_held_[make] = false;
            pc_.keyboard().key_event(static_cast<std::uint8_t>(make | pc::scan_release));
        }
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
    MachineSpeed speed_;
    bool quit_requested_ = false;
    std::array<std::uint64_t, 128> made_at_irq0_{};  // by make code: IRQ0s delivered when it went down
    std::array<bool, 128> release_held_{};
    const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_present_;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::string problem = parse(argc, argv, options);
    if (const auto status = host::finish_command_line(program, problem, options.help, options.version, usage_text))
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
    host::LiveTimeSource live_time;
    LivePlayer player(session, live_time, presenter);
    auto start_live_time = [&] {
        if (live_time.start(pc)) return true;
        std::fprintf(stderr, "%s: cannot run the machine in real time: %s\n", program, live_time.error().c_str());
        return false;
    };

    bool frame_drawn = false;
    if (options.scene > 1) {
        // Unseen and deterministic up to the scene's first frame (the missing-card key
        // wait answered at once); live time then starts from where that run left the
        // machine's time, and the player shows that frame and plays on.
        session.start_up();
        if (!session.run_to_scene(options.scene)) return pc.return_code();
        frame_drawn = true;
        if (!start_live_time()) return exit_failed;
    } else {
        pc.set_key_wait([&player] { return player.wait_for_key(); });
        if (!start_live_time()) return exit_failed;
        session.start_up();
    }

    for (;;) {
        if (!frame_drawn && !session.run_frame()) break;  // the script has ended and shutdown has run
        frame_drawn = false;
        player.boundary();
    }
    live_time.stop();
    return pc.return_code();
}
