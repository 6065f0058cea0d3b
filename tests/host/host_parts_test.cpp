// The hosts' parts that need no display or encoder: where the picture goes in a window,
// the key codes, command-line values, outputs that appear only when complete, the
// arguments ffmpeg is started with, the progress line.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>
#include <unistd.h>

#include "host/core/command_line.h"
#include "host/core/frame_hash.h"
#include "host/core/frame_image.h"
#include "host/desktop/key_map.h"
#include "host/desktop/overlay.h"
#include "host/capture/mp4_encoder.h"
#include "host/capture/output_file.h"
#include "host/desktop/presenter.h"
#include "host/capture/progress_bar.h"
#include "test_files.h"

namespace gloamwick::host {
namespace {

// Widths are rounded to the nearest column: 1000 rows need 1333.3 and get 1333, 200 rows need
// 266.7 and get 267. An odd remainder puts the extra column on the right, as with 1920 - 1333 =
// 587, where x is 293. Below 200 rows or 267 columns no whole factor fits, and the plain 4:3 fit
// is used: 150 rows give 200 columns.
TEST(PictureRect, KeepsFourToThreeWithWholeRowsPerScreenRowAndCentres) {
    struct Case {
        int window_width, window_height;
        PictureRect expected;
        const char* why;
    };
    const Case cases[] = {
        {1600, 1200, {0, 0, 1600, 1200}, "6 rows and 5 columns each: exact"},
        {800, 600, {0, 0, 800, 600}, "3 rows each, 800 = 600 x 4/3"},
        {1024, 768, {112, 84, 800, 600}, "768 rows hold 3 x 200, not 4 x 200 (that is 1067 wide)"},
        {1920, 1080, {293, 40, 1333, 1000}, "16:9: bars left and right, 5 rows each"},
        {1280, 1080, {106, 140, 1067, 800}, ""},
        {1000, 2000, {100, 700, 800, 600}, "tall window: the width allows 3 rows each (4 need 1067)"},
        {320, 200, {26, 0, 267, 200}, "the smallest: 1 row each, 267 wide"},
        {200, 150, {0, 0, 200, 150}, "too small for whole rows: the largest 4:3 that fits"},
        {300, 150, {50, 0, 200, 150}, ""},
    };
    for (const Case& c : cases) {
        // The trace names the window in a failure message, since the checks of all the cases share
        // one line.
        SCOPED_TRACE(testing::Message() << c.window_width << "x" << c.window_height << " " << c.why);
        const PictureRect rect = picture_rect(c.window_width, c.window_height);
        EXPECT_EQ(rect, c.expected) << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    }
}

// An empty result means that the key sends nothing to the emulated keyboard. F11 must give one,
// because the player uses that key itself.
TEST(KeyMap, SendsScanCodeSet1) {
    struct Case {
        SDL_Scancode key;
        int make;  // -1: no code
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_L, 0x26},
        {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_F1, 0x3B},
        {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_KP_ENTER, 0x1C},
        {SDL_SCANCODE_F11, -1},  // the player's own fullscreen key
        {SDL_SCANCODE_UNKNOWN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        const auto make = pc_make_code(c.key);
        if (c.make < 0) {
            EXPECT_FALSE(make);
        } else {
            ASSERT_TRUE(make);
            EXPECT_EQ(*make, c.make);
        }
    }
    // Every letter has a code of its own.
    std::vector<int> letters;
    for (int key = SDL_SCANCODE_A; key <= SDL_SCANCODE_Z; ++key) letters.push_back(*pc_make_code(SDL_Scancode(key)));
    std::sort(letters.begin(), letters.end());
    // Only letters are compared with each other, as other keys may share a code: both Enter keys
    // give 0x1C.
    EXPECT_EQ(std::unique(letters.begin(), letters.end()), letters.end());
}

// Each row gives a key with its modifier bits and who gets it. Left and right Alt are separate
// bits in SDL, so both are tried with Enter. ESC must stay without a control, or the demo could
// not be ended from the keyboard as the table says.
TEST(KeyMap, ThePlayerKeepsItsKeysAndPassesTheRest) {
    struct Case {
        SDL_Scancode key;
        std::uint16_t mod;
        std::optional<PlayerControl> control;  // nothing: the key goes to the emulated keyboard
        const char* why;
    };
    const Case cases[] = {
        {SDL_SCANCODE_SPACE, 0, PlayerControl::pause, ""},
        {SDL_SCANCODE_PERIOD, 0, PlayerControl::step_forward, ""},
        {SDL_SCANCODE_COMMA, 0, PlayerControl::step_back, ""},
        {SDL_SCANCODE_RIGHT, 0, PlayerControl::next_scene, ""},
        {SDL_SCANCODE_LEFT, 0, PlayerControl::previous_scene, ""},
        {SDL_SCANCODE_PAGEDOWN, 0, PlayerControl::forward_10s, ""},
        {SDL_SCANCODE_PAGEUP, 0, PlayerControl::back_10s, ""},
        {SDL_SCANCODE_HOME, 0, PlayerControl::from_start, ""},
        {SDL_SCANCODE_TAB, 0, PlayerControl::overlay, ""},
        {SDL_SCANCODE_F11, 0, PlayerControl::fullscreen, ""},
        {SDL_SCANCODE_RETURN, KMOD_LALT, PlayerControl::fullscreen, "Alt+Enter"},
        {SDL_SCANCODE_KP_ENTER, KMOD_RALT, PlayerControl::fullscreen, "Alt+Enter on the keypad"},
        {SDL_SCANCODE_RETURN, 0, std::nullopt, "Enter alone is the machine's"},
        {SDL_SCANCODE_SPACE, KMOD_LSHIFT, PlayerControl::pause, "modifiers do not matter"},
        {SDL_SCANCODE_ESCAPE, 0, std::nullopt, "ESC always reaches the machine and ends the demo"},
        {SDL_SCANCODE_A, 0, std::nullopt, ""},
        {SDL_SCANCODE_LALT, 0, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << SDL_GetScancodeName(c.key) << " " << c.why);
        EXPECT_EQ(player_control(c.key, c.mod), c.control);
    }
    // --help names every kept key.
    const std::string help = player_keys_help();
    // The list of keys and the help text are compared here so that a key added to one cannot be
    // forgotten in the other.
    for (const PlayerKey& key : player_keys()) EXPECT_NE(help.find(std::string("  ") + key.name + " "), std::string::npos) << key.name;
}

TEST(Overlay, SaysWhereTheDemoStands) {
    OverlayReport report;
    report.scene = 41;
    report.ticks = 12000;
    report.frame = 12000;
    report.frames_per_second = 50;
    report.song = SongPosition{30, 17, 5};
    report.mixed_voices = 14;
    // The mask is read from its lowest bit, and the cells run from voice 0 at the left, so 0b101
    // lights the first and third of the 14.
    report.sounding_voices = 0b101;
    const std::vector<std::string> playing = overlay_lines(report);
    // The size is asserted because the checks below index the lines directly.
    ASSERT_EQ(playing.size(), 4u);
    EXPECT_EQ(playing[0], "scene 41/43  the closing text burns in the flame");
    EXPECT_EQ(playing[1], "ticks 12000  frame 12000  50.0 fps");
    EXPECT_EQ(playing[2], "song order 30  pattern 17  row 5");
    // One cell for each of the 14 voices mixed: voices 0 and 2 run.
    EXPECT_EQ(playing[3], "voices 14  \xFE\xFA\xFE\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA");

    // An empty song position stands for playing without a sound card, not for a song at its start.
    report.song.reset();
    report.paused_seconds = 2.3;
    const std::vector<std::string> paused = overlay_lines(report);
    ASSERT_EQ(paused.size(), 4u);
    EXPECT_EQ(paused[2], "song  none: no sound card, silent");
    EXPECT_EQ(paused[3].rfind("PAUSED 2.3 s", 0), 0u) << paused[3];
}

// The pairs 599 and 600 mark the exact height where the text doubles. Very small windows keep
// scale 1, since 0 would leave no text at all.
TEST(Overlay, TextGrowsInWholeStepsWithTheWindow) {
    struct Case {
        int output_height, scale;
    };
    const Case cases[] = {{150, 1}, {200, 1}, {599, 1}, {600, 2}, {960, 2}, {1200, 3}, {1440, 4}, {2160, 5}};
    for (const Case& c : cases) EXPECT_EQ(overlay_scale(c.output_height), c.scale) << c.output_height;
}

// Numbers are taken only as plain decimal digits within the bounds, and anything else gives an
// empty result. The C function strtoul would let several of these through: it skips the space in "
// 3", takes the signs in "+3" and "-1", and stops quietly at the x in "3x".
TEST(CommandLine, ReadsValuesAndRefusesTheRest) {
    EXPECT_EQ(parse_whole_number("7", 1, 10), 7u);
    for (const char* bad : {"", "0", "11", "-1", "+3", "3x", " 3", "0x3"}) EXPECT_FALSE(parse_whole_number(bad, 1, 10)) << bad;

    const auto size = parse_picture_size("1280x960");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 1280);
    EXPECT_EQ(size->height, 960);
    // Each string breaks one rule: a missing part, an odd width or height, a size too small or too
    // large, or a capital X as the separator.
    for (const char* bad : {"1280", "1281x960", "1280x961", "8x8", "9000x960", "x960", "1280x", "1280X960"})
        EXPECT_FALSE(parse_picture_size(bad)) << bad;

    const auto range = parse_frame_range("5:5");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 5u);
    EXPECT_EQ(range->last, 5u);
    // The last frame may equal the first, as in 5:5, but may not come before it, and both must be
    // given.
    for (const char* bad : {"5", "6:5", ":5", "5:", "a:b", "-1:3"}) EXPECT_FALSE(parse_frame_range(bad)) << bad;
}

// Follows one file name through a committed run and then an abandoned one. Between open and commit
// the data sits in a temporary file.
TEST(OutputFile, AppearsUnderItsNameOnlyWhenCommitted) {
    test::TemporaryDirectory dir;
    const std::string path = dir / "out.bin";
    {
        OutputFile file;
        ASSERT_TRUE(file.open(path));
        ASSERT_TRUE(file.write("abc", 3));
        EXPECT_FALSE(test::file_exists(path));  // still under its temporary name
        // The single entry is the temporary file, which shows that it is made in the same
        // directory as the final one.
        ASSERT_EQ(test::directory_entries(dir.path()).size(), 1u);
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(test::read_file(path), "abc");
    EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{"out.bin"});
    {
        OutputFile file;  // a second run that fails leaves the first one's file as it was
        ASSERT_TRUE(file.open(path));
        // The block ends without a commit, so the destructor has to remove the temporary file; the
        // listing below would show it otherwise.
        ASSERT_TRUE(file.write("partial", 7));
    }
    EXPECT_EQ(test::read_file(path), "abc");
    EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{"out.bin"});
}

TEST(OutputFile, ReportsWhatCouldNotBeWritten) {
    test::TemporaryDirectory dir;
    OutputFile missing;
    EXPECT_FALSE(missing.open(dir / "nowhere/out.bin"));
    // The slash binds tighter than the plus, so the path is joined first and then placed in the
    // message. The ending is the system's own text for the error.
    EXPECT_EQ(missing.error(), "cannot write " + dir / "nowhere/out.bin" + ": No such file or directory");

    OutputFile full;  // a device is written in place, and a full one says so
    ASSERT_TRUE(full.open("/dev/full"));
    std::vector<char> block(1 << 16, 'x');
    // Writing to /dev/full fails for lack of space, but buffering may delay the failure until
    // commit, so either step may report it. After a failed write, commit is not called, and
    // error() still tells of the write.
    bool written = full.write(block.data(), block.size());
    written = written && full.commit();
    EXPECT_FALSE(written);
    EXPECT_EQ(full.error(), "cannot write /dev/full: No space left on device");
}

// Checks the argument list alone, so ffmpeg need not be installed. The three sizes cover a height
// that is no multiple of 200, one that is, and a shape other than 4:3.
TEST(Mp4Encoder, StartsFfmpegWithoutAShellAndScalesToTheAskedSize) {
    Mp4Settings settings;
    settings.width = 1280;
    settings.height = 960;
    // A shell would split this name at the spaces and the semicolon; as one element of the list it
    // reaches the program whole.
    const auto arguments = ffmpeg_arguments(settings, "/tmp/a file; rm -rf x.mp4");
    EXPECT_EQ(arguments.front(), "ffmpeg");
    // The output name is one argument, passed as it stands.
    EXPECT_EQ(arguments.back(), "/tmp/a file; rm -rf x.mp4");
    // Gives the argument that follows an option, or an empty string when the option is absent or
    // last, so a missing option fails the comparison instead of reading past the end.
    auto value_after = [&](const std::string& option) {
        const auto it = std::find(arguments.begin(), arguments.end(), option);
        return it == arguments.end() || it + 1 == arguments.end() ? std::string() : *(it + 1);
    };
    EXPECT_EQ(value_after("-framerate"), "50");
    EXPECT_EQ(value_after("-ar"), "48000");
    EXPECT_EQ(value_after("-c:v"), "libx264");
    EXPECT_EQ(value_after("-c:a"), "aac");
    // 960 is 4.8 times 200, so the rows are first repeated to 1000, five each, and then scaled
    // down to 960. At 1600x1200 below, the factors 5 and 6 are whole and the first step already
    // gives the asked size.
    EXPECT_NE(value_after("-vf").find("scale=1280:1000:flags=neighbor,scale=1280:960"), std::string::npos);

    settings.width = 1600;
    settings.height = 1200;
    EXPECT_EQ(ffmpeg_arguments(settings, "x").end()[-1], "x");
    // The list is kept in a variable because the iterators from begin and end must belong to the
    // same vector and outlive the search.
    const auto exact = ffmpeg_arguments(settings, "x");
    const auto filter = std::find(exact.begin(), exact.end(), "-vf");
    ASSERT_NE(filter, exact.end());
    EXPECT_EQ(filter[1].rfind("scale=1600:1200:flags=neighbor", 0), 0u) << filter[1];

    settings.width = 1920;  // 16:9: the 4:3 picture is padded, not stretched
    settings.height = 1080;
    const auto wide = ffmpeg_arguments(settings, "x");
    const auto wide_filter = std::find(wide.begin(), wide.end(), "-vf");
    ASSERT_NE(wide_filter, wide.end());
    // The 4:3 width for 1080 rows is 1440, which leaves 480 columns for the padding.
    EXPECT_NE(wide_filter[1].find("scale=1440:1080"), std::string::npos) << wide_filter[1];
    EXPECT_NE(wide_filter[1].find("pad=1920:1080"), std::string::npos) << wide_filter[1];
}

// A 6-bit value is widened to 8 bits as if its top two bits were repeated below it: 0x2A is 42,
// and 42 x 4 + 2 is 170 or 0xAA. A plain shift would take 63 only to 252, short of full white.
TEST(FrameImage, WidensDacValuesWithBothEndsExact) {
    EXPECT_EQ(expand_dac_component(0), 0);
    EXPECT_EQ(expand_dac_component(63), 255);
    EXPECT_EQ(expand_dac_component(0x2A), 0xAA);
    // Shifting back must return each of the 64 values, so no two of them become the same.
    for (int v = 0; v < 64; ++v) EXPECT_EQ(expand_dac_component(static_cast<std::uint8_t>(v)) >> 2, v);
}

// The bar has 30 cells, so a share of 0.5 fills 15. Speed is rounded to whole frames, and 75
// seconds read as 1:15.
TEST(ProgressBar, LineShowsFramesShareSpeedAndTimeLeft) {
    EXPECT_EQ(ProgressBar::line(1234, 0.5, 812.4, 75),
              "frame 1234 [###############---------------]  50%  812 fps  1:15 left");
    // A speed of 0 and a negative time mean not known yet, and both parts are left out. A time of
    // exactly 0 is shown, as the next case has it, and there a share of 1.5 is held at 100%.
    EXPECT_EQ(ProgressBar::line(0, 0, 0, -1), "frame 0 [------------------------------]   0%");
    EXPECT_EQ(ProgressBar::line(9, 1.5, 10, 0), "frame 9 [##############################] 100%  10 fps  0:00 left");
}

}  // namespace
}  // namespace gloamwick::host

// The hasher skips rows unchanged since the last frame; its hashes must be frame_hash()'s
// whatever changes: a first frame, nothing, only the DAC, one pixel in the first or last
// row, scattered rows, everything.
TEST(FrameHasher, GivesFrameHashForEverySequenceOfChanges) {
    // The fixed seed makes each run use the same data, so a failure can be repeated.
    std::mt19937 random(20261222);
    // 64000 bytes are 320 x 200 pixels of one byte each, and 768 are 256 colours of three
    // components, which the mask below keeps within 0 to 63.
    std::vector<std::uint8_t> video(64000), dac(768);
    for (auto& b : video) b = static_cast<std::uint8_t>(random());
    for (auto& b : dac) b = static_cast<std::uint8_t>(random() & 63);
    // One hasher serves all the checks, since what it remembers from the frame before is what is
    // being tested. The order of the steps therefore matters.
    gloamwick::host::FrameHasher hasher;
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(hasher.hash(video.data(), dac.data()), gloamwick::host::frame_hash(video.data(), dac.data()));
    };
    check("first frame");
    check("nothing changed");
    // Flipping a bit is sure to change the value, which storing a random byte is not, and flipping
    // the lowest one keeps the component within 63.
    dac[767] ^= 1;
    check("only the DAC");
    video[0] ^= 0x80;
    check("first pixel");
    video[63999] ^= 0x01;
    check("last pixel");
    for (int round = 0; round < 200; ++round) {
        // Zero to three pixels change per round, so unchanged frames also turn up between changed
        // ones.
        const int changes = static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) video[random() % video.size()] = static_cast<std::uint8_t>(random());
        check("scattered rows");
    }
    // Flipping the same bit again undoes it unless a round has overwritten the pixel, and the
    // hasher must notice a change back just as it does any other.
    video[0] ^= 0x80;  // back to an earlier picture
    check("a pixel put back");
    for (auto& b : video) b = static_cast<std::uint8_t>(random());
    check("everything");
}
