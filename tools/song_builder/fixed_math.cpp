// Q30 sine and 2^-x by series in 64-bit integers; every step truncates the same way on
// every build, which is what keeps the synthesized samples reproducible.
#include "tools/song_builder/fixed_math.h"

namespace gloamwick::song {

namespace {
// pi / 2 and ln 2 in Q30.
constexpr std::int64_t half_pi_q30 = 1686629713;
constexpr std::int64_t ln2_q30 = 744261118;

std::int64_t multiply_q30(std::int64_t a, std::int64_t b) { return (a * b) >> 30; }

// sin(x) for x in [0, pi/2] (Q30): x - x^3/3! + x^5/5! ...
std::int64_t sine_quarter(std::int64_t x) {
    const std::int64_t x_squared = multiply_q30(x, x);
    std::int64_t term = x;
    std::int64_t sum = x;
    for (int k = 1; k <= 7; ++k) {
        term = -multiply_q30(term, x_squared) / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}
}  // namespace

std::int64_t sine_q30(std::uint32_t phase) {
    const std::uint32_t quadrant = phase >> 30;
    const std::int64_t fraction = phase & 0x3FFFFFFF;  // position within the quarter, Q30
    const std::int64_t along = (quadrant & 1) ? q30_one - fraction : fraction;
    const std::int64_t value = sine_quarter(multiply_q30(along, half_pi_q30));
    return quadrant >= 2 ? -value : value;
}

std::int64_t exp2_negative_q30(std::int64_t x_q16) {
    if (x_q16 <= 0) return q30_one;
    const std::int64_t whole = x_q16 >> 16;
    if (whole >= 31) return 0;
    // e^(-z) with z = fraction * ln 2 in [0, ln 2): the series converges fast.
    const std::int64_t z = multiply_q30((x_q16 & 0xFFFF) << 14, ln2_q30);
    std::int64_t term = q30_one;
    std::int64_t sum = q30_one;
    for (int k = 1; k <= 12; ++k) {
        term = -multiply_q30(term, z) / k;
        sum += term;
    }
    return sum >> whole;
}

std::uint32_t phase_increment(std::int64_t frequency_millihertz, std::int64_t rate_millihertz) {
    // 2^32 * f / rate, f well below 2^30 mHz so the product fits in 64 bits.
    return static_cast<std::uint32_t>((frequency_millihertz << 32) / rate_millihertz);
}

std::int64_t divide_rounded(std::int64_t numerator, std::int64_t denominator) {
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    return numerator >= 0 ? (numerator + denominator / 2) / denominator
                          : -((-numerator + denominator / 2) / denominator);
}

}  // namespace gloamwick::song
