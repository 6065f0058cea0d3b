// The GF1 card: port decoding and the register protocol, card memory, and the mixer that
// steps each active voice through card memory and sums them into 16-bit stereo.
#include "pc/gf1.h"

#include <algorithm>

namespace gloamwick::pc {
namespace {

// Port offsets from the base (2X0).
constexpr std::uint16_t mix_control_port = 0x000;
constexpr std::uint16_t irq_status_port = 0x006;
constexpr std::uint16_t timer_control_port = 0x008;
constexpr std::uint16_t timer_data_port = 0x009;
constexpr std::uint16_t irq_dma_control_port = 0x00B;
constexpr std::uint16_t voice_select_port = 0x102;
constexpr std::uint16_t register_select_port = 0x103;
constexpr std::uint16_t data_low_port = 0x104;
constexpr std::uint16_t data_high_port = 0x105;
constexpr std::uint16_t memory_data_port = 0x107;

// Voice registers (write numbers; the read number is this + 0x80).
constexpr std::uint8_t voice_control_register = 0x00;
constexpr std::uint8_t frequency_control_register = 0x01;
constexpr std::uint8_t start_high_register = 0x02;
constexpr std::uint8_t start_low_register = 0x03;
constexpr std::uint8_t end_high_register = 0x04;
constexpr std::uint8_t end_low_register = 0x05;
constexpr std::uint8_t ramp_rate_register = 0x06;
constexpr std::uint8_t ramp_start_register = 0x07;
constexpr std::uint8_t ramp_end_register = 0x08;
constexpr std::uint8_t current_volume_register = 0x09;
constexpr std::uint8_t current_high_register = 0x0A;
constexpr std::uint8_t current_low_register = 0x0B;
constexpr std::uint8_t pan_register = 0x0C;
constexpr std::uint8_t volume_control_register = 0x0D;
constexpr std::uint8_t active_voices_register = 0x0E;
constexpr std::uint8_t read_offset = 0x80;
constexpr std::uint8_t irq_source_register = 0x8F;
// Global registers.
constexpr std::uint8_t dma_control_register = 0x41;
constexpr std::uint8_t dma_address_register = 0x42;
constexpr std::uint8_t memory_address_low_register = 0x43;
constexpr std::uint8_t memory_address_high_register = 0x44;
constexpr std::uint8_t timer_control_register = 0x45;
constexpr std::uint8_t timer1_count_register = 0x46;
constexpr std::uint8_t timer2_count_register = 0x47;
constexpr std::uint8_t sampling_rate_register = 0x48;
constexpr std::uint8_t sampling_control_register = 0x49;
constexpr std::uint8_t joystick_trim_register = 0x4B;
constexpr std::uint8_t reset_register_number = 0x4C;

// Voice control bits (the volume control register has the same layout for its ramp).
constexpr std::uint8_t control_stopped = 0x01;
constexpr std::uint8_t control_stop = 0x02;
constexpr std::uint8_t control_16bit = 0x04;        // voice control only
constexpr std::uint8_t control_rollover = 0x04;     // volume control only: the voice's end does not stop or loop it
constexpr std::uint8_t control_loop = 0x08;
constexpr std::uint8_t control_bidirectional = 0x10;
constexpr std::uint8_t control_irq_enable = 0x20;
constexpr std::uint8_t control_backwards = 0x40;
constexpr std::uint8_t control_irq_pending = 0x80;

constexpr std::uint8_t reset_run = 0x01;
constexpr std::uint8_t reset_output_enable = 0x02;
constexpr std::uint8_t mix_line_out_disabled = 0x02;

// Addresses are kept in 1/1024ths of a byte: the frequency control value is the step per
// output frame in those units, so a voice advances value / 1024 bytes each frame.
constexpr int fraction_bits = 10;
constexpr std::uint32_t address_mask = (gf1_max_memory_bytes << fraction_bits) - 1;

// The address registers' layout: high word bits 12-0 are address bits 19-7; low word bits
// 15-9 are address bits 6-0 and bits 8-0 the fraction's top nine bits.
std::uint16_t address_high_image(std::uint32_t position) {
    return static_cast<std::uint16_t>((position >> (fraction_bits + 7)) & 0x1FFF);
}
std::uint16_t address_low_image(std::uint32_t position) {
    return static_cast<std::uint16_t>((((position >> fraction_bits) & 0x7F) << 9) | ((position >> 1) & 0x1FF));
}
std::uint32_t with_address_high(std::uint32_t position, std::uint16_t image) {
    constexpr std::uint32_t low_part = (1u << (fraction_bits + 7)) - 1;
    return (position & low_part) | ((image & 0x1FFFu) << (fraction_bits + 7));
}
std::uint32_t with_address_low(std::uint32_t position, std::uint16_t image) {
    constexpr std::uint32_t low_part = (1u << (fraction_bits + 7)) - 1;
    return (position & ~low_part) | (((image >> 9) & 0x7Fu) << fraction_bits) |
           ((image & 0x1FFu) << 1);
}

// The 16-bit registers, in write and read numbering; every other register is 8-bit.
bool is_wide_register(std::uint8_t number) {
    if (number == dma_address_register || number == memory_address_low_register) return true;
    if (number >= read_offset) number = static_cast<std::uint8_t>(number - read_offset);
    switch (number) {
    case frequency_control_register:
    case start_high_register:
    case start_low_register:
    case end_high_register:
    case end_low_register:
    case current_volume_register:
    case current_high_register:
    case current_low_register:
        return true;
    default:
        return false;
    }
}

// The 16 pan positions as left and right gains in 1/32768ths: 0 is hard left, 7 the
// centre (both at -3 dB), 15 hard right, constant power in between.
constexpr std::array<std::array<std::int32_t, 2>, 16> pan_gains{{
    {32767, 0},     {32561, 3669},  {31945, 7291},  {30928, 10822},
    {29522, 14217}, {27745, 17433}, {25618, 20430}, {23170, 23170},
    {20787, 25329}, {18204, 27245}, {15446, 28898}, {12539, 30273},
    {9512, 31356},  {6393, 32137},  {3212, 32609},  {0, 32767},
}};

// The volume law: the 12-bit volume is a 4-bit exponent e and an 8-bit mantissa m, and
// the voice's gain is 2^e x (1 + m / 256), here (256 + m) << e, so that the loudest
// volume (0xFFF) is just under 2^24 and each exponent step is 6 dB.
std::int64_t volume_gain(std::uint16_t volume_register) {
    const std::uint32_t volume = volume_register >> 4;
    return std::int64_t{256 + (volume & 0xFF)} << (volume >> 8);
}

// Output frames between ramp steps for the rate register's two top bits.
constexpr std::array<std::uint32_t, 4> ramp_periods{1, 8, 64, 512};

std::int16_t saturate(std::int64_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
}

}  // namespace

Gf1::Gf1(const VirtualTime& now, const CpuLockSlot& cpu_lock, std::uint16_t base, std::uint32_t memory_bytes)
    : now_(now), cpu_lock_(cpu_lock), base_(base), memory_bytes_(std::min(memory_bytes, gf1_max_memory_bytes)),
      memory_(gf1_max_memory_bytes, 0xFF) {
    std::fill(memory_.begin(), memory_.begin() + memory_bytes_, 0);
}

// ---- Ports -------------------------------------------------------------------------------

std::uint8_t Gf1::read8(std::uint16_t port) {
    const CpuLockScope lock(cpu_lock_);
    catch_up();
    return read_port(static_cast<std::uint16_t>(port - base_));
}

void Gf1::write8(std::uint16_t port, std::uint8_t value) {
    const CpuLockScope lock(cpu_lock_);
    catch_up();
    write_port(static_cast<std::uint16_t>(port - base_), value);
}

std::uint8_t Gf1::read_port(std::uint16_t offset) {
    bool wide = false;
    switch (offset) {
    case irq_status_port: {
        std::uint8_t status = 0;
        for (std::uint32_t i = 0; i < gf1_voice_count; ++i) {
            if (state_.voices[i].wave_irq_pending) status |= 0x20;
            if (state_.voices[i].volume_irq_pending) status |= 0x40;
        }
        return status;
    }
    case timer_control_port: return state_.timer_control_port;
    case timer_data_port: return state_.timer_data_port;
    case voice_select_port: return state_.voice_select;
    case register_select_port: return state_.register_select;
    case data_low_port: return static_cast<std::uint8_t>(read_register(state_.register_select, wide));
    case data_high_port: {
        const std::uint16_t value = read_register(state_.register_select, wide);
        return static_cast<std::uint8_t>(wide ? value >> 8 : value);
    }
    case memory_data_port: return read_memory(memory_address());
    default: return 0xFF;  // write-only or unused ports: nothing drives the bus
    }
}

void Gf1::write_port(std::uint16_t offset, std::uint8_t value) {
    switch (offset) {
    case mix_control_port: state_.mix_control = value; break;
    case timer_control_port: state_.timer_control_port = value; break;
    case timer_data_port: state_.timer_data_port = value; break;
    case irq_dma_control_port: state_.irq_dma_control = value; break;
    case voice_select_port: state_.voice_select = value; break;
    case register_select_port: state_.register_select = value; break;
    case data_low_port:
        if (is_wide_register(state_.register_select)) write_register_byte(state_.register_select, value, false);
        break;
    case data_high_port:
        write_register_byte(state_.register_select, value, is_wide_register(state_.register_select));
        break;
    case memory_data_port: write_memory(memory_address(), value); break;
    default: break;
    }
}

// ---- Registers ---------------------------------------------------------------------------

std::uint16_t Gf1::register_image(std::uint8_t number) const {
    const Gf1Voice& v = state_.voices[state_.voice_select & 0x1F];
    switch (number) {
    case frequency_control_register: return v.frequency_control;
    case start_high_register: return address_high_image(v.start);
    case start_low_register: return address_low_image(v.start);
    case end_high_register: return address_high_image(v.end);
    case end_low_register: return address_low_image(v.end);
    case current_volume_register: return v.volume;
    case current_high_register: return address_high_image(v.current);
    case current_low_register: return address_low_image(v.current);
    case dma_address_register: return state_.dma_address;
    case memory_address_low_register: return state_.memory_address_low;
    default: return 0;
    }
}

void Gf1::write_register_byte(std::uint8_t number, std::uint8_t value, bool high_byte) {
    Gf1Voice& v = selected();
    if (is_wide_register(number)) {
        std::uint16_t image = register_image(number);
        image = high_byte ? static_cast<std::uint16_t>((image & 0x00FF) | (value << 8))
                          : static_cast<std::uint16_t>((image & 0xFF00) | value);
        switch (number) {
        case frequency_control_register: v.frequency_control = image; break;
        case start_high_register: v.start = with_address_high(v.start, image); break;
        case start_low_register: v.start = with_address_low(v.start, image); break;
        case end_high_register: v.end = with_address_high(v.end, image); break;
        case end_low_register: v.end = with_address_low(v.end, image); break;
        case current_volume_register: v.volume = image; break;
        case current_high_register: v.current = with_address_high(v.current, image); break;
        case current_low_register: v.current = with_address_low(v.current, image); break;
        case dma_address_register: state_.dma_address = image; break;
        case memory_address_low_register: state_.memory_address_low = image; break;
        default: break;
        }
        return;
    }
    switch (number) {
    case voice_control_register:
        v.voice_control = value & 0x7F;
        if (!(value & control_irq_enable)) v.wave_irq_pending = false;
        break;
    case ramp_rate_register: v.ramp_rate = value; break;
    case ramp_start_register: v.ramp_start = value; break;
    case ramp_end_register: v.ramp_end = value; break;
    case pan_register: v.pan = value & 0x0F; break;
    case volume_control_register:
        v.volume_control = value & 0x7F;
        if (!(value & control_irq_enable)) v.volume_irq_pending = false;
        v.ramp_countdown = ramp_periods[v.ramp_rate >> 6];
        break;
    case active_voices_register: state_.active_voices_register = value; break;
    case dma_control_register: state_.dma_control = value; break;
    case memory_address_high_register: state_.memory_address_high = value; break;
    case timer_control_register: state_.timer_control = value; break;
    case timer1_count_register: state_.timer1_count = value; break;
    case timer2_count_register: state_.timer2_count = value; break;
    case sampling_rate_register: state_.sampling_rate = value; break;
    case sampling_control_register: state_.sampling_control = value; break;
    case joystick_trim_register: state_.joystick_trim = value; break;
    case reset_register_number:
        if (!(value & reset_run)) {
            // Entering reset clears the card's interrupt latches.
            for (Gf1Voice& voice : state_.voices) voice.wave_irq_pending = voice.volume_irq_pending = false;
        }
        state_.reset = value & 0x07;
        break;
    default: break;  // read-only or unused numbers
    }
}

std::uint16_t Gf1::read_register(std::uint8_t number, bool& wide) {
    wide = is_wide_register(number);
    if (number >= read_offset && number < read_offset + 0x0E) {
        const Gf1Voice& v = selected();
        const std::uint8_t voice_register = number - read_offset;
        switch (voice_register) {
        case voice_control_register:
            return static_cast<std::uint8_t>(v.voice_control | (v.wave_irq_pending ? control_irq_pending : 0));
        case ramp_rate_register: return v.ramp_rate;
        case ramp_start_register: return v.ramp_start;
        case ramp_end_register: return v.ramp_end;
        case pan_register: return v.pan;
        case volume_control_register:
            return static_cast<std::uint8_t>(v.volume_control | (v.volume_irq_pending ? control_irq_pending : 0));
        default: return register_image(voice_register);
        }
    }
    switch (number) {
    case active_voices_register + read_offset: return state_.active_voices_register;
    case irq_source_register: {
        // The lowest voice with an interrupt pending; bits 7 and 6 are low while its
        // wavetable or volume interrupt is pending. Reading clears what it reports.
        for (std::uint32_t i = 0; i < gf1_voice_count; ++i) {
            Gf1Voice& v = state_.voices[i];
            if (!v.wave_irq_pending && !v.volume_irq_pending) continue;
            const auto source = static_cast<std::uint8_t>(0x20 | i | (v.wave_irq_pending ? 0 : 0x80) |
                                                          (v.volume_irq_pending ? 0 : 0x40));
            v.wave_irq_pending = v.volume_irq_pending = false;
            return source;
        }
        return 0xFF;
    }
    case dma_control_register: return state_.dma_control & 0xBF;  // no DMA runs, so no DMA interrupt
    case dma_address_register: return state_.dma_address;
    case memory_address_low_register: return state_.memory_address_low;
    case memory_address_high_register: return state_.memory_address_high;
    case timer_control_register: return state_.timer_control;
    case sampling_rate_register: return state_.sampling_rate;
    case sampling_control_register: return state_.sampling_control & 0xBF;
    case reset_register_number: return state_.reset;
    default: return 0xFF;
    }
}

// ---- Card memory ---------------------------------------------------------------------------

// Only address bits 0-19 reach the memory; where no memory is fitted at an address a
// write is lost and a read finds an undriven data bus.
std::uint8_t Gf1::read_memory(std::uint32_t address) const { return memory_[address & (gf1_max_memory_bytes - 1)]; }

void Gf1::write_memory(std::uint32_t address, std::uint8_t value) {
    address &= gf1_max_memory_bytes - 1;
    if (address < memory_bytes_) memory_[address] = value;
}

// ---- Mixing --------------------------------------------------------------------------------

void Gf1::run_until(PitClock time) {
    const CpuLockScope lock(cpu_lock_);
    render_until(time);
}

void Gf1::catch_up() { render_until(now_); }

void Gf1::render_until(PitClock time) {
    const std::uint64_t target = time * gf1_mixing_clock_hz;
    if (state_.next_frame_time >= target) return;
    // Frames due: those whose time lies before the target.
    const std::uint64_t spacing = std::uint64_t{decoded_active_voices()} * pit_input_hz;
    std::uint64_t due = (target - state_.next_frame_time + spacing - 1) / spacing;
    state_.next_frame_time += due * spacing;
    state_.frames_rendered += due;
    while (due > 0) {
        const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(due, block_frames - block_used_));
        render_block(frames);
        block_used_ += frames;
        due -= frames;
        if (block_used_ == block_frames) flush();
    }
    flush();
}

void Gf1::flush() {
    if (block_used_ == 0) return;
    if (output_) output_->take(block_.data(), block_used_, decoded_active_voices());
    block_used_ = 0;
}

void Gf1::set_output(Gf1Output* output) {
    const CpuLockScope lock(cpu_lock_);
    flush();
    output_ = output;
}

std::int32_t Gf1::voice_sample(const Gf1Voice& v) const {
    const std::uint32_t address = v.current >> fraction_bits;
    const std::int32_t fraction = static_cast<std::int32_t>(v.current & ((1u << fraction_bits) - 1));
    std::int32_t first = 0, second = 0;
    if (v.voice_control & control_16bit) {
        // 16-bit voices address words: within each 256 KB bank, word n lies at byte 2n.
        auto word = [this](std::uint32_t a) {
            const std::uint32_t byte = (a & 0xC0000) | ((a & 0x1FFFF) << 1);
            return static_cast<std::int32_t>(static_cast<std::int16_t>(
                read_memory(byte) | (read_memory(byte + 1) << 8)));
        };
        first = word(address);
        second = word(address + 1);
    } else {
        first = static_cast<std::int8_t>(read_memory(address)) * 256;
        second = static_cast<std::int8_t>(read_memory(address + 1)) * 256;
    }
    // Linear interpolation between the sample at the address and the next one.
    return first + (((second - first) * fraction) >> fraction_bits);
}

// One frame's step through card memory.
void Gf1::step_address(Gf1Voice& v) {
    const bool backwards = v.voice_control & control_backwards;
    const std::int64_t step = backwards ? -std::int64_t{v.frequency_control} : std::int64_t{v.frequency_control};
    const std::int64_t position = std::int64_t{v.current} + step;
    if (backwards ? position <= std::int64_t{v.start} : position >= std::int64_t{v.end}) {
        resolve_boundary(v, position);
    } else {
        v.current = static_cast<std::uint32_t>(position) & address_mask;
    }
}

// What a voice does when its step has reached or passed its end (or, backwards, its start).
void Gf1::resolve_boundary(Gf1Voice& v, std::int64_t position) {
    const std::int64_t start = v.start, end = v.end;
    const bool backwards = v.voice_control & control_backwards;
    if (v.voice_control & control_irq_enable) v.wave_irq_pending = true;
    if (v.volume_control & control_rollover) {
        // Rollover: the interrupt only; the voice plays on.
    } else if (v.voice_control & control_loop) {
        const std::int64_t length = end - start;
        const std::int64_t over = backwards ? start - position : position - end;
        const std::int64_t within = length > 0 ? over % length : 0;
        if (v.voice_control & control_bidirectional) {
            v.voice_control ^= control_backwards;
            position = backwards ? start + within : end - within;
        } else {
            position = backwards ? end - within : start + within;
        }
    } else {
        v.voice_control |= control_stopped;
        position = backwards ? start : end;
    }
    v.current = static_cast<std::uint32_t>(position) & address_mask;
}

// Volume ramps move the 12-bit volume by the rate's increment every 1, 8, 64 or 512
// frames, between the ramp start and end (their 8 bits are the volume's top 8).
void Gf1::step_ramp(Gf1Voice& v) {
    if (--v.ramp_countdown > 0) return;
    v.ramp_countdown = ramp_periods[v.ramp_rate >> 6];
    const std::int32_t increment = v.ramp_rate & 0x3F;
    const std::int32_t low = std::int32_t{v.ramp_start} << 4, high = std::int32_t{v.ramp_end} << 4;
    const bool down = v.volume_control & control_backwards;
    std::int32_t volume = (v.volume >> 4) + (down ? -increment : increment);
    const bool crossed = down ? volume <= low : volume >= high;
    if (crossed) {
        if (v.volume_control & control_irq_enable) v.volume_irq_pending = true;
        if (v.volume_control & control_loop) {
            if (v.volume_control & control_bidirectional) {
                v.volume_control ^= control_backwards;
                volume = down ? low : high;
            } else {
                volume = down ? high : low;
            }
        } else {
            v.volume_control |= control_stopped;
            volume = down ? low : high;
        }
    }
    volume = std::clamp(volume, 0, 0xFFF);
    v.volume = static_cast<std::uint16_t>((volume << 4) | (v.volume & 0x0F));
}

namespace {
bool voice_running(const Gf1Voice& v) { return !(v.voice_control & (control_stopped | control_stop)); }
bool ramp_running(const Gf1Voice& v) { return !(v.volume_control & (control_stopped | control_stop)); }
}  // namespace

// The next `frames` output frames into block_ at block_used_: every active voice adds
// into the block's mix, one voice at a time, then the mix is scaled and saturated.
//
// With no listener (a capture of the picture alone) nobody hears the mix: the voices only
// step their addresses and ramps, exactly as they would, and the block stays silent.
void Gf1::render_block(std::size_t frames) {
    std::int16_t* out = &block_[2 * block_used_];
    std::fill(out, out + 2 * frames, std::int16_t{0});
    if (!(state_.reset & reset_run)) return;  // held in reset: the synthesiser does not run
    const bool heard = output_ != nullptr;
    if (heard) {
        std::fill(mix_left_.begin(), mix_left_.begin() + static_cast<std::ptrdiff_t>(frames), 0);
        std::fill(mix_right_.begin(), mix_right_.begin() + static_cast<std::ptrdiff_t>(frames), 0);
    }
    const std::uint32_t count = decoded_active_voices();
    for (std::uint32_t i = 0; i < count; ++i) render_voice(state_.voices[i], frames, heard);
    if (!heard || !(state_.reset & reset_output_enable) || (state_.mix_control & mix_line_out_disabled)) return;
    // Full gain is 2^24 and full pan 2^15: a voice at full volume and full pan passes its
    // samples at their own level.
    for (std::size_t f = 0; f < frames; ++f) {
        out[2 * f] = saturate(mix_left_[f] >> 39);
        out[2 * f + 1] = saturate(mix_right_[f] >> 39);
    }
}

// One voice through `frames` frames: each frame it sounds at its address and volume,
// then steps its address and its volume ramp. Plain forward 8-bit playing without a ramp
// takes the fast loop; everything else goes frame by frame.
void Gf1::render_voice(Gf1Voice& v, std::size_t frames, bool heard) {
    std::size_t f = 0;
    while (f < frames) {
        const bool running = voice_running(v), ramping = ramp_running(v);
        if (!running && !ramping) return;
        if (running && !ramping && !(v.voice_control & (control_16bit | control_backwards))) {
            f = heard ? render_voice_fast(v, f, frames) : step_voice_unheard(v, f, frames);
            continue;
        }
        if (running) {
            if (heard) {
                const std::int64_t sample = voice_sample(v) * volume_gain(v.volume);
                mix_left_[f] += sample * pan_gains[v.pan][0];
                mix_right_[f] += sample * pan_gains[v.pan][1];
            }
            step_address(v);
        }
        if (ramping) step_ramp(v);
        ++f;
    }
}

// The fast loop: frames from `from` until the block ends or the voice reaches its end;
// returns the frame after the last one rendered.
std::size_t Gf1::render_voice_fast(Gf1Voice& v, std::size_t from, std::size_t frames) {
    const std::uint8_t* memory = memory_.data();
    constexpr std::uint32_t byte_mask = gf1_max_memory_bytes - 1;
    const std::int64_t gain = volume_gain(v.volume);
    const std::int64_t gain_left = gain * pan_gains[v.pan][0], gain_right = gain * pan_gains[v.pan][1];
    const std::uint32_t step = v.frequency_control, end = v.end;
    std::uint32_t position = v.current;
    for (std::size_t f = from; f < frames; ++f) {
        const std::uint32_t address = position >> fraction_bits;
        const std::int32_t fraction = static_cast<std::int32_t>(position & ((1u << fraction_bits) - 1));
        const std::int32_t first = static_cast<std::int8_t>(memory[address & byte_mask]) * 256;
        const std::int32_t second = static_cast<std::int8_t>(memory[(address + 1) & byte_mask]) * 256;
        const std::int64_t sample = first + (((second - first) * fraction) >> fraction_bits);
        mix_left_[f] += sample * gain_left;
        mix_right_[f] += sample * gain_right;
        position += step;
        if (position >= end) {
            resolve_boundary(v, position);
            return f + 1;
        }
    }
    v.current = position & address_mask;
    return frames;
}

// The fast loop's addresses without its sound: the address after k frames is
// current + k x step, so the frame at which it reaches the end comes in one division.
std::size_t Gf1::step_voice_unheard(Gf1Voice& v, std::size_t from, std::size_t frames) {
    const std::uint32_t step = v.frequency_control, end = v.end;
    std::uint32_t position = v.current;
    const std::uint64_t left = frames - from;
    // Frames until the address is at or past the end, counting the one that gets there
    // (the fast loop steps before it tests, so a voice already at its end takes one).
    const std::uint64_t to_end = position >= end ? 1 : step == 0 ? left + 1 : (end - position + step - 1) / step;
    if (to_end <= left) {
        position += static_cast<std::uint32_t>(to_end * step);
        resolve_boundary(v, position);
        return from + static_cast<std::size_t>(to_end);
    }
    position += static_cast<std::uint32_t>(left * step);
    v.current = position & address_mask;
    return frames;
}

// ---- State for hosts and tests -------------------------------------------------------------

std::uint32_t Gf1::active_voices() const {
    const CpuLockScope lock(cpu_lock_);
    return decoded_active_voices();
}

// Bits 0-5 of the active-voice register hold the count minus one; the card runs 14 voices
// at the least and 32 at the most.
std::uint32_t Gf1::decoded_active_voices() const {
    const std::uint32_t count = (state_.active_voices_register & 0x3F) + 1u;
    return std::clamp(count, gf1_min_active_voices, gf1_voice_count);
}

std::uint32_t Gf1::output_rate_rounded() const {
    const CpuLockScope lock(cpu_lock_);
    const std::uint32_t voices = decoded_active_voices();
    return (2 * gf1_mixing_clock_hz + voices) / (2 * voices);
}

Gf1Voice Gf1::voice(std::uint32_t index) const {
    const CpuLockScope lock(cpu_lock_);
    return state_.voices[index % gf1_voice_count];
}

std::uint8_t Gf1::memory_byte(std::uint32_t address) const {
    const CpuLockScope lock(cpu_lock_);
    return read_memory(address);
}

std::uint8_t Gf1::reset_register() const {
    const CpuLockScope lock(cpu_lock_);
    return state_.reset;
}

std::uint8_t Gf1::mix_control() const {
    const CpuLockScope lock(cpu_lock_);
    return state_.mix_control;
}

std::uint64_t Gf1::frames_rendered() const {
    const CpuLockScope lock(cpu_lock_);
    return state_.frames_rendered;
}

}  // namespace gloamwick::pc
