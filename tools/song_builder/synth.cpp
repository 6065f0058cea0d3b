// The sample synthesizer. Every voice component is summed into a Q30 signal at the rate
// the card plays the reference note, a DC blocker keeps the mean at zero, the attack and
// release shape the ends, and the result is scaled to a peak of 126, dithered (TPDF, from
// a fixed xorshift sequence, faded out with the signal) and rounded to 8 bits.
#include "tools/song_builder/synth.h"

#include <algorithm>
#include <cstdlib>

#include "tools/song_builder/fixed_math.h"
#include "tools/song_builder/notes.h"
#include "tools/song_builder/song_text.h"

namespace gloamwick::song {

namespace {

constexpr int target_peak = 126;                 // leaves room for one step of dither
constexpr std::int64_t dc_blocker_millihertz = 10000;
constexpr std::int64_t two_pi_micro = 6283185;   // 2 pi x 10^6

struct Xorshift {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

std::int64_t milli_to_q30(std::int64_t milli) { return milli * q30_one / 1000; }

// How many half-lives have passed after sample t, in Q16.
std::int64_t half_lives_q16(std::int64_t t, std::int64_t half_life_microseconds,
                            std::int64_t rate_millihertz) {
    if (half_life_microseconds <= 0) return 0;
    return (t << 16) * 1000000000 / (rate_millihertz * half_life_microseconds);
}

// Coefficient of a one-pole low-pass at cutoff, in Q30: w / (1 + w), w = 2 pi fc / rate.
std::int64_t one_pole_coefficient(std::int64_t cutoff_millihertz, std::int64_t rate_millihertz) {
    const std::int64_t w = cutoff_millihertz * two_pi_micro / 1000000;
    return w * q30_one / (rate_millihertz + w);
}

std::int64_t samples_of(std::int64_t microseconds, std::int64_t rate_millihertz) {
    return microseconds * rate_millihertz / 1000000000;
}

void add_partials(const InstrumentRecipe& recipe, std::int64_t rate,
                  std::vector<std::int64_t>& signal) {
    for (const PartialRecipe& partial : recipe.partials) {
        const std::uint32_t step =
            phase_increment(recipe.pitch_millihertz * partial.ratio_milli / 1000, rate);
        const std::int64_t level = milli_to_q30(partial.level_milli);
        std::uint32_t phase = 0;
        for (std::size_t t = 0; t < signal.size(); ++t) {
            const std::int64_t amplitude =
                (level * exp2_negative_q30(half_lives_q16(t, partial.half_life_microseconds, rate))) >> 30;
            signal[t] += (amplitude * sine_q30(phase)) >> 30;
            phase += step;
        }
    }
}

void add_harmonics(const InstrumentRecipe& recipe, std::int64_t rate,
                   std::vector<std::int64_t>& signal) {
    for (const HarmonicsRecipe& series : recipe.harmonics) {
        const std::int64_t fundamental = recipe.pitch_millihertz * series.ratio_milli / 1000;
        for (int n = 1; n <= series.count; n += series.odd_only ? 2 : 1) {
            // Nothing at or above the sample's own Nyquist frequency.
            if (fundamental * n * 20 >= rate * 9) break;
            const std::uint32_t step = phase_increment(fundamental * n, rate);
            const std::int64_t level = milli_to_q30(series.level_milli) / n;
            std::uint32_t phase = 0;
            for (std::size_t t = 0; t < signal.size(); ++t) {
                const std::int64_t lives =
                    half_lives_q16(t, series.half_life_microseconds, rate) +
                    (n - 1) * half_lives_q16(t, series.brightness_half_life_microseconds, rate);
                const std::int64_t amplitude = (level * exp2_negative_q30(lives)) >> 30;
                signal[t] += (amplitude * sine_q30(phase)) >> 30;
                phase += step;
            }
        }
    }
}

void add_sweeps(const InstrumentRecipe& recipe, std::int64_t rate,
                std::vector<std::int64_t>& signal) {
    for (const SweepRecipe& sweep : recipe.sweeps) {
        const std::int64_t level = milli_to_q30(sweep.level_milli);
        std::uint32_t phase = 0;
        for (std::size_t t = 0; t < signal.size(); ++t) {
            const std::int64_t glide =
                exp2_negative_q30(half_lives_q16(t, sweep.glide_half_life_microseconds, rate));
            const std::int64_t frequency =
                sweep.end_millihertz + (((sweep.start_millihertz - sweep.end_millihertz) * glide) >> 30);
            const std::int64_t amplitude =
                (level * exp2_negative_q30(half_lives_q16(t, sweep.half_life_microseconds, rate))) >> 30;
            signal[t] += (amplitude * sine_q30(phase)) >> 30;
            phase += phase_increment(frequency, rate);
        }
    }
}

void add_noises(const InstrumentRecipe& recipe, std::int64_t rate,
                std::vector<std::int64_t>& signal) {
    std::uint32_t component = 0;
    for (const NoiseRecipe& noise : recipe.noises) {
        Xorshift random{recipe.seed * 2654435761u + 97u * ++component};
        const std::int64_t level = milli_to_q30(noise.level_milli);
        const std::int64_t lowpass =
            noise.lowpass_millihertz > 0 ? one_pole_coefficient(noise.lowpass_millihertz, rate) : q30_one;
        const std::int64_t highpass =
            noise.highpass_millihertz > 0 ? one_pole_coefficient(noise.highpass_millihertz, rate) : 0;
        std::int64_t low = 0, low_of_high = 0;
        for (std::size_t t = 0; t < signal.size(); ++t) {
            const std::int64_t white = static_cast<std::int32_t>(random.next()) >> 1;  // Q30
            low += ((white - low) * lowpass) >> 30;
            low_of_high += ((low - low_of_high) * highpass) >> 30;
            const std::int64_t filtered = low - low_of_high;
            const std::int64_t amplitude =
                (level * exp2_negative_q30(half_lives_q16(t, noise.half_life_microseconds, rate))) >> 30;
            signal[t] += (amplitude * filtered) >> 30;
        }
    }
}

// The loudest signal the later steps can shape in 64 bits: 4.0 in Q30.
constexpr std::int64_t loudest = std::int64_t{4} << 30;

// y = x - x' + r y', r = 1 - w: removes any offset the components leave. The product is
// taken in 128 bits; the recipe limits keep its result well inside 64.
void block_dc(std::int64_t rate, std::vector<std::int64_t>& signal) {
    const std::int64_t keep = q30_one - one_pole_coefficient(dc_blocker_millihertz, rate);
    std::int64_t previous_in = 0, previous_out = 0;
    for (std::int64_t& value : signal) {
        const std::int64_t out =
            value - previous_in + static_cast<std::int64_t>((static_cast<__int128>(keep) * previous_out) >> 30);
        if (out > loudest || out < -loudest) {
            throw SourceFault{"", 0, "its voices add up to more than 4.0, louder than the synthesizer can shape"};
        }
        previous_in = value;
        previous_out = out;
        value = out;
    }
}

// sin^2 ramps: 0 at the first and the last sample, 1 between attack and release.
std::vector<std::int64_t> edge_envelope(const InstrumentRecipe& recipe, std::int64_t rate) {
    const std::int64_t length = recipe.length;
    const std::int64_t attack = std::max<std::int64_t>(2, samples_of(recipe.attack_microseconds, rate));
    const std::int64_t release = std::max<std::int64_t>(2, samples_of(recipe.release_microseconds, rate));
    std::vector<std::int64_t> envelope(length, q30_one);
    auto ramp = [](std::int64_t position, std::int64_t span) {
        const std::int64_t s = sine_q30(static_cast<std::uint32_t>((position << 30) / span));
        return (s * s) >> 30;
    };
    for (std::int64_t t = 0; t < length; ++t) {
        if (t < attack) envelope[t] = ramp(t, attack);
        const std::int64_t from_end = length - 1 - t;
        if (from_end < release) envelope[t] = std::min(envelope[t], ramp(from_end, release));
    }
    return envelope;
}

}  // namespace

std::vector<std::uint8_t> synthesize(const InstrumentRecipe& recipe) {
    const std::int64_t rate = playback_rate_millihertz(recipe.reference_note);
    std::vector<std::int64_t> signal(recipe.length, 0);
    add_partials(recipe, rate, signal);
    add_harmonics(recipe, rate, signal);
    add_sweeps(recipe, rate, signal);
    add_noises(recipe, rate, signal);
    block_dc(rate, signal);

    // Shape the ends, then take out what offset a short, fast-decaying sound still has,
    // in proportion to the envelope so that both ends stay at zero.
    const std::vector<std::int64_t> envelope = edge_envelope(recipe, rate);
    std::int64_t signal_sum = 0, envelope_sum = 0;
    for (std::size_t t = 0; t < signal.size(); ++t) {
        signal[t] = (signal[t] * envelope[t]) >> 30;
        signal_sum += signal[t];
        envelope_sum += envelope[t] >> 10;
    }
    const std::int64_t offset_q20 =
        envelope_sum > 0 ? static_cast<std::int64_t>(static_cast<__int128>(signal_sum) * (1 << 20) / envelope_sum) : 0;
    std::int64_t peak = 1;
    for (std::size_t t = 0; t < signal.size(); ++t) {
        signal[t] -= (offset_q20 * (envelope[t] >> 10)) >> 20;
        peak = std::max(peak, std::abs(signal[t]));
    }

    // Scale to target_peak steps (Q16), dither where there is signal, round to bytes.
    Xorshift random{recipe.seed ^ 0x9E3779B9u};
    std::int64_t follower = 0;
    std::vector<std::uint8_t> bytes(recipe.length);
    for (std::size_t t = 0; t < signal.size(); ++t) {
        const std::int64_t scaled = signal[t] * (std::int64_t{target_peak} << 16) / peak;
        follower = std::max(std::abs(scaled), follower - follower / 256);
        const std::int64_t gate = std::min<std::int64_t>(65536, follower / 2);  // full from 2 steps up
        const std::int64_t triangular =
            std::int64_t{random.next() >> 16} + std::int64_t{random.next() >> 16} - 65536;
        const std::int64_t dither = (((triangular * gate) >> 16) * envelope[t]) >> 30;
        const std::int64_t level = std::clamp<std::int64_t>((scaled + dither + 32768) >> 16, -127, 127);
        bytes[t] = static_cast<std::uint8_t>(level + 128);
    }
    return bytes;
}

SampleFacts measure_sample(const std::vector<std::uint8_t>& bytes) {
    SampleFacts facts;
    facts.first_sound = static_cast<int>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int value = bytes[i] - 128;
        facts.peak = std::max(facts.peak, std::abs(value));
        facts.sum += value;
        if (value != 0) {
            facts.first_sound = std::min(facts.first_sound, static_cast<int>(i));
            facts.last_sound = static_cast<int>(i);
        }
    }
    return facts;
}

}  // namespace gloamwick::song
