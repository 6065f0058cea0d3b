// The renderer's exact 16-bit arithmetic, shared by its stages: the wrap of a 16-bit
// register and the step of an exact interpolation.
#pragma once
#include <array>
#include <cstdint>

namespace gloamwick {

// The low 16 bits of v as a signed value: what a 16-bit register holds after the operation.
constexpr std::int16_t wrap16(int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// The step of an interpolation from one byte value to another: the difference moved one
// further from zero, so equal ends give +1. Value k of n is then start + k * step / n,
// truncated, which reaches the far end exactly when n is at least |difference| + 1.
constexpr std::int16_t interpolation_step(std::uint8_t from, std::uint8_t to) {
    return static_cast<std::int16_t>(to >= from ? to - from + 1 : to - from - 1);
}

// Interpolation divides a 16-bit accumulator by a count of rows (at most 200) or of pixels
// (at most 320), truncating towards zero. The division is done as a multiplication by
// floor(2^32 / n) + 1 and a shift: for every |accumulator| up to 32768 and every n up to
// 320 the product's excess stays below 1/n, so the quotient is exactly the truncated one
// (the tests check every pair). It takes one multiplication instead of a division per pixel.
inline constexpr int max_interpolation_count = 320;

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

}  // namespace gloamwick
