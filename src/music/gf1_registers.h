// The GF1 card as the music reaches it: port offsets from gus_base and the register
// numbers the demo writes and reads, with the values it puts in them.
#pragma once
#include <cstdint>

namespace gloamwick::gf1 {

// Ports, as offsets from gus_base.
inline constexpr std::uint16_t mix_control_port = 0x000;
inline constexpr std::uint16_t irq_status_port = 0x006;
inline constexpr std::uint16_t voice_select_port = 0x102;
inline constexpr std::uint16_t register_select_port = 0x103;
inline constexpr std::uint16_t data_word_port = 0x104;   // a 16-bit register's value, low byte first
inline constexpr std::uint16_t data_high_port = 0x105;   // an 8-bit register's value
inline constexpr std::uint16_t memory_data_port = 0x107;
// A fixed port, not relative to the base: reading it takes one bus cycle.
inline constexpr std::uint16_t bus_delay_port = 0x300;

// Voice registers (of the voice selected), write numbers.
inline constexpr std::uint8_t voice_control = 0x00;
inline constexpr std::uint8_t frequency_control = 0x01;
inline constexpr std::uint8_t loop_start_high = 0x02;
inline constexpr std::uint8_t loop_start_low = 0x03;
inline constexpr std::uint8_t end_high = 0x04;
inline constexpr std::uint8_t end_low = 0x05;
inline constexpr std::uint8_t ramp_rate = 0x06;
inline constexpr std::uint8_t current_volume = 0x09;
inline constexpr std::uint8_t current_address_high = 0x0A;
inline constexpr std::uint8_t current_address_low = 0x0B;
inline constexpr std::uint8_t pan_position = 0x0C;
inline constexpr std::uint8_t volume_control = 0x0D;
inline constexpr std::uint8_t active_voices = 0x0E;
// Read numbers.
inline constexpr std::uint8_t voice_control_read = 0x80;
inline constexpr std::uint8_t voice_irq_source = 0x8F;

// Global registers.
inline constexpr std::uint8_t memory_dma_control = 0x41;
inline constexpr std::uint8_t memory_address_low = 0x43;
inline constexpr std::uint8_t memory_address_high = 0x44;
inline constexpr std::uint8_t timer_control = 0x45;
inline constexpr std::uint8_t sampling_control = 0x49;
inline constexpr std::uint8_t reset = 0x4C;

// Values.
inline constexpr std::uint8_t reset_hold = 0x00;
inline constexpr std::uint8_t reset_run = 0x01;
inline constexpr std::uint8_t reset_run_output_irq = 0x07;
inline constexpr std::uint8_t voice_stopped = 0x03;         // voice control: stopped, stop
inline constexpr std::uint8_t ramp_stopped = 0x03;          // volume control: the same for the ramp
inline constexpr std::uint8_t end_irq_enable = 0x20;        // voice control
inline constexpr std::uint8_t mode_one_shot = 0x00;         // voice control of a started voice
inline constexpr std::uint8_t mode_loop = 0x08;

}  // namespace gloamwick::gf1
