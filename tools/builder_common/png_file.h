// Pictures the tools write (docs/ sheets and previews, mesh views): 8-bit RGB PNGs, put in
// place all or nothing like every builder's output.
#pragma once
#include <cstdint>
#include <string>

namespace gloamwick::tools {

// Writes `width` x `height` pixels of three bytes each (red, green, blue), row after row
// from the top, as a PNG at `path`, or throws a SourceFault "PATH: cannot write: why" and
// leaves what was there before.
void write_rgb_png(const std::string& path, int width, int height, const std::uint8_t* rgb);

}  // namespace gloamwick::tools
