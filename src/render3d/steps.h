// Fixed-point steps for the renderer's path without lanes: every value along an edge or a
// span, start + floor(k x m / n) or its falling twin, is an accumulator of 20 fraction bits
// that one addition moves on. The steps come from two tables, without a multiplication or
// a division; docs/ARCHITECTURE.md ("Stepped values") says why every value is exact.
#pragma once
#include <cstdint>

#include "render3d/arithmetic.h"

namespace gloamwick {

inline constexpr int step_fraction_bits = 20;
inline constexpr int largest_step_numerator = 319;  // an edge's x distance

// m / n for m up to 319 and n from 1 to 320 as rows[n].high[m >> 4] + rows[n].low[m & 15],
// each entry the quotient rounded up: in 12.20 fixed point, over by less than two units of
// the last place and never under. A row of a count is 144 bytes.
struct StepRow {
    std::uint32_t high[largest_step_numerator / 16 + 1];
    std::uint32_t low[16];
};
static_assert(sizeof(StepRow) == 144);

struct StepTable {
    StepRow rows[max_interpolation_count + 1];
};

constexpr StepTable make_step_table() {
    StepTable table{};
    for (int n = 1; n <= max_interpolation_count; ++n) {
        const auto up = [n](std::uint64_t m) {
            return static_cast<std::uint32_t>(((m << step_fraction_bits) + static_cast<std::uint64_t>(n) - 1) / n);
        };
        for (int j = 0; j <= largest_step_numerator / 16; ++j) table.rows[n].high[j] = up(16u * static_cast<unsigned>(j));
        for (int j = 0; j < 16; ++j) table.rows[n].low[j] = up(static_cast<unsigned>(j));
    }
    return table;
}
inline constexpr StepTable step_table = make_step_table();

constexpr std::uint32_t fixed_quotient(int m, int n) {
    return step_table.rows[n].high[m >> 4] + step_table.rows[n].low[m & 15];
}

// The same quotients for the counts of short edges, 1 to 16, each one entry (rounded up,
// so over by less than one unit): an edge of a small triangle takes one look-up a value.
inline constexpr int small_step_count = 16;
struct SmallStepTable {
    std::uint32_t rows[small_step_count + 1][largest_step_numerator + 1];
};

constexpr SmallStepTable make_small_step_table() {
    SmallStepTable table{};
    for (int n = 1; n <= small_step_count; ++n)
        for (int m = 0; m <= largest_step_numerator; ++m)
            table.rows[n][m] = static_cast<std::uint32_t>(((std::uint64_t{static_cast<unsigned>(m)} << step_fraction_bits) +
                                                           static_cast<std::uint64_t>(n) - 1) / n);
    return table;
}
inline constexpr SmallStepTable small_step_table = make_small_step_table();

// A count's quotients m / n, from either table, and the next count's.
struct StepRowQuotients {
    const StepRow* row;
    constexpr std::uint32_t operator()(int m) const { return row->high[m >> 4] + row->low[m & 15]; }
    constexpr StepRowQuotients next() const { return {row + 1}; }
};
struct SmallRowQuotients {
    const std::uint32_t* row;
    constexpr std::uint32_t operator()(int m) const { return row[m]; }
    constexpr SmallRowQuotients next() const { return {row + largest_step_numerator + 1}; }
};

// A short span's values from its start: offsets[n][difference + 256][k] is k x step / n
// truncated towards zero, the step being the difference of the span's end values moved one
// from zero, for n from 2 to 8 pixels and k below n (for n up to 8 the 16-bit accumulator
// never wraps, so this is the rule's value less the start, as a byte). Indexed by the
// difference itself, the row loop looks its values up without working out the step.
inline constexpr int short_span_pixels = 8;
struct SpanOffsets {
    std::uint8_t offsets[short_span_pixels + 1][513][8];
};

constexpr SpanOffsets make_span_offsets() {
    SpanOffsets table{};
    for (int n = 2; n <= short_span_pixels; ++n)
        for (int difference = -256; difference <= 256; ++difference) {
            const int step = difference < 0 ? difference - 1 : difference + 1;
            for (int k = 0; k < n; ++k) table.offsets[n][difference + 256][k] = static_cast<std::uint8_t>(k * step / n);
        }
    return table;
}
inline constexpr SpanOffsets span_offsets = make_span_offsets();

// start + floor((offset + k x m) / n) for k = 0, 1, ..., or start - that quotient when
// falling; value() is the integer part. An x keeps 20 fraction bits under its 12-bit
// value; a depth or a shade 24 under its byte, the accumulator's top byte, so that the
// byte is read straight from memory. m and offset up to 319, n from 1 to 320, k below n.
template <int FractionBits>
class SteppedValue {
public:
    SteppedValue() = default;  // uninitialized, as a register before its first value
    // `falling` is 0 or all ones; first and step are fixed_quotient(offset, n) and
    // fixed_quotient(m, n), in 12.20. Falling, the accumulator starts at (start + 1) x 2^F - 1
    // less the quotient, so that the integer part is start - floor(...), not start - ceil(...).
    constexpr SteppedValue(int start, std::uint32_t first, std::uint32_t step, std::uint32_t falling)
        : accumulator_((static_cast<std::uint32_t>(start) << FractionBits) +
                       (falling & ((1u << FractionBits) - 1)) + (((first << shift) ^ falling) - falling)),
          step_(((step << shift) ^ falling) - falling) {}
    constexpr int value() const { return static_cast<int>(accumulator_ >> FractionBits); }
    constexpr void advance() { accumulator_ += step_; }

private:
    static constexpr int shift = FractionBits - step_fraction_bits;
    std::uint32_t accumulator_;
    std::uint32_t step_;
};
using SteppedX = SteppedValue<step_fraction_bits>;
using SteppedByte = SteppedValue<24>;

// The interpolation of an edge or a span from one byte to another over the n values whose
// quotients `quotient` gives (n at least 2), exactly as start + accumulator / n while the
// 16-bit accumulator cannot wrap: the step's magnitude is m, its sign says falling.
template <class Quotients>
constexpr SteppedByte interpolation(std::uint8_t from, std::uint8_t to, Quotients quotient) {
    const int difference = to - from;
    const int falling = difference >> 31;
    const int m = ((difference ^ falling) - falling) + 1;
    return SteppedByte(from, 0, quotient(m), static_cast<std::uint32_t>(falling));
}
constexpr SteppedByte interpolation(std::uint8_t from, std::uint8_t to, int n) {
    return interpolation(from, to, StepRowQuotients{&step_table.rows[n]});
}

// Whether an interpolation over n values with this step wraps the 16-bit accumulator: only
// then the stepped values differ from the rule's, and the exact division takes over.
constexpr bool accumulator_wraps(int step, int n) {
    const int magnitude = step < 0 ? -step : step;
    return n > 128 && (n - 1) * magnitude > 32767;
}

}  // namespace gloamwick
