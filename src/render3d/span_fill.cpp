// The span fill: every row of the triangle from its long-slot end towards its short-slot
// end, depth and shade interpolated exactly, each pixel kept only if strictly nearer.
#include "render3d/arithmetic.h"
#include "render3d/render3d.h"

namespace gloamwick {

// Offsets stay within the 64,000 pixels (draw_faces keeps every corner on the screen), so
// plain pointers step along the span.
void fill_spans(Renderer& renderer, FrameBuffers& buffers, std::uint16_t top, std::uint16_t bottom) {
    const int row_first = renderer.row_offsets[top];
    std::uint8_t* colour_row = buffers.colour_buffer.data() + row_first;
    std::uint8_t* depth_row = buffers.depth_buffer.data() + row_first;

    for (int y = top; y <= bottom; ++y, colour_row += 320, depth_row += 320) {
        const EdgeEntry& entry = renderer.edge_list[y];
        const int direction = sign_or_one(entry.x_short - entry.x_long);
        const int n = (entry.x_short - entry.x_long) * direction + 1;
        std::uint8_t* colour = colour_row + entry.x_long;
        std::uint8_t* depth = depth_row + entry.x_long;
        if (n == 1) {  // most rows of small triangles: the long slot's values, no interpolation
            if (entry.depth_long > *depth) {
                *depth = entry.depth_long;
                *colour = entry.shade_long;
            }
            continue;
        }
        ExactInterpolation depth_value(entry.depth_long, interpolation_step(entry.depth_long, entry.depth_short), n);
        ExactInterpolation shade_value(entry.shade_long, interpolation_step(entry.shade_long, entry.shade_short), n);

        for (int k = 0; k < n; ++k, colour += direction, depth += direction) {
            const std::uint8_t d = depth_value.value();
            if (d > *depth) {
                *depth = d;
                *colour = shade_value.value();
            }
            depth_value.advance();
            shade_value.advance();
        }
    }
}

}  // namespace gloamwick
