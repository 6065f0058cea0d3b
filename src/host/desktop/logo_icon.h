// The desktop icon, made from the logo: the title's first letter, taken from the logo
// through palette 1 as the opening shows it, on a dark rounded square. The build's
// logo_icon tool writes it as the icon theme's PNGs; the player gives it to its window.
#pragma once
#include <cstdint>
#include <vector>

namespace gloamwick::host {

inline constexpr int logo_width = 256, logo_height = 32;

// The icon of `size` x `size` pixels as RGBA bytes, row after row, from the 256 x 32 logo
// and the six palettes (data/logo.bin, data/palettes.bin); empty when the logo holds no ink.
std::vector<std::uint8_t> logo_icon(int size, const std::uint8_t* logo, const std::uint8_t* palettes);

}  // namespace gloamwick::host
