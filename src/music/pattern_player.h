// The pattern player: one row of the module every `speed` ticks, turned into card
// register writes from inside the clock interrupt.
#pragma once
#include <cstdint>

#include "music/music_state.h"
#include "pc/machine.h"

namespace gloamwick {

// The row step the clock calls: plays the row, then moves to the next row or pattern.
void advance_row(Machine& machine, MusicState& music);
void play_row(Machine& machine, MusicState& music);
void set_note_frequency(Machine& machine, const MusicState& music, std::uint8_t note);
void set_frequency(Machine& machine, const MusicState& music, std::uint16_t value);
void set_volume(Machine& machine, const MusicState& music, std::uint8_t volume);
void fetch_instrument(MusicState& music, std::uint8_t index);
void start_voice(Machine& machine, const MusicState& music);

struct SplitAddress {
    std::uint16_t high = 0;
    std::uint16_t low = 0;
};
SplitAddress split_address(std::uint32_t address);

}  // namespace gloamwick
