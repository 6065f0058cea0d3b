#include "host/core/audio_resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "pc/gf1.h"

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
    const std::uint64_t in_num = pc::gf1_mixing_clock_hz, out_den = std::uint64_t{active_voices} * output_rate_;
    const std::uint64_t g = std::gcd(in_num, out_den);
    step_num_ = in_num / g;
    step_den_ = out_den / g;
    phase_ = phase_ * step_den_ / old_den;  // a change of rate keeps the position
    phases_ = static_cast<std::uint32_t>(std::min(step_den_, max_phases));

    const double in_rate = double(pc::gf1_mixing_clock_hz) / active_voices;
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

// Output frames whose taps all lie in the history, into output_; when finishing, only
// those up to the last real input frame. Returns how many.
std::size_t AudioResampler::produce(bool finishing) {
    std::size_t made = 0;
    // The silence put before the stream counts as history, not as input.
    const std::uint64_t first_input = half_taps_ - 1;
    while (made < output_capacity_frames) {
        const std::uint64_t last_tap = position_ + half_taps_;
        if (last_tap >= history_start_ + history_frames_) break;
        if (finishing && position_ - first_input >= input_frames_) break;
        const std::uint32_t phase = static_cast<std::uint32_t>(
            phases_ == step_den_ ? phase_ : phase_ * phases_ / step_den_);
        const std::int16_t* c = &table_[std::size_t{phase} * taps_];
        const std::size_t first = static_cast<std::size_t>(position_ - (half_taps_ - 1) - history_start_);
        const std::int16_t* x_left = &history_left_[first];
        const std::int16_t* x_right = &history_right_[first];
        std::int64_t left = 0, right = 0;
        if (fits_32_bits_) {
            std::int32_t left32 = 0, right32 = 0;
            for (std::uint32_t j = 0; j < taps_; ++j) {
                left32 += c[j] * x_left[j];
                right32 += c[j] * x_right[j];
            }
            left = left32;
            right = right32;
        } else {
            for (std::uint32_t j = 0; j < taps_; ++j) {
                left += std::int64_t{c[j]} * x_left[j];
                right += std::int64_t{c[j]} * x_right[j];
            }
        }
        constexpr std::int64_t half = std::int64_t{1} << (coefficient_bits - 1);
        output_[2 * made] = saturate((left + half) >> coefficient_bits);
        output_[2 * made + 1] = saturate((right + half) >> coefficient_bits);
        ++made;
        phase_ += step_num_;
        position_ += phase_ / step_den_;
        phase_ %= step_den_;
    }
    return made;
}

}  // namespace gloamwick::host
