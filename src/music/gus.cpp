// Access to the GF1 card, register by register through its ports at gus_base: the
// register protocol, single bytes of card memory, detection, reset and the voice helpers.
#include "music/gus.h"

#include "demo/demo.h"

namespace gloamwick {
namespace {

// Port offsets from gus_base.
constexpr std::uint16_t mix_control_port = 0x000;
constexpr std::uint16_t irq_status_port = 0x006;
constexpr std::uint16_t voice_select_port = 0x102;
constexpr std::uint16_t register_select_port = 0x103;
constexpr std::uint16_t data_word_port = 0x104;
constexpr std::uint16_t data_high_port = 0x105;
constexpr std::uint16_t memory_data_port = 0x107;
constexpr std::uint16_t bus_delay_port = 0x300;  // a fixed port, not relative to the base

// GF1 registers.
constexpr std::uint8_t voice_control = 0x00;
constexpr std::uint8_t ramp_rate = 0x06;
constexpr std::uint8_t current_volume = 0x09;
constexpr std::uint8_t pan_position = 0x0C;
constexpr std::uint8_t volume_control = 0x0D;
constexpr std::uint8_t active_voices = 0x0E;
constexpr std::uint8_t memory_dma_control = 0x41;
constexpr std::uint8_t memory_address_low = 0x43;
constexpr std::uint8_t memory_address_high = 0x44;
constexpr std::uint8_t timer_control = 0x45;
constexpr std::uint8_t sampling_control = 0x49;
constexpr std::uint8_t reset = 0x4C;
constexpr std::uint8_t voice_control_read = 0x80;
constexpr std::uint8_t voice_irq_source = 0x8F;

constexpr std::uint8_t reset_hold = 0x00;
constexpr std::uint8_t reset_run = 0x01;
constexpr std::uint8_t reset_run_output_irq = 0x07;
constexpr std::uint8_t voice_stopped = 0x03;
constexpr std::uint8_t ramp_stopped = 0x03;
constexpr std::uint8_t end_irq_enable = 0x20;
constexpr std::uint8_t active_voice_count = 16;
constexpr std::uint8_t quietest_volume_rate = 0x3F;
constexpr std::uint16_t quietest_volume = 0x1500;  // VolumeTable entry 0

constexpr std::uint16_t first_base = 0x210;
constexpr std::uint16_t past_last_base = 0x270;

std::uint16_t port(const Demo& demo, std::uint16_t offset) {
    return static_cast<std::uint16_t>(demo.music.gus_base + offset);
}

// Six reads of base + 0 give the card time to settle after a change of its reset register.
void settle(Demo& demo) {
    for (int i = 0; i < 6; ++i) demo.pc.in8(port(demo, mix_control_port));
}

}  // namespace

void gus_delay(Demo& demo) {
    for (int i = 0; i < 7; ++i) demo.pc.in8(bus_delay_port);
}

void gus_write8(Demo& demo, std::uint8_t gf1_register, std::uint8_t value) {
    demo.pc.out8(port(demo, register_select_port), gf1_register);
    demo.pc.out8(port(demo, data_high_port), value);
}

void gus_write16(Demo& demo, std::uint8_t gf1_register, std::uint16_t value) {
    demo.pc.out8(port(demo, register_select_port), gf1_register);
    demo.pc.out16(port(demo, data_word_port), value);
}

std::uint8_t gus_read8(Demo& demo, std::uint8_t gf1_register) {
    demo.pc.out8(port(demo, register_select_port), gf1_register);
    return demo.pc.in8(port(demo, data_high_port));
}

void dram_poke(Demo& demo, std::uint16_t address_low, std::uint8_t address_high, std::uint8_t value) {
    gus_write16(demo, memory_address_low, address_low);
    gus_write8(demo, memory_address_high, address_high);
    demo.pc.out8(port(demo, memory_data_port), value);
}

std::uint8_t dram_peek(Demo& demo, std::uint16_t address_low, std::uint8_t address_high) {
    gus_write16(demo, memory_address_low, address_low);
    gus_write8(demo, memory_address_high, address_high);
    return demo.pc.in8(port(demo, memory_data_port));
}

// A card answers at gus_base when a byte written at card address 0 reads back after a
// write 64 KB higher: memory that folds 0x10000 onto 0 reads back the second byte.
bool gus_probe(Demo& demo) {
    gus_write8(demo, reset, reset_hold);
    gus_delay(demo);
    gus_delay(demo);
    gus_write8(demo, reset, reset_run);
    dram_poke(demo, 0x0000, 0x00, 0xAA);
    dram_poke(demo, 0x0000, 0x01, 0x55);
    const std::uint8_t value = dram_peek(demo, 0x0000, 0x00);
    dram_poke(demo, 0x0000, 0x00, 0x00);
    gus_write8(demo, reset, reset_hold);
    return value == 0xAA;
}

void gus_detect(Demo& demo) {
    MusicState& music = demo.music;
    music.gus_base = first_base;
    do {
        if (gus_probe(demo)) {
            music.gus_present = 1;
            return;
        }
        music.gus_base = static_cast<std::uint16_t>(music.gus_base + 0x10);
    } while (music.gus_base < past_last_base);
    music.gus_present = 0;
}

void gus_reset(Demo& demo) {
    gus_write8(demo, reset, reset_hold);
    settle(demo);
    gus_write8(demo, reset, reset_run);
    settle(demo);

    gus_write8(demo, memory_dma_control, 0);
    gus_write8(demo, timer_control, 0);
    gus_write8(demo, sampling_control, 0);
    gus_write8(demo, active_voices, static_cast<std::uint8_t>((active_voice_count - 1) | 0xC0));

    // Reading the status and the interrupt registers clears whatever the card had latched.
    demo.pc.in8(port(demo, irq_status_port));
    gus_read8(demo, memory_dma_control);
    gus_read8(demo, sampling_control);
    gus_read8(demo, voice_irq_source);

    for (int voice = 31; voice >= 0; --voice) {
        select_voice(demo, static_cast<std::uint8_t>(voice));
        gus_write8(demo, voice_control, voice_stopped);
        gus_write8(demo, volume_control, ramp_stopped);
    }

    gus_read8(demo, memory_dma_control);
    gus_read8(demo, sampling_control);
    gus_read8(demo, voice_irq_source);

    gus_write8(demo, reset, reset_run_output_irq);

    for (std::uint8_t voice = 0; voice < active_voice_count; ++voice) {
        select_voice(demo, voice);
        gus_write8(demo, ramp_rate, quietest_volume_rate);
        gus_write16(demo, current_volume, quietest_volume);
    }
}

void select_voice(Demo& demo, std::uint8_t voice) { demo.pc.out8(port(demo, voice_select_port), voice); }

void set_pan(Demo& demo, std::uint8_t pan) { gus_write8(demo, pan_position, pan); }

void set_mix_control(Demo& demo, std::uint8_t value) { demo.pc.out8(port(demo, mix_control_port), value); }

// Stops the current voice, keeping its loop and other mode bits; the stop is written
// twice, a bus delay apart, as the card needs.
void stop_voice(Demo& demo) {
    std::uint8_t control = gus_read8(demo, voice_control_read);
    control = static_cast<std::uint8_t>((control & ~end_irq_enable) | voice_stopped);
    gus_write8(demo, voice_control, control);
    gus_delay(demo);
    gus_write8(demo, voice_control, control);
}

}  // namespace gloamwick
