#include "host/core/audio_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "hardware/hardware.h"
#include "pc/gf1.h"
#include "render3d/sse2_lanes.h"

namespace gloamwick::host {
namespace {

// Zero crossings of the sinc on each side at full bandwidth; the filter widens when it
// also has to band-limit for a lower output rate.
constexpr std::uint32_t half_width = 8;
// The pass band ends at this fraction of the lower Nyquist frequency.
constexpr double cutoff_fraction = 0.90;
constexpr double kaiser_beta = 8.0;
// Rate ratios with more phases than this use the nearest of this many.
constexpr std::uint64_t max_phases = 8192;
constexpr int coefficient_bits = 15;
constexpr std::size_t output_capacity_frames = 4096;

double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

std::int16_t saturate(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767)); }

}  // namespace

bool AudioResampler::start(std::uint32_t output_rate) {
    if (output_rate < 8'000 || output_rate > 192'000) {
        error_ = "cannot resample to " + std::to_string(output_rate) + " Hz: the rate must lie from 8000 to 192000";
        return false;
    }
    output_rate_ = output_rate;
    output_.assign(2 * output_capacity_frames, 0);
    history_left_.clear();
    history_right_.clear();
    history_start_ = input_frames_ = position_ = phase_ = 0;
    history_frames_ = 0;
    step_num_ = step_den_ = 1;
    configure(16);
    return true;
}

// The filter for the card's rate with `active_voices` voices: one row of coefficients per
// phase, each row a Kaiser-windowed sinc sampled at its fractional offset and scaled so
// that its coefficients add up to exactly 1.
void AudioResampler::configure(std::uint32_t active_voices) {
    const std::uint64_t old_den = step_den_;
    active_voices_ = active_voices;
    const std::uint64_t in_num = gf1::mixing_clock_hz, out_den = std::uint64_t{active_voices} * output_rate_;
    const std::uint64_t g = std::gcd(in_num, out_den);
    step_num_ = in_num / g;
    step_den_ = out_den / g;
    phase_ = phase_ * step_den_ / old_den;  // a change of rate keeps the position
    phases_ = static_cast<std::uint32_t>(std::min(step_den_, max_phases));

    const double in_rate = double(gf1::mixing_clock_hz) / active_voices;
    const double bandwidth = std::min(1.0, output_rate_ / in_rate);
    half_taps_ = static_cast<std::uint32_t>(std::ceil(half_width / bandwidth));
    taps_ = 2 * half_taps_;
    const double cutoff = cutoff_fraction * bandwidth;
    table_.assign(std::size_t{phases_} * taps_, 0);
    fits_32_bits_ = true;
    std::vector<double> row(taps_);
    for (std::uint32_t p = 0; p < phases_; ++p) {
        const double t = double(p) / phases_;
        double sum = 0;
        for (std::uint32_t j = 0; j < taps_; ++j) {
            const double x = double(j) - double(half_taps_ - 1) - t;  // from the tap to the output's time
            const double u = x / half_taps_;
            const double window = std::abs(u) < 1 ? bessel_i0(kaiser_beta * std::sqrt(1 - u * u)) / bessel_i0(kaiser_beta) : 0;
            const double y = M_PI * cutoff * x;
            row[j] = (y == 0 ? 1.0 : std::sin(y) / y) * window;
            sum += row[j];
        }
        std::int32_t total = 0, magnitude = 0;
        std::uint32_t largest = 0;
        std::int16_t* coefficients = &table_[std::size_t{p} * taps_];
        for (std::uint32_t j = 0; j < taps_; ++j) {
            coefficients[j] = static_cast<std::int16_t>(std::lround(row[j] / sum * (1 << coefficient_bits)));
            total += coefficients[j];
            if (std::abs(coefficients[j]) > std::abs(coefficients[largest])) largest = j;
        }
        // Exact unity gain: the rounding's remainder goes to the largest coefficient (the
        // centre one, below 0.95, so it stays within 16 bits).
        coefficients[largest] = static_cast<std::int16_t>(coefficients[largest] + (1 << coefficient_bits) - total);
        for (std::uint32_t j = 0; j < taps_; ++j) magnitude += std::abs(coefficients[j]);
        // With magnitudes summing below 2.0 no sum of products of 16-bit samples leaves 32 bits.
        if (magnitude >= (2 << coefficient_bits)) fits_32_bits_ = false;
    }

    if (history_left_.empty()) {
        // The first output lies at input frame 0: silence stands before it for the taps.
        history_left_.assign(2 * slice_frames + 2 * taps_ + 8, 0);
        history_right_.assign(2 * slice_frames + 2 * taps_ + 8, 0);
        history_frames_ = half_taps_ - 1;
        history_start_ = 0;
        position_ = half_taps_ - 1;
    }
}

void AudioResampler::append(const std::int16_t* frames, std::size_t count) {
    // Frames no output needs any more go, so that the history has room.
    const std::uint64_t first_needed = position_ - (half_taps_ - 1);
    if (first_needed > history_start_) {
        const auto drop = static_cast<std::ptrdiff_t>(first_needed - history_start_);
        const auto kept = static_cast<std::ptrdiff_t>(history_frames_);
        std::copy(history_left_.begin() + drop, history_left_.begin() + kept, history_left_.begin());
        std::copy(history_right_.begin() + drop, history_right_.begin() + kept, history_right_.begin());
        history_frames_ -= static_cast<std::size_t>(drop);
        history_start_ += static_cast<std::uint64_t>(drop);
    }
    if (history_frames_ + count > history_left_.size()) {
        history_left_.resize(history_frames_ + count);
        history_right_.resize(history_frames_ + count);
    }
    std::int16_t* left = history_left_.data() + history_frames_;
    std::int16_t* right = history_right_.data() + history_frames_;
    for (std::size_t i = 0; i < count; ++i) {
        left[i] = frames ? frames[2 * i] : 0;
        right[i] = frames ? frames[2 * i + 1] : 0;
    }
    if (frames) input_frames_ += count;
    history_frames_ += count;
}

namespace {

void filter_32(std::uint32_t taps, const std::int16_t* c, const std::int16_t* x_left, const std::int16_t* x_right,
               std::int64_t& left, std::int64_t& right) {
    std::int32_t left32 = 0, right32 = 0;
    for (std::uint32_t j = 0; j < taps; ++j) {
        left32 += c[j] * x_left[j];
        right32 += c[j] * x_right[j];
    }
    left = left32;
    right = right32;
}

void filter_64(std::uint32_t taps, const std::int16_t* c, const std::int16_t* x_left, const std::int16_t* x_right,
               std::int64_t& left, std::int64_t& right) {
    left = right = 0;
    for (std::uint32_t j = 0; j < taps; ++j) {
        left += std::int64_t{c[j]} * x_left[j];
        right += std::int64_t{c[j]} * x_right[j];
    }
}

// The filter's steps through the input: output frame k + 1 lies whole_step input frames
// and fraction_step / den after frame k, the fraction kept below den.
struct Stepping {
    std::uint64_t whole_step, fraction_step, den;
    void advance(std::uint64_t& position, std::uint64_t& phase) const {
        position += whole_step;
        phase += fraction_step;
        if (phase >= den) {
            phase -= den;
            ++position;
        }
    }
};

#if defined(GLOAMWICK_SSE2_LANES)
// The usual case: the filter at full bandwidth (16 taps, an output rate at or above the
// card's, as 48 kHz is), one table row per phase and sums within 32 bits. Output frames
// up to `count` while the taps lie below `history_end`; returns how many. Every partial
// sum stays within 32 bits, so the order of the additions does not matter: the taps go
// eight at a time with products added in pairs (pmaddwd), and the rounded, shifted sums
// are saturated to 16 bits together (packssdw), which is where they lie anyway unless the
// filter rings past full scale.
std::size_t produce_sixteen_taps(const std::int16_t* table, const std::int16_t* history_left,
                                 const std::int16_t* history_right, std::uint64_t history_start,
                                 std::uint64_t history_end, const Stepping& stepping, std::uint64_t& position,
                                 std::uint64_t& phase, std::int16_t* output, std::size_t count) {
    constexpr std::uint64_t half_taps = half_width, taps = 2 * half_taps;
    static_assert(taps == 16, "two loads of eight taps each");
    const auto load = [](const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const Lanes128*>(p)); };
    const Lanes128 rounding = _mm_set1_epi32(1 << (coefficient_bits - 1));
    std::size_t made = 0;
    for (; made < count && position + half_taps < history_end; ++made) {
        const std::int16_t* c = table + taps * phase;
        const auto first = static_cast<std::size_t>(position - (half_taps - 1) - history_start);
        const Lanes128 c0 = load(c), c1 = load(c + 8);
        const Lanes128 l = _mm_add_epi32(_mm_madd_epi16(c0, load(history_left + first)),
                                        _mm_madd_epi16(c1, load(history_left + first + 8)));
        const Lanes128 r = _mm_add_epi32(_mm_madd_epi16(c0, load(history_right + first)),
                                        _mm_madd_epi16(c1, load(history_right + first + 8)));
        // l0 r0 l1 r1 + l2 r2 l3 r3, then the upper half onto the lower: left, right.
        Lanes128 sums = _mm_add_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
        sums = _mm_add_epi32(sums, _mm_unpackhi_epi64(sums, sums));
        // At most 2^31 - 2^15 in magnitude, so adding the half does not overflow.
        sums = _mm_srai_epi32(_mm_add_epi32(sums, rounding), coefficient_bits);
        const std::int32_t frame = _mm_cvtsi128_si32(_mm_packs_epi32(sums, sums));
        std::memcpy(output + 2 * made, &frame, sizeof frame);
        stepping.advance(position, phase);
    }
    return made;
}
#endif

}  // namespace

// Output frames whose taps all lie in the history, into output_; when finishing, only
// those up to the last real input frame. Returns how many.
std::size_t AudioResampler::produce(bool finishing) {
    const Stepping stepping{step_num_ / step_den_, step_num_ % step_den_, step_den_};
    // The silence put before the stream counts as history, not as input.
    const std::uint64_t first_input = half_taps_ - 1;
    const std::uint64_t history_end = history_start_ + history_frames_;
    std::int16_t* output = output_.data();
    std::size_t made = 0;
#if defined(GLOAMWICK_SSE2_LANES)
    if (!finishing && taps_ == 2 * half_width && phases_ == step_den_ && fits_32_bits_) {
        made = produce_sixteen_taps(table_.data(), history_left_.data(), history_right_.data(), history_start_,
                                    history_end, stepping, position_, phase_, output, output_capacity_frames);
    }
#endif
    for (; made < output_capacity_frames; ++made) {
        if (position_ + half_taps_ >= history_end) break;
        if (finishing && position_ - first_input >= input_frames_) break;
        const auto row = static_cast<std::uint32_t>(phases_ == step_den_ ? phase_ : phase_ * phases_ / step_den_);
        const std::int16_t* c = &table_[std::size_t{row} * taps_];
        const auto first = static_cast<std::size_t>(position_ - (half_taps_ - 1) - history_start_);
        std::int64_t left = 0, right = 0;
        if (fits_32_bits_) {
            filter_32(taps_, c, &history_left_[first], &history_right_[first], left, right);
        } else {
            filter_64(taps_, c, &history_left_[first], &history_right_[first], left, right);
        }
        constexpr std::int64_t half = std::int64_t{1} << (coefficient_bits - 1);
        output[2 * made] = saturate((left + half) >> coefficient_bits);
        output[2 * made + 1] = saturate((right + half) >> coefficient_bits);
        stepping.advance(position_, phase_);
    }
    return made;
}

}  // namespace gloamwick::host
