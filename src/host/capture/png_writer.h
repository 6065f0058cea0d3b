// One frame as a PNG file: 320 x 200, indexed colour, the 256 DAC entries as its palette
// (each 6-bit component c stored as the 8-bit (c << 2) | (c >> 4), so c = stored >> 2),
// and the bytes of video memory as its pixels. Decoding it gives the raw frame back.
#pragma once
#include <cstdint>
#include <string>

#include "host/core/rgba_image.h"

namespace gloamwick::host {

// Writes through OutputFile (temporary name, then rename); false with `error` set.
bool write_frame_png(const std::string& path, const std::uint8_t* video_memory, const std::uint8_t* dac,
                     std::string& error);

// A study frame (the picture and the study views) as an RGB PNG, the same way.
bool write_image_png(const std::string& path, const RgbaImage& picture, std::string& error);

}  // namespace gloamwick::host
