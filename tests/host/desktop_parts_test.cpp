// The desktop player's parts that need no display: where the picture goes in a window,
// the key codes and the player's own keys, the overlay's text, the control bar's parts.
#include <gtest/gtest.h>

#include <vector>

#include "host/core/run_time.h"
#include "host/desktop/control_bar.h"
#include "host/desktop/key_map.h"
#include "host/desktop/overlay.h"
#include "host/desktop/presenter.h"

namespace gloamwick::host {
namespace {

// Feeds tables of hand-worked inputs to the player's layout, key and text functions and compares
// the results exactly, so a change of rounding or of a threshold shows up as a failed row. Each
// test builds its own values and shares no state with the others, so they can run in any order.
// Window geometry comes first, then keys, then the overlay, and last the control bar, whose layout
// is computed once and then passed to the hit test and the timeline share.
TEST(PictureRect, KeepsFourToThreeWithWholeRowsPerScreenRowAndCentres) {
    struct Case {
        int window_width, window_height;
        PictureRect expected;
        const char* why;
    };
    // Height is 200 times the whole number of window rows per screen row, width is 4/3 of that
    // rounded to the nearest pixel, and odd margins round down. For 1280x1080, 5 rows each would
    // need 1333 columns, so 4 are used: 800 high, 1067 wide (1066.67), x = 213 / 2 = 106, y = 280
    // / 2 = 140. Below 200 rows the whole-row rule gives way: 300x150 gets 200x150 at x = 50.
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
        SCOPED_TRACE(testing::Message() << c.window_width << "x" << c.window_height << " " << c.why);
        const PictureRect rect = picture_rect(c.window_width, c.window_height);
        EXPECT_EQ(rect, c.expected) << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    }
}

TEST(KeyMap, SendsScanCodeSet1) {
    struct Case {
        SDL_Scancode key;
        int make;  // -1: no code
    };
    // Return and the keypad's Enter share 0x1C: the code returned here does not tell them apart,
    // so the table must not demand different values.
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
            // The assertion has to come before the dereference, since an empty optional has no
            // value to compare.
            ASSERT_TRUE(make);
            EXPECT_EQ(*make, c.make);
        }
    }
    // Every letter has a code of its own.
    std::vector<int> letters;
    // Counting from A to Z works because SDL numbers its letter scancodes consecutively; it is not
    // the order of the make codes.
    for (int key = SDL_SCANCODE_A; key <= SDL_SCANCODE_Z; ++key) letters.push_back(*pc_make_code(SDL_Scancode(key)));
    std::sort(letters.begin(), letters.end());
    // Sorting puts equal codes side by side, and std::unique returns the old end just when it
    // found no such pair.
    EXPECT_EQ(std::unique(letters.begin(), letters.end()), letters.end());
}

TEST(KeyMap, ThePlayerKeepsItsKeysAndPassesTheRest) {
    struct Case {
        SDL_Scancode key;
        std::uint16_t mod;
        std::optional<PlayerControl> control;  // nothing: the key goes to the emulated keyboard
        const char* why;
    };
    // Modifiers decide for some keys and not for others, hence the pairs: Return and / change
    // their meaning with Alt or Shift, while Space pauses with Shift held too. Left and right
    // modifiers are both tried, because SDL reports them as separate bits.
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
        {SDL_SCANCODE_SLASH, KMOD_LSHIFT, PlayerControl::help, "? is Shift+/"},
        {SDL_SCANCODE_SLASH, KMOD_RSHIFT, PlayerControl::help, "? with the right Shift"},
        {SDL_SCANCODE_SLASH, 0, std::nullopt, "/ alone is the machine's"},
        {SDL_SCANCODE_T, 0, PlayerControl::study_tracker, "the study views"},
        {SDL_SCANCODE_A, 0, PlayerControl::study_anatomy, ""},
        {SDL_SCANCODE_V, 0, PlayerControl::study_voices, ""},
        {SDL_SCANCODE_B, 0, std::nullopt, "a letter the player keeps not is the machine's"},
        {SDL_SCANCODE_LALT, 0, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << SDL_GetScancodeName(c.key) << " " << c.why);
        EXPECT_EQ(player_control(c.key, c.mod), c.control);
    }
    // --help names every kept key.
    const std::string help = player_keys_help();
    // The spaces around the name keep a match inside a longer word from counting as an entry.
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
    // Bit n stands for voice n, so 0b101 marks voices 0 and 2.
    report.sounding_voices = 0b101;
    const std::vector<std::string> playing = overlay_lines(report);
    // An assertion, not an expectation: the lines are indexed next, and a shorter list would be
    // read out of bounds.
    ASSERT_EQ(playing.size(), 4u);
    EXPECT_EQ(playing[0], "scene 41/43  the closing text burns in the flame");
    EXPECT_EQ(playing[1], "ticks 12000  frame 12000  50.0 fps");
    EXPECT_EQ(playing[2], "song order 30  pattern 17  row 5");
    // One cell for each of the 14 voices mixed: voices 0 and 2 run.
    EXPECT_EQ(playing[3], "voices 14  \xFE\xFA\xFE\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA");

    // The same report is reused, so just the song and the pause differ. Neither drops a line:
    // without a song position the third line says why, and a pause takes over the fourth line from
    // the voices.
    report.song.reset();
    report.paused_seconds = 2.3;
    const std::vector<std::string> paused = overlay_lines(report);
    ASSERT_EQ(paused.size(), 4u);
    EXPECT_EQ(paused[2], "song  none: no sound card, silent");
    // rfind with position 0 can match at the very start alone, so this tests a prefix and leaves
    // the rest of the line free.
    EXPECT_EQ(paused[3].rfind("PAUSED 2.3 s", 0), 0u) << paused[3];
}

TEST(Overlay, TextGrowsInWholeStepsWithTheWindow) {
    struct Case {
        int output_height, scale;
    };
    // The rows fit the height divided by 400, rounded to nearest and at least 1: 599 / 400 =
    // 1.4975 gives 1, 600 / 400 = 1.5 gives 2, and 1440 / 400 = 3.6 gives 4.
    const Case cases[] = {{150, 1}, {200, 1}, {599, 1}, {600, 2}, {960, 2}, {1200, 3}, {1440, 4}, {2160, 5}};
    for (const Case& c : cases) EXPECT_EQ(overlay_scale(c.output_height), c.scale) << c.output_height;
}

TEST(ControlBar, LiesAlongThePicturesBottomAndTellsItsPartsApart) {
    const SDL_Rect picture{0, 0, 1600, 1200};
    const BarLayout bar = bar_layout(picture, 1200);
    EXPECT_EQ(bar.scale, 3);
    EXPECT_EQ(bar.bar.y, 1200 - 48);
    EXPECT_EQ(bar.bar.h, 48);
    EXPECT_EQ(bar.bar.w, 1600);
    struct Case {
        int x, y;
        BarPart part;
    };
    // These points probe the edges: the bar starts at y = 1152, so 1151 is still outside, and x +
    // w - 1 is a part's last column. The timeline answers down to the picture's bottom row, 1199.
    // The time text is no control and reports plain bar.
    const Case cases[] = {
        {800, 500, BarPart::outside},
        {800, 1151, BarPart::outside},
        {bar.play.x + 1, bar.play.y + 1, BarPart::play},
        {bar.fullscreen.x + bar.fullscreen.w - 1, bar.fullscreen.y + 1, BarPart::fullscreen},
        {bar.timeline.x, 1199, BarPart::timeline},
        {bar.time.x + 4, bar.time.y + 4, BarPart::bar},
    };
    for (const Case& c : cases) EXPECT_EQ(bar_part_at(bar, c.x, c.y), c.part) << c.x << "," << c.y;
    EXPECT_EQ(timeline_share(bar, bar.timeline.x), 0.0);
    // The last pixel, not the one after it, must give exactly 1.0, or a click could never reach
    // the end of the run. The middle pixel is therefore only near one half.
    EXPECT_EQ(timeline_share(bar, bar.timeline.x + bar.timeline.w - 1), 1.0);
    EXPECT_EQ(timeline_share(bar, 0), 0.0) << "clamped";
    EXPECT_NEAR(timeline_share(bar, bar.timeline.x + bar.timeline.w / 2), 0.5, 0.01);
    // The parts follow each other left to right and stay within the picture.
    EXPECT_LT(bar.play.x + bar.play.w, bar.time.x);
    EXPECT_LT(bar.time.x + bar.time.w, bar.timeline.x);
    EXPECT_LT(bar.timeline.x + bar.timeline.w, bar.fullscreen.x);
    EXPECT_LE(bar.fullscreen.x + bar.fullscreen.w, 1600);

    // In the smallest window the bar shrinks to fit the picture (267 wide) at scale 1.
    const BarLayout small = bar_layout(SDL_Rect{26, 0, 267, 200}, 200);
    EXPECT_EQ(small.scale, 1);
    EXPECT_GT(small.timeline.w, 0);
    // The picture starts at x = 26 here, so the limit is its right edge, 293, and not its width.
    EXPECT_LE(small.fullscreen.x + small.fullscreen.w, 26 + 267);
}

TEST(ControlBar, TimeIsMinutesAndSecondsOfTheWholeRun) {
    EXPECT_EQ(run_milliseconds(), 274'580u);
    EXPECT_EQ(bar_time(0, run_milliseconds()), "0:00 / 4:34");
    // Fractions of a second are cut off, not rounded: 83,999 ms stays 1:23, and the run's 274,580
    // ms reads 4:34.
    EXPECT_EQ(bar_time(83'999, run_milliseconds()), "1:23 / 4:34");
    EXPECT_EQ(bar_time(9'000, run_milliseconds()), "0:09 / 4:34");
    EXPECT_EQ(bar_time(999'999, run_milliseconds()), "4:34 / 4:34") << "never past the end";
    EXPECT_EQ(minutes_and_seconds(600'000), "10:00");
    const MachineSpeed tick, fast = *MachineSpeed::parse("200");
    // A default MachineSpeed takes 20 ms a frame, so frame 4150 lies at 83,000 ms; at 200 frames a
    // second a frame takes 5 ms and the same frame lies at 20,750 ms.
    EXPECT_EQ(frame_milliseconds(4150, tick), 83'000u);
    EXPECT_EQ(frame_milliseconds(4150, fast), 20'750u);
}

}  // namespace
}  // namespace gloamwick::host
