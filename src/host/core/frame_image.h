// The 320 x 200 screen of mode 13h as the monitor shows it: each byte of video memory
// looked up in the DAC, whose 6-bit components become 8-bit ones.
#pragma once
#include <cstdint>

#include "hardware/hardware.h"

namespace gloamwick::host {

// The screen's size as window and image sizes take it.
inline constexpr int screen_width = static_cast<int>(mode13h::width);
inline constexpr int screen_height = static_cast<int>(mode13h::height);
inline constexpr std::uint32_t screen_bytes = mode13h::screen_bytes;

// 0-63 onto 0-255 with both ends exact (63 -> 255); v >> 2 gives the 6-bit value back.
constexpr std::uint8_t expand_dac_component(std::uint8_t value) {
    return static_cast<std::uint8_t>((value << 2) | (value >> 4));
}

// The 256 DAC entries as 8-bit r, g, b (768 bytes).
void expand_dac(const std::uint8_t* dac, std::uint8_t* palette_rgb);

// 320 x 200 pixels of r, g, b bytes, row after row.
void screen_to_rgb24(const std::uint8_t* video_memory, const std::uint8_t* dac, std::uint8_t* rgb);

// 320 x 200 pixels of r, g, b, 0xFF bytes, row after row (a browser's image data).
void screen_to_rgba32(const std::uint8_t* video_memory, const std::uint8_t* dac, std::uint8_t* rgba);

// 320 x 200 pixels of 0x00RRGGBB words; `pitch` is the length of a row in bytes.
void screen_to_xrgb8888(const std::uint8_t* video_memory, const std::uint8_t* dac, void* pixels, int pitch);

}  // namespace gloamwick::host
