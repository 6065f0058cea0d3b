// Sample synthesis from a recipe: sums of decaying partials, harmonic series whose upper
// harmonics die faster (a closing filter), pitch sweeps (drums) and filtered noise, shaped
// by an attack and a release that end in silence, normalised, dithered and stored as
// 8-bit unsigned bytes. Integer arithmetic only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gloamwick::song {

// Quantities are fixed-point with three decimals: 1.5 is stored as 1500.
struct PartialRecipe {
    std::int64_t ratio_milli = 1000;      // of the recipe's pitch
    std::int64_t level_milli = 1000;
    std::int64_t half_life_microseconds = 0;  // 0: no decay
};

struct HarmonicsRecipe {
    int count = 1;                        // harmonics 1..count (odd ones only if odd_only)
    bool odd_only = false;
    std::int64_t ratio_milli = 1000;      // detune of the whole series
    std::int64_t level_milli = 1000;      // harmonic n gets level / n
    std::int64_t half_life_microseconds = 0;
    std::int64_t brightness_half_life_microseconds = 0;  // extra decay per harmonic above 1
};

struct SweepRecipe {
    std::int64_t start_millihertz = 0;
    std::int64_t end_millihertz = 0;
    std::int64_t glide_half_life_microseconds = 1;
    std::int64_t level_milli = 1000;
    std::int64_t half_life_microseconds = 0;
};

struct NoiseRecipe {
    std::int64_t level_milli = 1000;
    std::int64_t half_life_microseconds = 0;
    std::int64_t lowpass_millihertz = 0;   // 0: off
    std::int64_t highpass_millihertz = 0;  // 0: off
};

struct InstrumentRecipe {
    int number = 0;
    int line = 0;                         // of its "instrument N" line in the source
    std::string name;
    int length = 0;                       // bytes
    int volume = 64;                      // default volume
    std::uint8_t reference_note = 0x40;   // pitches and times are as heard at this note
    std::int64_t pitch_millihertz = 0;    // heard fundamental at the reference note
    std::int64_t attack_microseconds = 0;
    std::int64_t release_microseconds = 0;
    std::uint32_t seed = 1;
    std::vector<PartialRecipe> partials;
    std::vector<HarmonicsRecipe> harmonics;
    std::vector<SweepRecipe> sweeps;
    std::vector<NoiseRecipe> noises;
};

struct SampleFacts {
    int peak = 0;               // largest |byte - 128|
    std::int64_t sum = 0;       // sum of (byte - 128): the DC offset times the length
    int first_sound = 0;        // index of the first byte that is not 128
    int last_sound = 0;         // index of the last byte that is not 128
};

// The sample bytes (unsigned, 128 = silence), exactly recipe.length of them. Throws a
// SourceFault (without a place) if the voices add up louder than 4.0.
std::vector<std::uint8_t> synthesize(const InstrumentRecipe& recipe);

SampleFacts measure_sample(const std::vector<std::uint8_t>& bytes);

}  // namespace gloamwick::song
