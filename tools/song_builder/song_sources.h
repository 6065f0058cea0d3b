// The song's editable sources as the builder reads them from data/src/song/:
//   song.txt          header values, channel sides and the order list
//   instruments.txt   one synthesis recipe per instrument
//   patterns/NN.txt   one file per pattern: 64 tracker rows of 13 channel cells
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/song_builder/synth.h"

namespace gloamwick::song {

inline constexpr int rows_per_pattern = 64;
inline constexpr int score_channels = 13;

struct SongSettings {
    std::string title;
    int initial_speed = 6;
    int initial_tempo = 125;
    int global_volume = 64;
    int master_volume = 0x30;
    int tracker_version = 0x1320;
    int ultra_click = 16;
    std::vector<char> channel_sides;      // 'L' or 'R' for each enabled channel, in order
    std::vector<std::uint8_t> orders;     // pattern numbers, 0xFF for the end marker
    int pattern_count = 0;
    std::uint32_t sample_base = 0;        // card and module address of the first sample
    int sample_base_line = 0;             // where song.txt sets it
};

struct ChannelEntry {
    std::uint8_t channel = 0;
    bool has_note = false;
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    bool has_volume = false;
    std::uint8_t volume = 0;
};

struct Pattern {
    std::array<std::vector<ChannelEntry>, rows_per_pattern> rows;
};

// Each reader takes the source text and the path to name in its messages, and throws a
// SourceFault "PATH:LINE: what is wrong" for a source it refuses.
SongSettings parse_song_settings(const std::string& text, const std::string& path);
// The recipes, each checked to be within what the synthesizer can make in a moment.
std::vector<InstrumentRecipe> parse_instrument_recipes(const std::string& text, const std::string& path);
// One pattern; instruments beyond instrument_count are refused.
Pattern parse_pattern(const std::string& text, const std::string& path, int instrument_count);

// The same, reading the file first.
SongSettings read_song_settings(const std::string& path);
std::vector<InstrumentRecipe> read_instrument_recipes(const std::string& path);
Pattern read_pattern(const std::string& path, int instrument_count);

// A sample the player can start and stop without a click, and that our format can hold:
// throws a SourceFault naming the recipe's line in `path` if it is not.
void check_sample(const InstrumentRecipe& recipe, const std::vector<std::uint8_t>& bytes, const std::string& path);

// Voices (partials, harmonics, sweeps, noises) times sample bytes, in all instruments
// together: the synthesizer's work, bounded so that any song builds in a moment.
inline constexpr std::int64_t max_voices_per_instrument = 64;
inline constexpr std::int64_t max_synthesis_work = std::int64_t{1} << 24;

}  // namespace gloamwick::song
