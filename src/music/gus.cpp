// Access to the GF1 card, register by register through its ports at gus_base: the
// register protocol, single bytes of card memory, detection, reset and the voice helpers.
#include "music/gus.h"

#include "hardware/hardware.h"

namespace gloamwick {
namespace {

constexpr std::uint8_t active_voice_count = 16;
constexpr std::uint8_t quietest_volume_rate = 0x3F;
constexpr std::uint16_t quietest_volume = 0x1500;  // VolumeTable entry 0

std::uint16_t port(const MusicState& music, std::uint16_t offset) {
    return static_cast<std::uint16_t>(music.gus_base + offset);
}

// Six reads of base + 0 give the card time to settle after a change of its gf1::reset register.
void settle(Machine& machine, const MusicState& music) {
    for (int i = 0; i < 6; ++i) in8(machine, port(music, gf1::mix_control_port));
}

}  // namespace

void gus_delay(Machine& machine) {
    for (int i = 0; i < 7; ++i) in8(machine, bus_delay_port);
}

void gus_write8(Machine& machine, const MusicState& music, std::uint8_t gf1_register, std::uint8_t value) {
    out8(machine, port(music, gf1::register_select_port), gf1_register);
    out8(machine, port(music, gf1::data_high_port), value);
}

void gus_write16(Machine& machine, const MusicState& music, std::uint8_t gf1_register, std::uint16_t value) {
    out8(machine, port(music, gf1::register_select_port), gf1_register);
    out16(machine, port(music, gf1::data_low_port), value);
}

std::uint8_t gus_read8(Machine& machine, const MusicState& music, std::uint8_t gf1_register) {
    out8(machine, port(music, gf1::register_select_port), gf1_register);
    return in8(machine, port(music, gf1::data_high_port));
}

void dram_poke(Machine& machine, const MusicState& music, std::uint16_t address_low, std::uint8_t address_high, std::uint8_t value) {
    gus_write16(machine, music, gf1::memory_address_low, address_low);
    gus_write8(machine, music, gf1::memory_address_high, address_high);
    out8(machine, port(music, gf1::memory_data_port), value);
}

std::uint8_t dram_peek(Machine& machine, const MusicState& music, std::uint16_t address_low, std::uint8_t address_high) {
    gus_write16(machine, music, gf1::memory_address_low, address_low);
    gus_write8(machine, music, gf1::memory_address_high, address_high);
    return in8(machine, port(music, gf1::memory_data_port));
}

// A card answers at gus_base when a byte written at card address 0 reads back after a
// write 64 KB higher: memory that folds 0x10000 onto 0 reads back the second byte.
bool gus_probe(Machine& machine, const MusicState& music) {
    gus_write8(machine, music, gf1::reset, gf1::reset_hold);
    gus_delay(machine);
    gus_delay(machine);
    gus_write8(machine, music, gf1::reset, gf1::reset_run);
    dram_poke(machine, music, 0x0000, 0x00, 0xAA);
    dram_poke(machine, music, 0x0000, 0x01, 0x55);
    const std::uint8_t value = dram_peek(machine, music, 0x0000, 0x00);
    dram_poke(machine, music, 0x0000, 0x00, 0x00);
    gus_write8(machine, music, gf1::reset, gf1::reset_hold);
    return value == 0xAA;
}

void gus_detect(Machine& machine, MusicState& music) {
    music.gus_base = gf1::first_base;
    do {
        if (gus_probe(machine, music)) {
            music.gus_present = 1;
            return;
        }
        music.gus_base = static_cast<std::uint16_t>(music.gus_base + gf1::base_step);
    } while (music.gus_base < gf1::last_base + gf1::base_step);
    music.gus_present = 0;
}

void gus_reset(Machine& machine, const MusicState& music) {
    gus_write8(machine, music, gf1::reset, gf1::reset_hold);
    settle(machine, music);
    gus_write8(machine, music, gf1::reset, gf1::reset_run);
    settle(machine, music);

    gus_write8(machine, music, gf1::dma_control, 0);
    gus_write8(machine, music, gf1::timer_control, 0);
    gus_write8(machine, music, gf1::sampling_control, 0);
    gus_write8(machine, music, gf1::active_voices, gf1::active_voices_value(active_voice_count));

    // Reading the status and the interrupt registers clears whatever the card had latched.
    in8(machine, port(music, gf1::irq_status_port));
    gus_read8(machine, music, gf1::dma_control);
    gus_read8(machine, music, gf1::sampling_control);
    gus_read8(machine, music, gf1::irq_source);

    for (int voice = 31; voice >= 0; --voice) {
        select_voice(machine, music, static_cast<std::uint8_t>(voice));
        gus_write8(machine, music, gf1::voice_control, gf1::control_stop_bits);
        gus_write8(machine, music, gf1::volume_control, gf1::control_stop_bits);
    }

    gus_read8(machine, music, gf1::dma_control);
    gus_read8(machine, music, gf1::sampling_control);
    gus_read8(machine, music, gf1::irq_source);

    gus_write8(machine, music, gf1::reset, gf1::reset_run | gf1::reset_output_enable | gf1::reset_irq_enable);

    for (std::uint8_t voice = 0; voice < active_voice_count; ++voice) {
        select_voice(machine, music, voice);
        gus_write8(machine, music, gf1::ramp_rate, quietest_volume_rate);
        gus_write16(machine, music, gf1::current_volume, quietest_volume);
    }
}

void select_voice(Machine& machine, const MusicState& music, std::uint8_t voice) { out8(machine, port(music, gf1::voice_select_port), voice); }

void set_pan(Machine& machine, const MusicState& music, std::uint8_t pan) { gus_write8(machine, music, gf1::pan, pan); }

void set_mix_control(Machine& machine, const MusicState& music, std::uint8_t value) { out8(machine, port(music, gf1::mix_control_port), value); }

// Stops the current voice, keeping its loop and other mode bits; the stop is written
// twice, a bus delay apart, as the card needs.
void stop_voice(Machine& machine, const MusicState& music) {
    std::uint8_t control = gus_read8(machine, music, gf1::voice_control + gf1::read_offset);
    control = static_cast<std::uint8_t>((control & ~gf1::control_irq_enable) | gf1::control_stop_bits);
    gus_write8(machine, music, gf1::voice_control, control);
    gus_delay(machine);
    gus_write8(machine, music, gf1::voice_control, control);
}

}  // namespace gloamwick
