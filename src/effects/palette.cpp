// The shade range of the DAC (entries 0-63) is loaded entry by entry through the DAC
// ports: index to 3C8h, then red, green and blue to 3C9h.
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

}  // namespace gloamwick
