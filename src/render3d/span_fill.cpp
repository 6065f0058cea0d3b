// The span fill: every row of the triangle from its long-slot end towards its short-slot
// end, depth and shade interpolated exactly, each pixel kept only if strictly nearer.
#include "render3d/arithmetic.h"
#include "render3d/render3d.h"

namespace gloamwick {

void fill_spans(Renderer& renderer, FrameBuffers& buffers, std::uint16_t top, std::uint16_t bottom) {
    std::uint8_t* const colour = buffers.colour_buffer.data();
    std::uint8_t* const depth = buffers.depth_buffer.data();
    std::uint16_t row_base = renderer.row_offsets[top];

    for (int y = top; y <= bottom; ++y, row_base += 320) {
        const EdgeEntry& entry = renderer.edge_list[y];
        const int direction = entry.x_short >= entry.x_long ? 1 : -1;
        const int n = (direction > 0 ? entry.x_short - entry.x_long : entry.x_long - entry.x_short) + 1;
        std::uint16_t offset = row_base + entry.x_long;
        if (n == 1) {  // most rows of small triangles: the long slot's values, no interpolation
            if (entry.depth_long > depth[offset]) {
                depth[offset] = entry.depth_long;
                colour[offset] = entry.shade_long;
            }
            continue;
        }
        ExactInterpolation depth_value(entry.depth_long, interpolation_step(entry.depth_long, entry.depth_short), n);
        ExactInterpolation shade_value(entry.shade_long, interpolation_step(entry.shade_long, entry.shade_short), n);

        for (int k = 0; k < n; ++k) {
            const std::uint8_t d = depth_value.value();
            if (d > depth[offset]) {
                depth[offset] = d;
                colour[offset] = shade_value.value();
            }
            depth_value.advance();
            shade_value.advance();
            offset += direction;
        }
    }
}

}  // namespace gloamwick
