// The study views: the song as a tracker shows it, the frame's anatomy (the program's
// buffers, the DAC, the script's line, the renderer's counts) and the card's voices as
// scopes, each drawn from a session's StudyView into an RGBA image. Every host (the
// player's window, the capture's video and pictures, the page) draws them with this code.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/rgba_image.h"
#include "host/core/study_state.h"
#include "music/module_format.h"

namespace gloamwick::host {

// Which views are open.
struct StudySet {
    bool tracker = false;
    bool anatomy = false;
    bool voices = false;
    bool any() const { return tracker || anatomy || voices; }
    friend bool operator==(const StudySet&, const StudySet&) = default;
};

// "tracker,anatomy,voices" or any subset of the names, in any order, each at most once;
// nothing for a list with another name, a repeated one or none.
std::optional<StudySet> parse_study_set(std::string_view names);

// ---- The song as the tracker view reads it.

// One channel's entry of a pattern row, as the module packs it.
struct TrackerCell {
    bool has_note = false, has_volume = false, has_command = false;
    std::uint8_t note = 0, instrument = 0, volume = 0, command = 0, info = 0;
};
inline constexpr int tracker_channels = 16;  // the channel number's four bits
using PatternRows = std::array<std::array<TrackerCell, tracker_channels>, rows_per_pattern>;

// Pattern `pattern` of the module the music plays, row by row (entries for channels past
// 15 fold onto the channel the player gives them, as it reads only four bits).
PatternRows decode_pattern(const MusicState& music, std::uint8_t pattern);
// Channels the song uses: one past the highest channel any pattern names.
int song_channels(const MusicState& music);
// The usual tracker notation: note, instrument, volume, command and its value,
// "C-4 01 40 A06"; dots where the entry has none, "^^^" for a note-off.
std::string cell_text(const TrackerCell& cell);

// ---- The views' sizes and drawing.

inline constexpr int study_panel_width = 816;
inline constexpr int tracker_view_height = 262;
inline constexpr int anatomy_view_height = 444;
inline constexpr int voices_view_height = 364;
inline constexpr int study_view_gap = 6;
// The open views one above the other, in the order tracker, anatomy, voices.
int study_panel_height(StudySet set);

// Each draws its view with its top left at (x, y) of `image`.
void draw_tracker_view(const StudyView& view, RgbaImage& image, int x, int y);
void draw_anatomy_view(const StudyView& view, RgbaImage& image, int x, int y);
void draw_voices_view(const StudyView& view, RgbaImage& image, int x, int y);
// The open views as one panel (study_panel_width x study_panel_height), made to that size.
void draw_study_panel(const StudyView& view, StudySet set, RgbaImage& panel);

// Where the anatomy view puts its panes, for tests that read them back.
struct PaneRect {
    int x = 0, y = 0, width = 0, height = 0;
};
inline constexpr PaneRect anatomy_colour_pane{8, 30, 320, 200};
inline constexpr PaneRect anatomy_depth_pane{336, 30, 320, 200};

// The card frames a scope shows: those of one demo frame at 50 a second, the last of
// them the one heard at the view's heard_time.
std::uint32_t scope_frames(const StudyView& view);
// Voice `voice`'s levels over those frames, oldest first.
std::vector<std::int16_t> scope_levels(const StudyView& view, std::uint32_t voice);

// ---- A study frame: the picture and the open views beside it, as the capture writes it.

// The picture at 4:3 with each screen pixel a whole 5 x 6 block, so the picture's part of
// a study frame holds the screen's pixels exactly.
inline constexpr int study_picture_scale_x = 5;
inline constexpr int study_picture_scale_y = 6;
inline constexpr int study_picture_width = 320 * study_picture_scale_x;   // 1600
inline constexpr int study_picture_height = 200 * study_picture_scale_y;  // 1200
// The study frame: the picture on the left, the panel on the right, the height the
// taller of the two (never odd, for the video's chroma).
int study_frame_width(StudySet set);
int study_frame_height(StudySet set);
void draw_study_frame(const std::uint8_t* video_memory, const std::uint8_t* dac, const StudyView& view, StudySet set,
                      RgbaImage& frame);

}  // namespace gloamwick::host
