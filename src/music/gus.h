// Access to the GF1 sound card: detection at the six possible bases, reset, the register
// protocol, single bytes of card memory, and the voice operations the player needs.
#pragma once
#include <cstdint>

namespace gloamwick {

struct Demo;

void gus_delay(Demo& demo);
void gus_write8(Demo& demo, std::uint8_t gf1_register, std::uint8_t value);
void gus_write16(Demo& demo, std::uint8_t gf1_register, std::uint16_t value);
std::uint8_t gus_read8(Demo& demo, std::uint8_t gf1_register);
void dram_poke(Demo& demo, std::uint16_t address_low, std::uint8_t address_high, std::uint8_t value);
std::uint8_t dram_peek(Demo& demo, std::uint16_t address_low, std::uint8_t address_high);
bool gus_probe(Demo& demo);
void gus_detect(Demo& demo);
void gus_reset(Demo& demo);
void select_voice(Demo& demo, std::uint8_t voice);
void set_pan(Demo& demo, std::uint8_t pan);
void set_mix_control(Demo& demo, std::uint8_t value);
void stop_voice(Demo& demo);

}  // namespace gloamwick
