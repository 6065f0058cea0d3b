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
        const std::int16_t depth_step = interpolation_step(entry.depth_long, entry.depth_short);
        const std::int16_t shade_step = interpolation_step(entry.shade_long, entry.shade_short);
        std::int16_t depth_accumulator = 0;
        std::int16_t shade_accumulator = 0;
        const std::uint64_t reciprocal = interpolation_reciprocals[n];
        std::uint16_t offset = row_base + entry.x_long;

        for (int k = 0; k < n; ++k) {
            const std::uint8_t d = static_cast<std::uint8_t>(entry.depth_long + divide_by_count(depth_accumulator, reciprocal));
            if (d > depth[offset]) {
                depth[offset] = d;
                colour[offset] = static_cast<std::uint8_t>(entry.shade_long + divide_by_count(shade_accumulator, reciprocal));
            }
            depth_accumulator = wrap16(depth_accumulator + depth_step);
            shade_accumulator = wrap16(shade_accumulator + shade_step);
            offset += direction;
        }
    }
}

}  // namespace gloamwick
