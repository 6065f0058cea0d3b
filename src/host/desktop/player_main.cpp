// gloamwick: the demo in a window, live. Virtual time follows the host's clock on a thread
// of its own, which delivers the timer interrupt (live_time.h); this thread runs the demo's
// main flow one frame at a time and hands each frame boundary to the live player
// (live_player.h), which shows it, answers the window and paces the next frame. A third
// thread maps the run ahead for seeking. Every sentence the player says goes out here,
// with the program's name.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "hardware/hardware.h"
#include "host/core/command_line.h"
#include "host/core/machine_speed.h"
#include "host/core/moment.h"
#include "host/core/run_time.h"
#include "host/core/seeking.h"
#include "host/core/session.h"
#include "host/core/timeline.h"
#include "host/desktop/hangup_signal.h"
#include "host/desktop/key_map.h"
#include "host/desktop/live_player.h"
#include "host/desktop/live_time.h"
#include "host/desktop/presenter.h"

namespace {

using namespace gloamwick;
using host::MachineSpeed;

constexpr const char* program = "gloamwick";
constexpr int exit_failed = 1;

struct Options {
    MachineSpeed speed;
    int scene = 1;
    std::optional<host::Moment> at;
    std::string at_text;  // as it was typed
    bool no_card = false;
    bool fullscreen = false;
    bool help = false;
    bool version = false;
};

constexpr const char* usage_head =
    "usage: gloamwick [--speed tick|N|max] [--scene N | --at TIME] [--no-card] [--fullscreen]\n"
    "\n"
    "Plays the demo in a window, with its sound. ESC or closing the window ends it.\n"
    "\n"
    "Keys (the player's own; every other key goes to the emulated PC's keyboard):\n";
constexpr const char* usage_options =
    "  ESC        end the demo (closing the window does the same)\n"
    "\n"
    "The pointer: a move or a click shows the control bar (play/pause, the time, the\n"
    "timeline, fullscreen); a click on the picture pauses or resumes, one on the timeline\n"
    "goes to that moment.\n"
    "\n"
    "Options:\n"
    "  --speed S     how many frames the emulated machine draws: tick (default, one per\n"
    "                timer tick, the frames a capture shows), N a second (1 to 10000), or\n"
    "                max (as many as this computer manages)\n"
    "  --scene N     start at scene N (1 to 43): the demo runs up to it at full speed\n"
    "                without showing it, then plays from there\n"
    "  --at TIME     start at that moment of the demo, in the same way: m:ss or seconds\n"
    "                (1:23, 83, 83.5) or a frame (4150f)\n"
    "  --no-card     run on a machine without the sound card: its message, a key, silence\n"
    "  --fullscreen  start in fullscreen\n"
    "  -h, --help    show this and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Without a display, gloamwick-capture writes the demo to a video file instead.\n";

std::string usage_text() { return usage_head + host::player_keys_help() + usage_options; }

std::string parse(int argc, char** argv, Options& options) {
    host::ArgumentReader arguments(argc, argv);
    std::set<std::string> given;
    while (arguments.next()) {
        std::string option = arguments.current();
        if (option == "-h") option = "--help";
        std::string text;
        if (option.rfind("--", 0) == 0 && !given.insert(option).second)
            return option + " is given twice; give each option once";
        if (option == "--speed") {
            const auto speed = arguments.value(text) ? MachineSpeed::parse(text) : std::nullopt;
            if (!speed) return "--speed takes tick, max or a whole number of frames per second from 1 to 10000";
            options.speed = *speed;
        } else if (option == "--scene") {
            const auto scene = arguments.value(text) ? host::parse_whole_number(text, 1, host::scene_count) : std::nullopt;
            if (!scene) return "--scene takes a scene number from 1 to " + std::to_string(host::scene_count);
            options.scene = static_cast<int>(*scene);
        } else if (option == "--at") {
            std::string problem;
            if (!arguments.value(text)) text.clear();
            options.at = host::parse_moment("--at", text, problem);
            options.at_text = text;
            if (!options.at) return problem;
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
    if (given.count("--scene") && given.count("--at")) return "--scene and --at both say where to start; give one of them";
    if (options.at && host::moment_milliseconds(*options.at, options.speed) >= host::run_milliseconds())
        return "--at " + options.at_text + " is past the end of the demo (" + host::minutes_and_seconds(host::run_milliseconds()) + ")";
    return {};
}

void say(const std::string& sentence) { std::fprintf(stderr, "%s: %s\n", program, sentence.c_str()); }

// How the map's thread starts: mapping, unless the player's tests hold it or leave it out
// (GLOAMWICK_TEST_SCOUT=held or none) to reach for certain each way a start at a scene
// waits or runs ahead while a way to end comes.
host::ScoutStart scout_start() {
    const char* asked = std::getenv("GLOAMWICK_TEST_SCOUT");
    const std::string_view start = asked ? asked : "";
    if (start == "held") return host::ScoutStart::held;
    if (start == "none") return host::ScoutStart::not_at_all;
    return host::ScoutStart::mapping;
}

}  // namespace

int main(int argc, char** argv) {
    host::catch_hangup();
    Options options;
    const std::string problem = parse(argc, argv, options);
    if (const auto status =
            host::finish_command_line(program, problem, options.help, options.version, usage_text().c_str()))
        return *status;

    host::Presenter presenter;
    std::string error;
    if (!presenter.open(options.fullscreen, error)) {
        say(error + "; gloamwick-capture --mp4 gloamwick.mp4 makes a video of the demo without one");
        return exit_failed;
    }

    host::SessionOptions session_options;
    if (options.no_card) session_options.machine.card_base.reset();
    session_options.speed = options.speed;
    host::Session session(session_options);
    host::Timeline timeline(session_options);
    const host::Scout scout(timeline, say, scout_start());
    host::LiveTimeSource live_time;
    host::LivePlayer player(session, live_time, presenter, timeline, say);
    auto start_live_time = [&] {
        const bool started = live_time.start(session);
        if (!live_time.notice().empty()) say(live_time.notice());
        if (!started) say("cannot run the machine in real time: " + live_time.error());
        return started;
    };

    // Where the run starts: a scene's first frame, or the frame showing at a moment.
    const std::uint64_t first_frame = options.at ? host::moment_frame(*options.at, options.speed) : 0;
    auto reached = [&](const host::FrameReport& shown) {
        return options.at ? shown.frame >= first_frame : shown.scene >= options.scene;
    };
    std::optional<host::FrameReport> frame;
    if (options.scene > 1 || first_frame > 0) {
        // Unseen and deterministic up to that frame (the missing-card key wait answered
        // at once), exactly the frame the straight run draws there: a seek from frame 0 as
        // soon as the map (without the picture) has reached it, a few hundredths of a
        // second in; frame by frame when the map's thread could not start. Live time then
        // starts from where that run left the machine's time, and the player shows that
        // frame and plays on.
        // A way to end that comes meanwhile is looked at: ESC goes into the keyboard, and
        // the demo's own shutdown runs on unseen, as it would after ESC.
        session.start_up();
        frame = session.run_frame();
        bool quit = false;
        auto end_asked = [&] {
            if (quit || !host::quit_while_running_ahead()) return quit;
            quit = true;
            session.keys().send(keyboard::scan_escape);
            return true;
        };
        while (frame && scout.running() && !end_asked()) {
            if (const auto target = host::start_frame(timeline, options.scene, first_frame)) {
                frame = host::seek(session, *frame, timeline, *target);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::uint64_t count = 1; frame && (quit || !reached(*frame)); ++count) {
            if (count % 4 == 0) end_asked();
            frame = session.next_frame();
        }
        if (!frame) return session.exit_status();
        if (!start_live_time()) return exit_failed;
    } else {
        session.set_key_wait([&player] { return player.wait_for_key(); });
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
    return player.time_runs() ? session.exit_status() : exit_failed;
}
