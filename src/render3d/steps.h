// Fixed-point steps for the renderer's path without SSE2: every value along an edge or a
// span, start + floor(k x m / n) or its falling twin, is an accumulator of 20 fraction bits
// that one addition moves on. The steps come from two tables, without a multiplication or
// a division; docs/ARCHITECTURE.md ("Stepped values") says why every value is exact.
#pragma once
#include <cstdint>

#include "render3d/arithmetic.h"

namespace gloamwick {

inline constexpr int step_fraction_bits = 20;
inline constexpr int largest_step_numerator = 319;  // an edge's x distance

// m / n for m up to 319 and n from 1 to 320 as high[n][m >> 4] + low[n][m & 15], each entry
// the quotient rounded up: in 12.20 fixed point, over by less than two units of the last
// place and never under.
struct StepTable {
    std::uint32_t high[max_interpolation_count + 1][largest_step_numerator / 16 + 1];
    std::uint32_t low[max_interpolation_count + 1][16];
};

constexpr StepTable make_step_table() {
    StepTable table{};
    for (int n = 1; n <= max_interpolation_count; ++n) {
        const auto up = [n](std::uint64_t m) {
            return static_cast<std::uint32_t>(((m << step_fraction_bits) + static_cast<std::uint64_t>(n) - 1) / n);
        };
        for (int j = 0; j <= largest_step_numerator / 16; ++j) table.high[n][j] = up(16u * static_cast<unsigned>(j));
        for (int j = 0; j < 16; ++j) table.low[n][j] = up(static_cast<unsigned>(j));
    }
    return table;
}
inline constexpr StepTable step_table = make_step_table();

constexpr std::uint32_t fixed_quotient(int m, int n) {
    return step_table.high[n][m >> 4] + step_table.low[n][m & 15];
}

// start + floor((offset + k x m) / n) for k = 0, 1, ..., or start - that quotient when
// `falling`; value() is the integer part, of which the callers keep the low byte or, for an
// x, the whole. m and offset up to 319, n from 1 to 320, k below n.
class SteppedValue {
public:
    SteppedValue() = default;
    constexpr SteppedValue(int start, int m, int offset, int n, bool falling) {
        const std::uint32_t mask = falling ? 0xFFFFFFFFu : 0u;
        const std::uint32_t first = offset == 0 ? 0u : fixed_quotient(offset, n);
        const std::uint32_t step = fixed_quotient(m, n);
        // Falling: (start + 1) x 2^20 - 1 - the rising quotient, so that the integer part
        // is start - floor(...), not start - ceil(...).
        accumulator_ = falling ? (static_cast<std::uint32_t>(start + 1) << step_fraction_bits) - 1 - first
                               : (static_cast<std::uint32_t>(start) << step_fraction_bits) + first;
        step_ = (step ^ mask) - mask;
    }
    constexpr int value() const { return static_cast<int>(accumulator_ >> step_fraction_bits); }
    constexpr void advance() { accumulator_ += step_; }

private:
    std::uint32_t accumulator_ = 0;
    std::uint32_t step_ = 0;
};

// The interpolation of an edge or a span from one byte to another over n values, exactly as
// start + accumulator / n while the 16-bit accumulator cannot wrap: step_of's magnitude is
// the magnitude of the step is m, its sign says falling.
constexpr SteppedValue interpolation(std::uint8_t from, std::uint8_t to, int n) {
    const int step = interpolation_step(from, to);
    const int falling = step >> 31;
    return SteppedValue(from, (step ^ falling) - falling, 0, n, falling != 0);
}

// Whether an interpolation over n values with this step wraps the 16-bit accumulator: only
// then the stepped values differ from the rule's, and the exact division takes over.
constexpr bool accumulator_wraps(int step, int n) {
    const int magnitude = step < 0 ? -step : step;
    return n > 128 && (n - 1) * magnitude > 32767;
}

}  // namespace gloamwick
