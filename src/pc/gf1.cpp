// The GF1 card: port decoding and the register protocol, card memory, and the mixer that
// steps each active voice through card memory and sums them into 16-bit stereo.
#include "pc/gf1.h"

#include <algorithm>

namespace gloamwick::pc {
namespace {

// Addresses are kept in 1/1024ths of a byte: the frequency control value is the step per
// output frame in those units, so a voice advances value / 1024 bytes each frame.
constexpr int fraction_bits = 10;
constexpr std::uint32_t address_mask = (gf1::max_memory_bytes << fraction_bits) - 1;

// The address registers' layout (gf1::address_high_bits and the shifts): the high word
// holds the address's bits 19-7, the low word its bits 6-0 above the fraction's top nine
// bits, so a position's bits 26-17 go to the high word and bits 16-1 to the low word.
constexpr int high_part_shift = fraction_bits + gf1::address_high_shift;
constexpr std::uint32_t low_part = (1u << high_part_shift) - 1;
constexpr std::uint32_t low_fraction_bits = (1u << gf1::address_low_shift) - 1;   // 0x1FF
std::uint16_t address_high_image(std::uint32_t position) {
    return static_cast<std::uint16_t>((position >> high_part_shift) & gf1::address_high_bits);
}
std::uint16_t address_low_image(std::uint32_t position) {
    return static_cast<std::uint16_t>((((position >> fraction_bits) & gf1::address_low_bits) << gf1::address_low_shift) |
                                      ((position >> 1) & low_fraction_bits));
}
std::uint32_t with_address_high(std::uint32_t position, std::uint16_t image) {
    return (position & low_part) | ((image & std::uint32_t{gf1::address_high_bits}) << high_part_shift);
}
std::uint32_t with_address_low(std::uint32_t position, std::uint16_t image) {
    return (position & ~low_part) | (((image >> gf1::address_low_shift) & gf1::address_low_bits) << fraction_bits) |
           ((image & low_fraction_bits) << 1);
}

// The 16-bit registers, in write and read numbering; every other register is 8-bit.
bool is_wide_register(std::uint8_t number) {
    if (number == gf1::dma_address || number == gf1::memory_address_low) return true;
    if (number >= gf1::read_offset) number = static_cast<std::uint8_t>(number - gf1::read_offset);
    switch (number) {
    case gf1::frequency_control:
    case gf1::start_high:
    case gf1::start_low:
    case gf1::end_high:
    case gf1::end_low:
    case gf1::current_volume:
    case gf1::current_high:
    case gf1::current_low:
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
    : now_(now), cpu_lock_(cpu_lock), base_(base),
      port_map_{{{base, static_cast<std::uint16_t>(base + gf1::ports_span - 1)},
                 {static_cast<std::uint16_t>(base + gf1::high_ports_offset),
                  static_cast<std::uint16_t>(base + gf1::high_ports_offset + gf1::ports_span - 1)}}},
      memory_bytes_(std::min(memory_bytes, gf1::max_memory_bytes)),
      memory_(gf1::max_memory_bytes, 0xFF) {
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
    case gf1::irq_status_port: {
        std::uint8_t status = 0;
        for (std::uint32_t i = 0; i < gf1::voice_count; ++i) {
            if (state_.voices[i].wave_irq_pending) status |= gf1::irq_status_wave;
            if (state_.voices[i].volume_irq_pending) status |= gf1::irq_status_volume;
        }
        return status;
    }
    case gf1::timer_control_port: return state_.timer_control_port;
    case gf1::timer_data_port: return state_.timer_data_port;
    case gf1::voice_select_port: return state_.voice_select;
    case gf1::register_select_port: return state_.register_select;
    case gf1::data_low_port: return static_cast<std::uint8_t>(read_register(state_.register_select, wide));
    case gf1::data_high_port: {
        const std::uint16_t value = read_register(state_.register_select, wide);
        return static_cast<std::uint8_t>(wide ? value >> 8 : value);
    }
    case gf1::memory_data_port: return read_memory(memory_address());
    default: return 0xFF;  // write-only or unused ports: nothing drives the bus
    }
}

void Gf1::write_port(std::uint16_t offset, std::uint8_t value) {
    switch (offset) {
    case gf1::mix_control_port: state_.mix_control = value; break;
    case gf1::timer_control_port: state_.timer_control_port = value; break;
    case gf1::timer_data_port: state_.timer_data_port = value; break;
    case gf1::irq_dma_control_port: state_.irq_dma_control = value; break;
    case gf1::voice_select_port: state_.voice_select = value; break;
    case gf1::register_select_port: state_.register_select = value; break;
    case gf1::data_low_port:
        if (is_wide_register(state_.register_select)) write_register_byte(state_.register_select, value, false);
        break;
    case gf1::data_high_port:
        write_register_byte(state_.register_select, value, is_wide_register(state_.register_select));
        break;
    case gf1::memory_data_port: write_memory(memory_address(), value); break;
    default: break;
    }
}

// ---- Registers ---------------------------------------------------------------------------

std::uint16_t Gf1::register_image(std::uint8_t number) const {
    const Gf1Voice& v = state_.voices[state_.voice_select & gf1::voice_select_bits];
    switch (number) {
    case gf1::frequency_control: return v.frequency_control;
    case gf1::start_high: return address_high_image(v.start);
    case gf1::start_low: return address_low_image(v.start);
    case gf1::end_high: return address_high_image(v.end);
    case gf1::end_low: return address_low_image(v.end);
    case gf1::current_volume: return v.volume;
    case gf1::current_high: return address_high_image(v.current);
    case gf1::current_low: return address_low_image(v.current);
    case gf1::dma_address: return state_.dma_address;
    case gf1::memory_address_low: return state_.memory_address_low;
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
        case gf1::frequency_control: v.frequency_control = image; break;
        case gf1::start_high: v.start = with_address_high(v.start, image); break;
        case gf1::start_low: v.start = with_address_low(v.start, image); break;
        case gf1::end_high: v.end = with_address_high(v.end, image); break;
        case gf1::end_low: v.end = with_address_low(v.end, image); break;
        case gf1::current_volume: v.volume = image; break;
        case gf1::current_high: v.current = with_address_high(v.current, image); break;
        case gf1::current_low: v.current = with_address_low(v.current, image); break;
        case gf1::dma_address: state_.dma_address = image; break;
        case gf1::memory_address_low: state_.memory_address_low = image; break;
        default: break;
        }
        return;
    }
    switch (number) {
    case gf1::voice_control:
        v.voice_control = value & ~gf1::control_irq_pending;
        if (!(value & gf1::control_irq_enable)) v.wave_irq_pending = false;
        break;
    case gf1::ramp_rate: v.ramp_rate = value; break;
    case gf1::ramp_start: v.ramp_start = value; break;
    case gf1::ramp_end: v.ramp_end = value; break;
    case gf1::pan: v.pan = value & gf1::pan_bits; break;
    case gf1::volume_control:
        v.volume_control = value & ~gf1::control_irq_pending;
        if (!(value & gf1::control_irq_enable)) v.volume_irq_pending = false;
        v.ramp_countdown = ramp_periods[v.ramp_rate >> gf1::ramp_rate_period_shift];
        break;
    case gf1::active_voices: state_.active_voices_register = value; break;
    case gf1::dma_control: state_.dma_control = value; break;
    case gf1::memory_address_high: state_.memory_address_high = value; break;
    case gf1::timer_control: state_.timer_control = value; break;
    case gf1::timer1_count: state_.timer1_count = value; break;
    case gf1::timer2_count: state_.timer2_count = value; break;
    case gf1::sampling_rate: state_.sampling_rate = value; break;
    case gf1::sampling_control: state_.sampling_control = value; break;
    case gf1::joystick_trim: state_.joystick_trim = value; break;
    case gf1::reset:
        if (!(value & gf1::reset_run)) {
            // Entering reset clears the card's interrupt latches.
            for (Gf1Voice& voice : state_.voices) voice.wave_irq_pending = voice.volume_irq_pending = false;
        }
        state_.reset = value & gf1::reset_bits;
        break;
    default: break;  // read-only or unused numbers
    }
}

std::uint16_t Gf1::read_register(std::uint8_t number, bool& wide) {
    wide = is_wide_register(number);
    if (number >= gf1::read_offset && number < gf1::read_offset + gf1::active_voices) {
        const Gf1Voice& v = selected();
        const std::uint8_t voice_register = number - gf1::read_offset;
        switch (voice_register) {
        case gf1::voice_control:
            return static_cast<std::uint8_t>(v.voice_control | (v.wave_irq_pending ? gf1::control_irq_pending : 0));
        case gf1::ramp_rate: return v.ramp_rate;
        case gf1::ramp_start: return v.ramp_start;
        case gf1::ramp_end: return v.ramp_end;
        case gf1::pan: return v.pan;
        case gf1::volume_control:
            return static_cast<std::uint8_t>(v.volume_control | (v.volume_irq_pending ? gf1::control_irq_pending : 0));
        default: return register_image(voice_register);
        }
    }
    switch (number) {
    case gf1::active_voices + gf1::read_offset: return state_.active_voices_register;
    case gf1::irq_source: {
        // The lowest voice with an interrupt pending; bits 7 and 6 are low while its
        // wavetable or volume interrupt is pending. Reading clears what it reports.
        for (std::uint32_t i = 0; i < gf1::voice_count; ++i) {
            Gf1Voice& v = state_.voices[i];
            if (!v.wave_irq_pending && !v.volume_irq_pending) continue;
            const auto source = static_cast<std::uint8_t>(gf1::irq_source_set | i |
                                                          (v.wave_irq_pending ? 0 : gf1::irq_source_no_wave) |
                                                          (v.volume_irq_pending ? 0 : gf1::irq_source_no_volume));
            v.wave_irq_pending = v.volume_irq_pending = false;
            return source;
        }
        return gf1::irq_source_none;
    }
    case gf1::dma_control: return state_.dma_control & ~gf1::dma_irq_pending;  // no DMA runs, so no DMA interrupt
    case gf1::dma_address: return state_.dma_address;
    case gf1::memory_address_low: return state_.memory_address_low;
    case gf1::memory_address_high: return state_.memory_address_high;
    case gf1::timer_control: return state_.timer_control;
    case gf1::sampling_rate: return state_.sampling_rate;
    case gf1::sampling_control: return state_.sampling_control & ~gf1::dma_irq_pending;
    case gf1::reset: return state_.reset;
    default: return 0xFF;
    }
}

// ---- Card memory ---------------------------------------------------------------------------

// Only address bits 0-19 reach the memory; where no memory is fitted at an address a
// write is lost and a read finds an undriven data bus.
std::uint8_t Gf1::read_memory(std::uint32_t address) const { return memory_[address & (gf1::max_memory_bytes - 1)]; }

void Gf1::write_memory(std::uint32_t address, std::uint8_t value) {
    address &= gf1::max_memory_bytes - 1;
    if (address < memory_bytes_) memory_[address] = value;
}

// ---- Mixing --------------------------------------------------------------------------------

void Gf1::run_until(PitClock time) {
    const CpuLockScope lock(cpu_lock_);
    render_until(time);
}

void Gf1::catch_up() { render_until(now_); }

void Gf1::render_until(PitClock time) {
    const std::uint64_t target = time * gf1::mixing_clock_hz;
    if (state_.next_frame_time >= target) return;
    // Frames due: those whose time lies before the target.
    const std::uint64_t spacing = std::uint64_t{decoded_active_voices()} * pit::input_hz;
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

void Gf1::set_voice_observer(Gf1VoiceObserver* observer) {
    const CpuLockScope lock(cpu_lock_);
    voice_observer_ = observer;
}

std::int32_t Gf1::voice_sample(const Gf1Voice& v) const {
    const std::uint32_t address = v.current >> fraction_bits;
    const std::int32_t fraction = static_cast<std::int32_t>(v.current & ((1u << fraction_bits) - 1));
    std::int32_t first = 0, second = 0;
    if (v.voice_control & gf1::control_16bit) {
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
    const bool backwards = v.voice_control & gf1::control_backwards;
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
    const bool backwards = v.voice_control & gf1::control_backwards;
    if (v.voice_control & gf1::control_irq_enable) v.wave_irq_pending = true;
    if (v.volume_control & gf1::control_rollover) {
        // Rollover: the interrupt only; the voice plays on.
    } else if (v.voice_control & gf1::control_loop) {
        const std::int64_t length = end - start;
        const std::int64_t over = backwards ? start - position : position - end;
        const std::int64_t within = length > 0 ? over % length : 0;
        if (v.voice_control & gf1::control_bidirectional) {
            v.voice_control ^= gf1::control_backwards;
            position = backwards ? start + within : end - within;
        } else {
            position = backwards ? end - within : start + within;
        }
    } else {
        v.voice_control |= gf1::control_stopped;
        position = backwards ? start : end;
    }
    v.current = static_cast<std::uint32_t>(position) & address_mask;
}

// Volume ramps move the 12-bit volume by the rate's increment every 1, 8, 64 or 512
// frames, between the ramp start and end (their 8 bits are the volume's top 8).
void Gf1::step_ramp(Gf1Voice& v) {
    if (--v.ramp_countdown > 0) return;
    v.ramp_countdown = ramp_periods[v.ramp_rate >> gf1::ramp_rate_period_shift];
    const std::int32_t increment = v.ramp_rate & gf1::ramp_rate_increment_bits;
    const std::int32_t low = std::int32_t{v.ramp_start} << 4, high = std::int32_t{v.ramp_end} << 4;
    const bool down = v.volume_control & gf1::control_backwards;
    std::int32_t volume = (v.volume >> 4) + (down ? -increment : increment);
    const bool crossed = down ? volume <= low : volume >= high;
    if (crossed) {
        if (v.volume_control & gf1::control_irq_enable) v.volume_irq_pending = true;
        if (v.volume_control & gf1::control_loop) {
            if (v.volume_control & gf1::control_bidirectional) {
                v.volume_control ^= gf1::control_backwards;
                volume = down ? low : high;
            } else {
                volume = down ? high : low;
            }
        } else {
            v.volume_control |= gf1::control_stopped;
            volume = down ? low : high;
        }
    }
    volume = std::clamp(volume, 0, 0xFFF);
    v.volume = static_cast<std::uint16_t>((volume << 4) | (v.volume & 0x0F));
}

namespace {
bool voice_running(const Gf1Voice& v) { return !(v.voice_control & gf1::control_stop_bits); }
bool ramp_running(const Gf1Voice& v) { return !(v.volume_control & gf1::control_stop_bits); }
}  // namespace

// The next `frames` output frames into block_ at block_used_: every active voice adds
// into the block's mix, one voice at a time, then the mix is scaled and saturated.
//
// With no listener (a capture of the picture alone) nobody hears the mix: the voices only
// step their addresses and ramps, exactly as they would, and the block stays silent.
void Gf1::render_block(std::size_t frames) {
    std::int16_t* out = &block_[2 * block_used_];
    std::fill(out, out + 2 * frames, std::int16_t{0});
    if (!(state_.reset & gf1::reset_run)) return;  // held in reset: the synthesiser does not run
    const bool heard = output_ != nullptr || voice_observer_ != nullptr;
    if (heard) {
        std::fill(mix_left_.begin(), mix_left_.begin() + static_cast<std::ptrdiff_t>(frames), 0);
        std::fill(mix_right_.begin(), mix_right_.begin() + static_cast<std::ptrdiff_t>(frames), 0);
    }
    const std::uint32_t count = decoded_active_voices();
    if (voice_observer_) {
        observe_voices(frames, count);
    } else {
        for (std::uint32_t i = 0; i < count; ++i) render_voice(state_.voices[i], frames, heard);
    }
    if (!heard || !(state_.reset & gf1::reset_output_enable) || (state_.mix_control & gf1::mix_line_out_disable)) return;
    // Full gain is 2^24 and full pan 2^15: a voice at full volume and full pan passes its
    // samples at their own level.
    for (std::size_t f = 0; f < frames; ++f) {
        out[2 * f] = saturate(mix_left_[f] >> 39);
        out[2 * f + 1] = saturate(mix_right_[f] >> 39);
    }
}

// Every voice mixed as render_block does, each voice's part told to the observer: the mix
// is kept aside while a voice renders alone into it, then the two are summed.
void Gf1::observe_voices(std::size_t frames, std::uint32_t count) {
    const auto span = static_cast<std::ptrdiff_t>(frames);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::copy(mix_left_.begin(), mix_left_.begin() + span, voice_left_.begin());
        std::copy(mix_right_.begin(), mix_right_.begin() + span, voice_right_.begin());
        std::fill(mix_left_.begin(), mix_left_.begin() + span, 0);
        std::fill(mix_right_.begin(), mix_right_.begin() + span, 0);
        render_voice(state_.voices[i], frames, true);
        voice_observer_->voice_played(i, mix_left_.data(), mix_right_.data(), frames);
        for (std::size_t f = 0; f < frames; ++f) {
            mix_left_[f] += voice_left_[f];
            mix_right_[f] += voice_right_[f];
        }
    }
    voice_observer_->block_played(frames);
}

// One voice through `frames` frames: each frame it sounds at its address and volume,
// then steps its address and its volume ramp. Plain forward 8-bit playing without a ramp
// takes the fast loop; everything else goes frame by frame.
void Gf1::render_voice(Gf1Voice& v, std::size_t frames, bool heard) {
    std::size_t f = 0;
    while (f < frames) {
        const bool running = voice_running(v), ramping = ramp_running(v);
        if (!running && !ramping) return;
        if (running && !ramping && !(v.voice_control & (gf1::control_16bit | gf1::control_backwards))) {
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
    constexpr std::uint32_t byte_mask = gf1::max_memory_bytes - 1;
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
    const std::uint32_t count = (state_.active_voices_register & gf1::active_voices_count_bits) + 1u;
    return std::clamp(count, gf1::min_active_voices, gf1::voice_count);
}

// Frame k before the next falls at next_frame_time - k x spacing (in 1/mixing_clock_hz
// PIT clocks); those at or after `time` are the k from 1 up to (next - time) / spacing.
std::uint64_t Gf1::frames_rendered_since(PitClock time) const {
    const CpuLockScope lock(cpu_lock_);
    const std::uint64_t from = time * gf1::mixing_clock_hz;
    if (state_.next_frame_time <= from) return 0;
    const std::uint64_t spacing = std::uint64_t{decoded_active_voices()} * pit::input_hz;
    return std::min<std::uint64_t>(state_.frames_rendered, (state_.next_frame_time - from) / spacing);
}

std::uint32_t Gf1::output_rate_rounded() const {
    const CpuLockScope lock(cpu_lock_);
    const std::uint32_t voices = decoded_active_voices();
    return (2 * gf1::mixing_clock_hz + voices) / (2 * voices);
}

Gf1Voice Gf1::voice(std::uint32_t index) const {
    const CpuLockScope lock(cpu_lock_);
    return state_.voices[index % gf1::voice_count];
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
