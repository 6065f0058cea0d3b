// The renderer's exact 16-bit arithmetic, shared by its stages: the wrap of a 16-bit
// register, and the interpolation start + accumulator / n with its truncating division.
#pragma once
#include <array>
#include <cstdint>

#include "hardware/hardware.h"

namespace gloamwick {

// The low 16 bits of v as a signed value: what a 16-bit register holds after the operation.
constexpr std::int16_t wrap16(int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// -1 for a negative value, +1 otherwise. The sign of a difference of slopes, depths or
// edge ends follows the picture, no pattern a processor can predict, so it is taken from
// the sign bit (an arithmetic shift) rather than by a comparison and a jump.
constexpr int sign_or_one(int v) { return (v >> 31) | 1; }

// The step of an interpolation from one byte value to another: the difference moved one
// further from zero, so equal ends give +1. Value k of n is then start + k * step / n,
// truncated, which reaches the far end exactly when n is at least |difference| + 1.
constexpr std::int16_t interpolation_step(std::uint8_t from, std::uint8_t to) {
    const int difference = to - from;
    return static_cast<std::int16_t>(difference + sign_or_one(difference));
}

// accumulator / n, truncated, for counts up to 320: a multiplication by floor(2^32 / n) + 1
// and a shift, exact for every 16-bit accumulator (docs/ARCHITECTURE.md, "Exact division").
inline constexpr int max_interpolation_count = static_cast<int>(mode13h::width);  // the widest span

constexpr std::array<std::uint64_t, max_interpolation_count + 1> make_interpolation_reciprocals() {
    std::array<std::uint64_t, max_interpolation_count + 1> table{};
    for (int n = 1; n <= max_interpolation_count; ++n) table[n] = (std::uint64_t{1} << 32) / n + 1;
    return table;
}
inline constexpr auto interpolation_reciprocals = make_interpolation_reciprocals();

// accumulator / n, truncated towards zero, given interpolation_reciprocals[n].
constexpr int divide_by_count(std::int16_t accumulator, std::uint64_t reciprocal) {
    const std::uint64_t magnitude = static_cast<std::uint64_t>(accumulator < 0 ? -accumulator : accumulator);
    const int quotient = static_cast<int>((magnitude * reciprocal) >> 32);
    return accumulator < 0 ? -quotient : quotient;
}

// One value interpolated along an edge or a span, start + accumulator / n: from the
// magnitude k x |step| while the accumulator cannot wrap, else from the wrapped accumulator.
class ExactInterpolation {
public:
    ExactInterpolation(std::uint8_t start, std::int16_t step, int n)
        : start_(start),
          step_(step),
          reciprocal_(interpolation_reciprocals[n]),
          magnitude_step_(static_cast<std::uint32_t>((step ^ (step >> 15)) - (step >> 15))),
          sign_(step >> 15),
          wraps_((n - 1) * static_cast<int>(magnitude_step_) > 32767) {}

    std::uint8_t value() const {
        if (wraps_) return static_cast<std::uint8_t>(start_ + divide_by_count(accumulator_, reciprocal_));
        const int quotient = static_cast<int>((magnitude_ * reciprocal_) >> 32);
        return static_cast<std::uint8_t>(start_ + ((quotient ^ sign_) - sign_));
    }

    void advance() {
        accumulator_ = wrap16(accumulator_ + step_);
        magnitude_ += magnitude_step_;
    }

private:
    std::uint8_t start_;
    std::int16_t step_;
    std::int16_t accumulator_ = 0;
    std::uint64_t reciprocal_;
    std::uint32_t magnitude_step_;
    std::uint64_t magnitude_ = 0;
    int sign_;  // 0 for a rising value, -1 for a falling one
    bool wraps_;
};

}  // namespace gloamwick
