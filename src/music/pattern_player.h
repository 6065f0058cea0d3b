// The pattern player: one row of the module every `speed` ticks, turned into card
// register writes from inside the clock interrupt.
#pragma once
#include <cstdint>

namespace gloamwick {

struct Demo;

void advance_row(Demo& demo);
void play_row(Demo& demo);
void set_note_frequency(Demo& demo, std::uint8_t note);
void set_frequency(Demo& demo, std::uint16_t value);
void set_volume(Demo& demo, std::uint8_t volume);
void fetch_instrument(Demo& demo, std::uint8_t index);
void start_voice(Demo& demo);

struct SplitAddress {
    std::uint16_t high = 0;
    std::uint16_t low = 0;
};
SplitAddress split_address(std::uint32_t address);

}  // namespace gloamwick
