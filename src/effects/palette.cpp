// The two shade-range loaders: palette 1 scaled by a brightness level, and the mix of
// two palettes at a blend factor. Both work out DAC entries 0-63 and load them.
#include <array>

#include "data/embedded.h"
#include "effects/effects.h"

namespace gloamwick {
namespace {
constexpr int shade_entries = 64;
constexpr int palette_bytes = 3 * shade_entries;
}  // namespace

const std::uint8_t* palette(int n) { return data::palettes + palette_bytes * (n - 1); }

void set_palette_level(Machine& machine, const PaletteState& state) {
    const std::uint8_t* source = palette(1);
    std::array<std::uint8_t, palette_bytes> colours;
    for (int i = 0; i < palette_bytes; ++i)
        colours[i] = static_cast<std::uint8_t>((unsigned{source[i]} * state.palette_level) >> 6);
    load_dac_range(machine, 0, shade_entries, colours.data());
}

// a + ((b - a) x factor) >> 7 with a signed 16-bit difference and product and an
// arithmetic shift: the quotient is floored, so a falling component moves by a step as
// soon as the factor is 1, while a rising one waits until the product reaches 128.
void blend_palettes(Machine& machine, const PaletteState& state) {
    std::array<std::uint8_t, palette_bytes> colours;
    for (int i = 0; i < palette_bytes; ++i) {
        const std::int16_t from = state.blend_from[i];
        const std::int16_t to = state.blend_to[i];
        const auto difference = static_cast<std::int16_t>(to - from);
        const auto product = static_cast<std::int16_t>(difference * state.blend_factor);
        colours[i] = static_cast<std::uint8_t>(from + (product >> 7));
    }
    load_dac_range(machine, 0, shade_entries, colours.data());
}

}  // namespace gloamwick
