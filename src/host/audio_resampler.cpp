#include "host/audio_resampler.h"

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
    history_.clear();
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
        std::int32_t total = 0;
        std::uint32_t largest = 0;
        for (std::uint32_t j = 0; j < taps_; ++j) {
            const auto c = static_cast<std::int32_t>(std::lround(row[j] / sum * (1 << coefficient_bits)));
            table_[std::size_t{p} * taps_ + j] = c;
            total += c;
            if (std::abs(c) > std::abs(table_[std::size_t{p} * taps_ + largest])) largest = j;
        }
        table_[std::size_t{p} * taps_ + largest] += (1 << coefficient_bits) - total;  // exact unity gain
    }

    if (history_.empty()) {
        // The first output lies at input frame 0: silence stands before it for the taps.
        history_.assign(2 * (2 * slice_frames + 2 * taps_ + 8), 0);
        history_frames_ = half_taps_ - 1;
        history_start_ = 0;
        position_ = half_taps_ - 1;
    }
}

void AudioResampler::append(const std::int16_t* frames, std::size_t count) {
    // Frames no output needs any more go, so that the history has room.
    const std::uint64_t first_needed = position_ - (half_taps_ - 1);
    if (first_needed > history_start_) {
        const auto drop = static_cast<std::size_t>(first_needed - history_start_);
        std::copy(history_.begin() + static_cast<std::ptrdiff_t>(2 * drop),
                  history_.begin() + static_cast<std::ptrdiff_t>(2 * history_frames_), history_.begin());
        history_frames_ -= drop;
        history_start_ += drop;
    }
    if (2 * (history_frames_ + count) > history_.size()) history_.resize(2 * (history_frames_ + count));
    std::int16_t* at = history_.data() + 2 * history_frames_;
    if (frames) {
        std::copy(frames, frames + 2 * count, at);
        input_frames_ += count;
    } else {
        std::fill(at, at + 2 * count, std::int16_t{0});
    }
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
        const std::int32_t* c = &table_[std::size_t{phase} * taps_];
        const std::int16_t* x = &history_[2 * static_cast<std::size_t>(position_ - (half_taps_ - 1) - history_start_)];
        std::int64_t left = 0, right = 0;
        for (std::uint32_t j = 0; j < taps_; ++j) {
            left += std::int64_t{c[j]} * x[2 * j];
            right += std::int64_t{c[j]} * x[2 * j + 1];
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
