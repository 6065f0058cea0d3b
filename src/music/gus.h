// Access to the GF1 sound card: detection at the six possible bases, reset, the register
// protocol, single bytes of card memory, and the voice operations the player needs. Every
// access goes to the card at music.gus_base.
#pragma once
#include <cstdint>

#include "music/music_state.h"
#include "pc/machine.h"

namespace gloamwick {

void gus_delay(Machine& machine);
void gus_write8(Machine& machine, const MusicState& music, std::uint8_t gf1_register, std::uint8_t value);
void gus_write16(Machine& machine, const MusicState& music, std::uint8_t gf1_register, std::uint16_t value);
std::uint8_t gus_read8(Machine& machine, const MusicState& music, std::uint8_t gf1_register);
void dram_poke(Machine& machine, const MusicState& music, std::uint16_t address_low, std::uint8_t address_high,
               std::uint8_t value);
std::uint8_t dram_peek(Machine& machine, const MusicState& music, std::uint16_t address_low,
                       std::uint8_t address_high);
bool gus_probe(Machine& machine, const MusicState& music);
// Sets gus_base and gus_present: 1 with the base of the first card that answers.
void gus_detect(Machine& machine, MusicState& music);
void gus_reset(Machine& machine, const MusicState& music);
void select_voice(Machine& machine, const MusicState& music, std::uint8_t voice);
void set_pan(Machine& machine, const MusicState& music, std::uint8_t pan);
void set_mix_control(Machine& machine, const MusicState& music, std::uint8_t value);
void stop_voice(Machine& machine, const MusicState& music);

}  // namespace gloamwick
