/*
 * Turns the screen's colour numbers into pixels in three layouts. Each converter first widens the
 * whole DAC into a local palette of 8-bit components, so its loop over the 64,000 pixels is left
 * with a lookup and a copy. No state is kept between calls: the output depends on the video memory
 * and DAC passed in.
 */
#include "host/core/frame_image.h"

#include <cstring>

namespace gloamwick::host {

void expand_dac(const std::uint8_t* dac, std::uint8_t* palette_rgb) {
    for (std::uint32_t i = 0; i < vga::dac_bytes; ++i) palette_rgb[i] = expand_dac_component(dac[i]);
}

void screen_to_rgb24(const std::uint8_t* video_memory, const std::uint8_t* dac, std::uint8_t* rgb) {
    std::uint8_t palette[vga::dac_bytes];
    expand_dac(dac, palette);
    for (std::uint32_t i = 0; i < screen_bytes; ++i) {
        // Three bytes an entry: colour 5 starts at palette byte 15.
        const std::uint8_t* colour = palette + 3 * video_memory[i];
        rgb[3 * i] = colour[0];
        rgb[3 * i + 1] = colour[1];
        rgb[3 * i + 2] = colour[2];
    }
}

void screen_to_rgba32(const std::uint8_t* video_memory, const std::uint8_t* dac, std::uint8_t* rgba) {
    std::uint8_t palette[256][4];
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) palette[i][c] = expand_dac_component(dac[3 * i + c]);
        palette[i][3] = 0xFF;
    }
    for (std::uint32_t i = 0; i < screen_bytes; ++i) std::memcpy(rgba + 4 * i, palette[video_memory[i]], 4);
}

void screen_to_xrgb8888(const std::uint8_t* video_memory, const std::uint8_t* dac, void* pixels, int pitch) {
    std::uint32_t palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = std::uint32_t{expand_dac_component(dac[3 * i])} << 16 |
                     std::uint32_t{expand_dac_component(dac[3 * i + 1])} << 8 |
                     expand_dac_component(dac[3 * i + 2]);
    auto* row_start = static_cast<std::uint8_t*>(pixels);
    // The pitch may exceed the 1,280 bytes of a row's pixels; bytes past them stay untouched.
    for (int y = 0; y < screen_height; ++y, row_start += pitch) {
        std::uint32_t row[screen_width];
        for (int x = 0; x < screen_width; ++x) row[x] = palette[video_memory[y * screen_width + x]];
        // Copied as bytes, so `pixels` need not be aligned for 32-bit words.
        std::memcpy(row_start, row, sizeof row);
    }
}

}  // namespace gloamwick::host
