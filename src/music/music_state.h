// State of the music subsystem: where the card is, the tables built from the module,
// and the pattern player's position.
#pragma once
#include <array>
#include <cstdint>

#include "data/embedded.h"

namespace gloamwick {

struct InstrumentRecord {
    std::uint32_t start = 0;
    std::uint32_t loop_start = 0;
    std::uint32_t end = 0;
    std::uint8_t volume = 0;
    std::uint8_t mode = 0;
    friend bool operator==(const InstrumentRecord&, const InstrumentRecord&) = default;
};

inline constexpr int max_instruments = 99;
inline constexpr int max_patterns = 100;
// The card memory window the module is uploaded into, from card address 0.
inline constexpr std::uint32_t upload_window_bytes = 0xC000;

struct MusicState {
    // The module the music plays: the embedded song, or one a test puts in its place.
    // Offsets from its first byte up to the upload window's end past its size read as 0,
    // the filler that follows the song.
    const std::uint8_t* module = data::module;
    std::uint32_t module_size = sizeof data::module;

    // Card access.
    std::uint16_t gus_base = 0;
    std::uint8_t gus_present = 1;
    // Tables built by music_start.
    std::array<InstrumentRecord, max_instruments> instrument_table{};
    std::array<std::uint16_t, max_patterns> pattern_table{};
    std::uint16_t order_count = 0;
    std::uint16_t instrument_count = 0;
    std::uint16_t pattern_count = 0;
    // Pattern player.
    std::uint8_t speed = 12;
    std::uint8_t row = 0;
    std::uint16_t order_index = 0;
    std::uint16_t row_pos = 0;
    std::uint8_t lead_byte = 0;
    std::uint8_t note_pending = 0;
    InstrumentRecord current_instrument;
    std::uint16_t music_volume = 64;
    friend bool operator==(const MusicState&, const MusicState&) = default;
};

}  // namespace gloamwick
