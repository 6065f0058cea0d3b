// Parameters of the palette loaders, the text routines and the flame, as the scene
// script sets them before each call.
#pragma once
#include <cstdint>

namespace gloamwick {

struct PaletteState {
    std::uint16_t palette_level = 0;
    const std::uint8_t* blend_from = nullptr;  // a 192-byte Palette
    const std::uint8_t* blend_to = nullptr;
    std::int16_t blend_factor = 0;
    friend bool operator==(const PaletteState&, const PaletteState&) = default;
};

struct TextState {
    std::uint16_t text_line = 0;       // position in CreditLines or ClosingLines
    std::uint16_t next_text_line = 0;  // written by draw_flame_text
    friend bool operator==(const TextState&, const TextState&) = default;
};

struct FlameState {
    std::uint16_t flame_count = 0;
    std::uint8_t flame_sources_off = 0;
    friend bool operator==(const FlameState&, const FlameState&) = default;
};

}  // namespace gloamwick
