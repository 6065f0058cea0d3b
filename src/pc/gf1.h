// The GF1 synthesiser of a Gravis UltraSound card: its ports, its global and per-voice
// registers, its own sample memory, and the wavetable mixing that turns them into 16-bit
// stereo at the rate the active-voice count sets.
//
//   port       dir     use
//   2X0        write   mix control (line in/out, microphone, latch control)
//   2X6        read    IRQ status: bit 5 a voice's wavetable IRQ, bit 6 a volume-ramp IRQ
//   2X8, 2X9   r/w     timer control and data (kept, no timers are run)
//   2XB        write   IRQ/DMA control (kept)
//   3X2        r/w     voice select: the voice (0-31) that voice registers address
//   3X3        r/w     register select
//   3X4        r/w     data low byte of a 16-bit register (a 16-bit write covers 3X4 and 3X5)
//   3X5        r/w     data high byte of a 16-bit register, or the value of an 8-bit one
//   3X7        r/w     card memory byte at the address in registers 43h/44h
//
// Registers (write number; reads use number + 80h for 00h-0Eh):
//   00 voice control   01 frequency control   02/03 start address high/low
//   04/05 end address high/low   06 ramp rate   07 ramp start   08 ramp end
//   09 current volume   0A/0B current address high/low   0C pan   0D volume control
//   0E active voices   8F voice IRQ source (read)
//   41 DMA control   42 DMA address   43 memory address bits 0-15   44 bits 16-19
//   45 timer control   46/47 timer counts   48 sampling rate   49 sampling control
//   4B joystick trim   4C reset (bit 0 run, bit 1 output enable, bit 2 IRQ enable)
//
// Time: samples fall every active_voices x 1,193,182 / 617,400 PIT clocks, kept as an
// exact fraction. A register write made at time T takes effect from the first output
// sample at or after T; run_until(T) renders every sample before T.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hardware/hardware.h"
#include "pc/cpu_lock.h"
#include "pc/machine_time.h"
#include "pc/port_bus.h"

namespace gloamwick::pc {

// Receives the card's output as it is rendered: interleaved left, right frames, all at
// the rate named by `active_voices` (gf1::mixing_clock_hz / active_voices frames a second).
class Gf1Output {
public:
    virtual ~Gf1Output() = default;
    virtual void take(const std::int16_t* frames, std::size_t frame_count, std::uint32_t active_voices) = 0;
};

// Receives what each voice contributed to the mix, block by block, before the mix is
// scaled and saturated: `left` and `right` are the voice's sums for `frame_count` frames
// (sample x volume gain x pan gain; full scale is 2^39 per 16-bit step). A study host
// attaches one to draw the voices as scopes; with one attached the voices are mixed even
// when no output listens, which leaves every voice where it would be.
class Gf1VoiceObserver {
public:
    virtual ~Gf1VoiceObserver() = default;
    virtual void voice_played(std::uint32_t voice, const std::int64_t* left, const std::int64_t* right,
                              std::size_t frame_count) = 0;
    // Once per block, after every voice: the frames that block held.
    virtual void block_played(std::size_t frame_count) = 0;
};

// One voice's register set, in the card's own register formats where they are kept.
struct Gf1Voice {
    std::uint8_t voice_control = gf1::control_stop_bits;  // bits 0-6 as written; bit 7 is irq_pending
    bool wave_irq_pending = false;
    std::uint16_t frequency_control = 0;
    // Addresses in 1/1024ths of a byte (20 integer bits, 10 fraction bits).
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t current = 0;
    std::uint8_t ramp_rate = 0;
    std::uint8_t ramp_start = 0;
    std::uint8_t ramp_end = 0;
    std::uint16_t volume = 0;              // 12-bit volume in bits 15-4
    std::uint8_t pan = gf1::pan_centre;
    std::uint8_t volume_control = gf1::control_stop_bits;  // bits 0-6 as written; bit 7 is volume_irq_pending
    bool volume_irq_pending = false;
    std::uint32_t ramp_countdown = 0;      // output frames until the next ramp step

    bool operator==(const Gf1Voice&) const = default;
};

class Gf1 final : public PortDevice {
public:
    // `now` is the machine's virtual time, read at every access; `cpu_lock` the machine's
    // lock, taken by every access since a host thread may render or read the card while
    // the program writes it; `base` the I/O base (2X0); `memory_bytes` the card memory
    // fitted, at most 1 MB.
    Gf1(const VirtualTime& now, const CpuLockSlot& cpu_lock, std::uint16_t base, std::uint32_t memory_bytes);
    Gf1(VirtualTime&&, const CpuLockSlot&, std::uint16_t, std::uint32_t) = delete;  // the clock must outlive the card

    std::uint16_t base() const { return base_; }
    // 2X0-2XF and 3X0-3XF.
    std::span<const PortRange> ports() const override { return port_map_; }

    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;

    // Renders every output frame due before `time` (the card catches up with the machine).
    void run_until(PitClock time);
    // Where rendered frames go; none (the default) drops them. Frames are handed over in
    // blocks, always by the end of each run_until.
    void set_output(Gf1Output* output);
    // The observer of each voice's part of the mix (none, the default, costs one test a block).
    void set_voice_observer(Gf1VoiceObserver* observer);

    // ---- For hosts and tests: the card's state as it stands.
    std::uint32_t active_voices() const;
    // Output rate as the exact fraction gf1::mixing_clock_hz / active_voices().
    double output_rate_hz() const { return double(gf1::mixing_clock_hz) / active_voices(); }
    // The rate rounded to whole hertz, halves up (38,588 for 16 voices).
    std::uint32_t output_rate_rounded() const;
    Gf1Voice voice(std::uint32_t index) const;
    // A card memory byte as the card holds it (0xFF where no memory is fitted).
    std::uint8_t memory_byte(std::uint32_t address) const;
    std::uint8_t reset_register() const;
    std::uint8_t mix_control() const;
    std::uint64_t frames_rendered() const;
    // How many of the frames rendered fall at or after `time` (those a host whose sound
    // runs behind the machine has not heard yet), counted at the present voice count.
    std::uint64_t frames_rendered_since(PitClock time) const;

private:
    friend class MachineState;  // copies the state for snapshots
    // A port access at `offset` from the base, the card caught up and locked.
    std::uint8_t read_port(std::uint16_t offset);
    void write_port(std::uint16_t offset, std::uint8_t value);
    std::uint16_t read_register(std::uint8_t number, bool& wide);
    std::uint16_t register_image(std::uint8_t number) const;
    void write_register_byte(std::uint8_t number, std::uint8_t value, bool high_byte);
    std::uint8_t read_memory(std::uint32_t address) const;
    void write_memory(std::uint32_t address, std::uint8_t value);
    void catch_up();
    void render_until(PitClock time);
    // The count the active-voices register gives, for use under the lock.
    std::uint32_t decoded_active_voices() const;
    void render_block(std::size_t frames);
    void render_voice(Gf1Voice& v, std::size_t frames, bool heard);
    void observe_voices(std::size_t frames, std::uint32_t count);
    std::size_t render_voice_fast(Gf1Voice& v, std::size_t from, std::size_t frames);
    std::size_t step_voice_unheard(Gf1Voice& v, std::size_t from, std::size_t frames);
    std::int32_t voice_sample(const Gf1Voice& v) const;
    void step_address(Gf1Voice& v);
    void resolve_boundary(Gf1Voice& v, std::int64_t position);
    void step_ramp(Gf1Voice& v);
    void flush();
    std::uint32_t memory_address() const {
        return ((state_.memory_address_high & std::uint32_t{gf1::memory_address_high_bits}) << 16) |
               state_.memory_address_low;
    }
    Gf1Voice& selected() { return state_.voices[state_.voice_select & gf1::voice_select_bits]; }

    const VirtualTime& now_;
    const CpuLockSlot& cpu_lock_;
    std::uint16_t base_;
    std::array<PortRange, 2> port_map_;
    std::uint32_t memory_bytes_;
    // The whole 1 MB address space; bytes past the fitted memory hold 0xFF and ignore writes.
    std::vector<std::uint8_t> memory_;

    // The registers, the voices and the output timing, which a snapshot (MachineState)
    // copies whole; it takes the memory and the unflushed block apart.
    struct State {
        // Global registers.
        std::uint8_t mix_control = gf1::mix_line_in_disable | gf1::mix_line_out_disable;  // power-on: latches off
        std::uint8_t irq_dma_control = 0;
        std::uint8_t timer_control_port = 0, timer_data_port = 0;
        std::uint8_t voice_select = 0;
        std::uint8_t register_select = 0;
        std::uint8_t active_voices_register = gf1::active_voices_value(gf1::min_active_voices);
        std::uint8_t dma_control = 0;
        std::uint16_t dma_address = 0;
        std::uint16_t memory_address_low = 0;
        std::uint8_t memory_address_high = 0;
        std::uint8_t timer_control = 0, timer1_count = 0, timer2_count = 0;
        std::uint8_t sampling_rate = 0, sampling_control = 0;
        std::uint8_t joystick_trim = 0;
        std::uint8_t reset = gf1::reset_hold;  // held in reset at power-on
        std::array<Gf1Voice, gf1::voice_count> voices{};

        // Output timing: the next frame falls at next_frame_time / gf1::mixing_clock_hz PIT
        // clocks; each frame is active_voices x pit::input_hz of those units after the last.
        std::uint64_t next_frame_time = 0;
        std::uint64_t frames_rendered = 0;

        bool operator==(const State&) const = default;
    };
    State state_;
    Gf1Output* output_ = nullptr;
    Gf1VoiceObserver* voice_observer_ = nullptr;
    static constexpr std::size_t block_frames = 512;
    std::array<std::int16_t, 2 * block_frames> block_{};
    std::size_t block_used_ = 0;
    // The mix of one block before it is scaled and saturated to 16 bits.
    std::array<std::int64_t, block_frames> mix_left_{}, mix_right_{};
    // A voice's own part of the mix, for the voice observer.
    std::array<std::int64_t, block_frames> voice_left_{}, voice_right_{};
};

}  // namespace gloamwick::pc
