// Integer-only math for the sample synthesizer: Q30 sine and powers of two, so that the
// samples come out bit for bit the same whatever compiler or maths library builds the tool.
#pragma once
#include <cstdint>

namespace gloamwick::song {

inline constexpr std::int64_t q30_one = std::int64_t{1} << 30;

// sin(2 pi phase / 2^32) in Q30, from a Taylor series on the quarter wave.
std::int64_t sine_q30(std::uint32_t phase);

// 2^(-x) in Q30 for x >= 0 given in Q16; 0 once the result drops below one unit.
std::int64_t exp2_negative_q30(std::int64_t x_q16);

// Phase increment per sample for a tone of frequency_millihertz at rate_millihertz.
std::uint32_t phase_increment(std::int64_t frequency_millihertz, std::int64_t rate_millihertz);

// Rounds numerator / denominator to the nearest integer, halves away from zero.
std::int64_t divide_rounded(std::int64_t numerator, std::int64_t denominator);

}  // namespace gloamwick::song
