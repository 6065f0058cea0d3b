// The renderer's exact 16-bit arithmetic, shared by its stages: the wrap of a 16-bit
// register and the step of an exact interpolation.
#pragma once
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

}  // namespace gloamwick
