// The hardware's own facts, as its documentation gives them: the ports of the PC's interrupt
// controller, timer, keyboard controller and VGA, the geometry of mode 13h, and the GF1
// card's ports, registers and bit layouts. The emulated PC, the program, the real PC's door
// and the hosts all name them from here; the header holds nothing else and needs nothing
// but <cstdint>, so a freestanding build includes it too.
#pragma once
#include <cstdint>

namespace gloamwick {

// ---- 8259 interrupt controller ---------------------------------------------------------------
namespace pic {
inline constexpr std::uint16_t command_port = 0x20;
inline constexpr std::uint16_t mask_port = 0x21;
inline constexpr std::uint8_t end_of_interrupt = 0x20;  // to the command port: non-specific
inline constexpr std::uint8_t irq0_mask = 0x01;         // mask register bit of IRQ0
// The BIOS sets the controller's vectors from 8 on, so IRQ0 (the timer) is vector 8.
inline constexpr std::uint8_t timer_vector = 8;
}  // namespace pic

// ---- 8253/8254 interval timer ----------------------------------------------------------------
namespace pit {
inline constexpr std::uint16_t channel0_port = 0x40;
inline constexpr std::uint16_t channel2_port = 0x42;
inline constexpr std::uint16_t control_port = 0x43;
inline constexpr std::uint32_t input_hz = 1'193'182;
// Control words: bits 7-6 the channel, 5-4 the access (11 low then high byte, 00 latch the
// count), 3-1 the mode (011 square wave).
inline constexpr std::uint8_t channel_bits_shift = 6;
inline constexpr std::uint8_t channel0_square_wave = 0x36;
inline constexpr std::uint8_t channel0_latch = 0x00;
// Read-back (bits 7-6 11): bits 5 and 4 clear latch the count and the status, bit 1 names
// channel 0; the status byte comes first, its bit 7 the channel's output.
inline constexpr std::uint8_t channel0_read_back = 0xC2;
inline constexpr std::uint8_t status_output = 0x80;
// A divisor of 0 counts 65,536 clocks.
inline constexpr std::uint32_t longest_period = 65536;
}  // namespace pit

// ---- Keyboard controller ---------------------------------------------------------------------
namespace keyboard {
inline constexpr std::uint16_t data_port = 0x60;  // the last scan code the keyboard sent
inline constexpr std::uint8_t scan_escape = 0x01;
inline constexpr std::uint8_t scan_enter = 0x1C;
inline constexpr std::uint8_t scan_release = 0x80;  // set in the code a key sends as it is let go
}  // namespace keyboard

// A read of this port is one plain bus cycle: programs read it for a short, fixed delay.
inline constexpr std::uint16_t bus_delay_port = 0x300;

// ---- VGA: video memory and the colour DAC ------------------------------------------------------
namespace vga {
inline constexpr std::uint16_t video_segment = 0xA000;
inline constexpr std::uint32_t video_memory_bytes = 65536;
inline constexpr std::uint8_t text_mode = 0x03;  // 80 x 25 text
inline constexpr std::uint8_t mode_13h = 0x13;   // 320 x 200, 256 colours
// The DAC: an index to a index port, then red, green and blue through the data port, after
// which the index moves to the next entry by itself (255 wraps to 0).
inline constexpr std::uint16_t dac_read_index_port = 0x3C7;   // write; reads of 3C9h start here
inline constexpr std::uint16_t dac_write_index_port = 0x3C8;  // write; reads back the write index
inline constexpr std::uint16_t dac_data_port = 0x3C9;
inline constexpr std::uint32_t dac_entries = 256;
inline constexpr std::uint32_t dac_bytes = 3 * dac_entries;  // 768
inline constexpr std::uint8_t dac_component_mask = 0x3F;     // components are 6 bits wide
}  // namespace vga

// ---- Mode 13h: one byte a pixel, row after row, from the start of video memory --------------
namespace mode13h {
inline constexpr std::uint32_t width = 320;
inline constexpr std::uint32_t height = 200;
inline constexpr std::uint32_t screen_bytes = width * height;  // 64,000
}  // namespace mode13h

// ---- GF1 synthesiser of the Gravis UltraSound ----------------------------------------------------
namespace gf1 {
inline constexpr std::uint32_t voice_count = 32;
inline constexpr std::uint32_t min_active_voices = 14;
inline constexpr std::uint32_t max_memory_bytes = 1u << 20;
// The mixer's clock: the card mixes mixing_clock_hz / active voices frames a second.
inline constexpr std::uint32_t mixing_clock_hz = 617'400;

// The card's I/O base is 2X0, X set by a jumper from 1 to 6; it answers 2X0-2XF and 3X0-3XF.
inline constexpr std::uint16_t first_base = 0x210;
inline constexpr std::uint16_t last_base = 0x260;
inline constexpr std::uint16_t base_step = 0x10;
inline constexpr std::uint16_t ports_span = 0x10;
inline constexpr std::uint16_t high_ports_offset = 0x100;

// Ports, as offsets from the base.
inline constexpr std::uint16_t mix_control_port = 0x000;      // write
inline constexpr std::uint16_t irq_status_port = 0x006;       // read
inline constexpr std::uint16_t timer_control_port = 0x008;
inline constexpr std::uint16_t timer_data_port = 0x009;
inline constexpr std::uint16_t irq_dma_control_port = 0x00B;  // write
inline constexpr std::uint16_t voice_select_port = 0x102;     // the voice (0-31) voice registers address
inline constexpr std::uint16_t register_select_port = 0x103;
inline constexpr std::uint16_t data_low_port = 0x104;   // a 16-bit register's low byte; a 16-bit access covers both
inline constexpr std::uint16_t data_high_port = 0x105;  // its high byte, or an 8-bit register's value
inline constexpr std::uint16_t memory_data_port = 0x107;  // the card memory byte at memory_address_low/high

// Voice registers of the selected voice, by write number; 00h-0Dh read at number + read_offset.
inline constexpr std::uint8_t voice_control = 0x00;
inline constexpr std::uint8_t frequency_control = 0x01;  // address step a frame, 1/1024ths of a byte
inline constexpr std::uint8_t start_high = 0x02;
inline constexpr std::uint8_t start_low = 0x03;
inline constexpr std::uint8_t end_high = 0x04;
inline constexpr std::uint8_t end_low = 0x05;
inline constexpr std::uint8_t ramp_rate = 0x06;
inline constexpr std::uint8_t ramp_start = 0x07;
inline constexpr std::uint8_t ramp_end = 0x08;
inline constexpr std::uint8_t current_volume = 0x09;
inline constexpr std::uint8_t current_high = 0x0A;
inline constexpr std::uint8_t current_low = 0x0B;
inline constexpr std::uint8_t pan = 0x0C;
inline constexpr std::uint8_t volume_control = 0x0D;
inline constexpr std::uint8_t active_voices = 0x0E;
inline constexpr std::uint8_t read_offset = 0x80;
inline constexpr std::uint8_t irq_source = 0x8F;  // read only
// Global registers.
inline constexpr std::uint8_t dma_control = 0x41;
inline constexpr std::uint8_t dma_address = 0x42;
inline constexpr std::uint8_t memory_address_low = 0x43;   // card memory address bits 0-15
inline constexpr std::uint8_t memory_address_high = 0x44;  // bits 16-19 in bits 0-3
inline constexpr std::uint8_t timer_control = 0x45;
inline constexpr std::uint8_t timer1_count = 0x46;
inline constexpr std::uint8_t timer2_count = 0x47;
inline constexpr std::uint8_t sampling_rate = 0x48;
inline constexpr std::uint8_t sampling_control = 0x49;
inline constexpr std::uint8_t joystick_trim = 0x4B;
inline constexpr std::uint8_t reset = 0x4C;

// Voice control and volume control share one layout, the first for the voice's address,
// the second for its volume ramp.
inline constexpr std::uint8_t control_stopped = 0x01;
inline constexpr std::uint8_t control_stop = 0x02;
inline constexpr std::uint8_t control_stop_bits = control_stopped | control_stop;  // runs only with both clear
inline constexpr std::uint8_t control_16bit = 0x04;     // voice control: 16-bit samples
inline constexpr std::uint8_t control_rollover = 0x04;  // volume control: the voice's end neither stops nor loops it
inline constexpr std::uint8_t control_loop = 0x08;
inline constexpr std::uint8_t control_bidirectional = 0x10;
inline constexpr std::uint8_t control_irq_enable = 0x20;
inline constexpr std::uint8_t control_backwards = 0x40;
inline constexpr std::uint8_t control_irq_pending = 0x80;  // read

// Address registers: the high word's bits 12-0 are address bits 19-7; the low word's
// bits 15-9 are address bits 6-0 and bits 8-0 the top of the address's fraction.
inline constexpr std::uint16_t address_high_bits = 0x1FFF;
inline constexpr int address_high_shift = 7;
inline constexpr std::uint32_t address_low_bits = 0x7F;
inline constexpr int address_low_shift = 9;
inline constexpr std::uint8_t memory_address_high_bits = 0x0F;
inline constexpr std::uint8_t voice_select_bits = 0x1F;

// Ramp rate: bits 7-6 choose 1, 8, 64 or 512 frames between steps, bits 5-0 the step.
inline constexpr int ramp_rate_period_shift = 6;
inline constexpr std::uint8_t ramp_rate_increment_bits = 0x3F;
// Pan: 16 positions, 0 hard left, 7 the centre, 15 hard right.
inline constexpr std::uint8_t pan_bits = 0x0F;
inline constexpr std::uint8_t pan_centre = 7;
// Active voices: bits 5-0 hold the count minus one, bits 7-6 are written set.
inline constexpr std::uint8_t active_voices_count_bits = 0x3F;
inline constexpr std::uint8_t active_voices_fixed_bits = 0xC0;
constexpr std::uint8_t active_voices_value(std::uint32_t count) {
    return static_cast<std::uint8_t>((count - 1) | active_voices_fixed_bits);
}

// Reset: the synthesiser runs, its output reaches the mixer, its interrupts are enabled.
inline constexpr std::uint8_t reset_hold = 0x00;
inline constexpr std::uint8_t reset_run = 0x01;
inline constexpr std::uint8_t reset_output_enable = 0x02;
inline constexpr std::uint8_t reset_irq_enable = 0x04;
inline constexpr std::uint8_t reset_bits = reset_run | reset_output_enable | reset_irq_enable;
// Mix control (1 disables a line, 1 enables the microphone and the latches).
inline constexpr std::uint8_t mix_line_in_disable = 0x01;
inline constexpr std::uint8_t mix_line_out_disable = 0x02;
inline constexpr std::uint8_t mix_microphone_enable = 0x04;
inline constexpr std::uint8_t mix_latches_enable = 0x08;
// IRQ status: a voice's wavetable interrupt, a voice's volume-ramp interrupt.
inline constexpr std::uint8_t irq_status_wave = 0x20;
inline constexpr std::uint8_t irq_status_volume = 0x40;
// IRQ source: the lowest voice with an interrupt pending in bits 4-0, bit 5 set, and bits 7
// and 6 low while its wavetable and its volume interrupt are pending; 0xFF when none is.
inline constexpr std::uint8_t irq_source_voice_bits = 0x1F;
inline constexpr std::uint8_t irq_source_set = 0x20;
inline constexpr std::uint8_t irq_source_no_volume = 0x40;
inline constexpr std::uint8_t irq_source_no_wave = 0x80;
inline constexpr std::uint8_t irq_source_none = 0xFF;
// DMA control and sampling control: bit 6 reads as the DMA interrupt's latch.
inline constexpr std::uint8_t dma_irq_pending = 0x40;
}  // namespace gf1

}  // namespace gloamwick
