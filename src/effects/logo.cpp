// The logo melt: one smoothing pass over the logo's area of video memory, in place, row
// by row and left to right. Each pixel becomes a quarter of its old value, a quarter of
// its old right neighbour and half of its new left neighbour, each halving dropping its
// fraction, so values are carried along the row to the right and the picture darkens.
#include "effects/effects.h"

namespace gloamwick {
void blur_logo(Machine& machine) {
    std::uint8_t* screen = video_memory(machine);
    for (std::uint32_t y = logo_top; y < logo_top + logo_height; ++y) {
        // The columns beside the logo (31 and 288) are read as neighbours, never written.
        std::uint8_t* p = screen + screen_width * y;
        for (std::uint32_t x = logo_left; x < logo_left + logo_width; ++x) {
            // p[x - 1] is the value this pass has just written; p[x + 1] is still the old one.
            const auto s = static_cast<std::uint8_t>(p[x + 1] + p[x]) >> 1;
            p[x] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(s + p[x - 1]) >> 1);
        }
    }
}

}  // namespace gloamwick
