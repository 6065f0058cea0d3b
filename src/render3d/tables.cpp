// The two tables start-up builds, which take every division and every multiplication
// by the screen width out of the per-frame code.
#include "render3d/render3d.h"

namespace gloamwick {

void build_row_offsets(Renderer& renderer) {
    for (std::uint32_t y = 0; y < screen_height; ++y) renderer.row_offsets[y] = static_cast<std::uint16_t>(screen_width * y);
}

// Entry i is 44800 / (350 + i): the perspective scale of depth i, 128 at the eye's
// plane distance and 32 at the far limit.
void build_reciprocal_table(Renderer& renderer) {
    for (unsigned i = 0; i < renderer.reciprocal_table.size(); ++i)
        renderer.reciprocal_table[i] = static_cast<std::uint8_t>(44800u / (350u + i));
}

}  // namespace gloamwick
