// gloamwick's command line and its refusal to start without a display: no window needed.
#include <gtest/gtest.h>

#include <algorithm>

#include "child_process.h"
#include "test_files.h"

namespace gloamwick {
namespace {

// Runs the built player as a child process and checks what a shell user would see: exit status,
// standard output and the exact text on standard error. The tests reach it through one helper that
// puts the program's path before the arguments. Refusals come in two kinds, status 2 for a command
// line that cannot be accepted and status 1 for a valid one that finds no display.
const std::string player = GLOAMWICK_PLAYER_PROGRAM;

// Both vectors are taken by value because the path is inserted into the first and both are then
// moved into the child call.
test::ChildResult run_player(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    arguments.insert(arguments.begin(), player);
    return test::run_child(std::move(arguments), std::move(environment), 60);
}

TEST(PlayerCommandLine, BadOptionsGetOneSentenceAndStatus2) {
    struct Case {
        std::vector<std::string> arguments;
        const char* said;
    };
    // The end itself is already refused: 13729 frames of 20 ms are 274.58 s, the run's whole
    // length, and the same moment in seconds is refused at another speed too. In the last row the
    // newline typed before x comes back as the four characters \x0A, so the message keeps to one
    // line.
    const Case cases[] = {
        {{"--frobnicate"}, "gloamwick: unknown option '--frobnicate' (gloamwick --help lists them)\n"},
        {{"--speed"}, "gloamwick: --speed takes tick, max or a whole number of frames per second from 1 to 10000\n"},
        {{"--speed", "0"}, "gloamwick: --speed takes tick, max or a whole number of frames per second from 1 to 10000\n"},
        {{"--scene", "44"}, "gloamwick: --scene takes a scene number from 1 to 43\n"},
        {{"--scene", "0"}, "gloamwick: --scene takes a scene number from 1 to 43\n"},
        {{"--no-card", "extra"}, "gloamwick: unknown option 'extra' (gloamwick --help lists them)\n"},
        // An option given twice is refused, as the capture refuses it, whatever its values.
        {{"--scene", "5", "--scene", "6"}, "gloamwick: --scene is given twice; give each option once\n"},
        {{"--scene", "5", "--scene", "5"}, "gloamwick: --scene is given twice; give each option once\n"},
        {{"--no-card", "--speed", "50", "--no-card"}, "gloamwick: --no-card is given twice; give each option once\n"},
        {{"--fullscreen", "--fullscreen"}, "gloamwick: --fullscreen is given twice; give each option once\n"},
        // --at: a moment as the capture's --from and --to read it, within the run.
        {{"--at", "1:99"},
         "gloamwick: --at takes a moment as m:ss or seconds (such as 1:23, 83 or 83.5) or a frame as 4150f; '1:99' has "
         "more than 59 seconds after the colon\n"},
        {{"--at"},
         "gloamwick: --at takes a moment as m:ss or seconds (such as 1:23, 83 or 83.5) or a frame as 4150f; nothing was "
         "given\n"},
        {{"--at", "5:00"}, "gloamwick: --at 5:00 is past the end of the demo (4:34)\n"},
        {{"--at", "13729f"}, "gloamwick: --at 13729f is past the end of the demo (4:34)\n"},
        {{"--speed", "100", "--at", "274.58"}, "gloamwick: --at 274.58 is past the end of the demo (4:34)\n"},
        {{"--at", "1:23", "--scene", "3"}, "gloamwick: --scene and --at both say where to start; give one of them\n"},
        // What was typed is quoted with its control characters as text, in one line.
        {{"--\x1B[2J\nx"}, "gloamwick: unknown option '--\\x1B[2J\\x0Ax' (gloamwick --help lists them)\n"},
    };
    for (const Case& c : cases) {
        const test::ChildResult result = run_player(c.arguments);
        EXPECT_EQ(result.exit_status, 2);
        // Comparing the whole text, final newline included, also fails on any additional output.
        EXPECT_EQ(result.err, c.said);
    }
}

TEST(PlayerCommandLine, HelpAndVersion) {
    const test::ChildResult help = run_player({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    const test::ChildResult short_help = run_player({"-h"});
    EXPECT_EQ(short_help.exit_status, 0);
    EXPECT_EQ(short_help.out, help.out) << "-h is --help";
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos);
    // Looks for names alone, so the help's wording and layout can change without touching this
    // test.
    for (const char* option : {"--speed", "--scene", "--no-card", "F11", "Alt+Enter", "gloamwick-capture", "Space",
                               "PgDn", "PgUp", "Home", "Left", "Right", "Tab", "ESC"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const test::ChildResult version = run_player({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    // The prefix is checked and the version after it left open, so a new release does not break
    // the test.
    EXPECT_EQ(version.out.rfind("gloamwick ", 0), 0u);
}

TEST(PlayerCommandLine, WithoutADisplayItSaysSoAndNamesTheCaptureTool) {
    test::TemporaryDirectory runtime;  // where a Wayland client would look for a server
    struct Case {
        const char* why;
        std::vector<std::string> environment;
    };
    // One row names no display at all, the other a display number with no server behind it, so
    // both a missing setting and a failed connection must end in the same message. The temporary
    // directory is declared before the table and outlives the runs that use its path.
    const Case cases[] = {
        {"no desktop session at all", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}},
        {"an X display that is not there",
         {"DISPLAY=:4711", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR=" + runtime.path()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const test::ChildResult result = run_player({"--no-card"}, c.environment);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err.rfind("gloamwick: no display is available", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("gloamwick-capture --mp4"), std::string::npos) << result.err;
        // Exactly one newline means one line in total, so a library's own complaint printed beside
        // the player's sentence would fail here.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

}  // namespace
}  // namespace gloamwick
