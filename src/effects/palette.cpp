// The two shade-range loaders: palette 1 scaled by a brightness level, and the mix of
// two palettes at a blend factor. Both load DAC entries 0-63 entry by entry through the
// DAC ports: index to 3C8h, then red, green and blue to 3C9h.
#include "data/embedded.h"
#include "effects/effects.h"

namespace gloamwick {
namespace {
constexpr std::uint16_t dac_write_index_port = 0x3C8;
constexpr std::uint16_t dac_data_port = 0x3C9;
constexpr int palette_bytes = 192;
}  // namespace

const std::uint8_t* palette(int n) { return data::palettes + palette_bytes * (n - 1); }

void set_palette_level(pc::Pc& pc, const PaletteState& state) {
    const std::uint8_t* source = palette(1);
    for (int entry = 0; entry < 64; ++entry) {
        pc.out8(dac_write_index_port, static_cast<std::uint8_t>(entry));
        for (int c = 0; c < 3; ++c) {
            const unsigned v = source[3 * entry + c];
            pc.out8(dac_data_port, static_cast<std::uint8_t>((v * state.palette_level) >> 6));
        }
    }
}

// a + ((b - a) x factor) >> 7 with a signed 16-bit difference and product and an
// arithmetic shift: the quotient is floored, so a falling component moves by a step as
// soon as the factor is 1, while a rising one waits until the product reaches 128.
void blend_palettes(pc::Pc& pc, const PaletteState& state) {
    for (int entry = 0; entry < 64; ++entry) {
        pc.out8(dac_write_index_port, static_cast<std::uint8_t>(entry));
        for (int c = 0; c < 3; ++c) {
            const std::int16_t from = state.blend_from[3 * entry + c];
            const std::int16_t to = state.blend_to[3 * entry + c];
            const auto difference = static_cast<std::int16_t>(to - from);
            const auto product = static_cast<std::int16_t>(difference * state.blend_factor);
            pc.out8(dac_data_port, static_cast<std::uint8_t>(from + (product >> 7)));
        }
    }
}

}  // namespace gloamwick
