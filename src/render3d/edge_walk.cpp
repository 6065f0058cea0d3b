// The edge walker: one x per row crossed, by an integer error term, and the edge's depth
// and shade per row, by exact interpolation between its two ends.
#include "render3d/arithmetic.h"
#include "render3d/render3d.h"

namespace gloamwick {
namespace {
std::uint16_t& slot_x(EdgeEntry& entry, EdgeSlot slot) {
    return slot == EdgeSlot::long_slot ? entry.x_long : entry.x_short;
}
}  // namespace

// A steep edge (including the diagonal and a single point) stores each of its rows once;
// a flat edge visits every pixel, so a row keeps the x at which the walk leaves it. The
// error test follows the slope, no pattern a processor can predict, so the step it decides
// is taken through a mask of all ones or zero rather than a jump. x is a 16-bit register:
// a step of 0xFFFF is one to the left.
std::uint16_t walk_edge(Renderer& renderer, std::uint16_t x0, std::uint16_t y0, std::uint16_t x1,
                        std::uint16_t y1, EdgeSlot slot) {
    const std::uint16_t adx = x1 >= x0 ? x1 - x0 : x0 - x1;
    const std::uint16_t x_step = x1 >= x0 ? 1 : 0xFFFF;
    const std::uint16_t dy = y1 - y0;
    std::uint16_t x = x0;
    std::uint16_t y = y0;

    if (dy >= adx) {
        std::uint16_t error = dy >> 1;
        for (int count = dy + 1; count > 0; --count) {
            slot_x(renderer.edge_list[y], slot) = x;
            ++y;
            error += adx;
            const std::uint16_t step_mask = error >= dy ? 0xFFFF : 0;
            error -= dy & step_mask;
            x += x_step & step_mask;
        }
    } else {
        std::uint16_t error = adx >> 1;
        for (int count = adx + 1; count > 0; --count) {
            slot_x(renderer.edge_list[y], slot) = x;
            x += x_step;
            error += dy;
            const std::uint16_t step_mask = error >= adx ? 0xFFFF : 0;
            error -= adx & step_mask;
            y += 1 & step_mask;
        }
    }
    return dy;
}

// Each row's values are computed afresh as start + accumulator / n, truncated towards
// zero, never by stepping a fixed-point increment: the rounding is part of the picture.
void interpolate_edge(Renderer& renderer, std::uint16_t y0, std::uint16_t dy, std::uint8_t depth0,
                      std::uint8_t depth1, std::uint8_t shade0, std::uint8_t shade1, EdgeSlot slot) {
    const int n = dy + 1;
    ExactInterpolation depth(depth0, interpolation_step(depth0, depth1), n);
    ExactInterpolation shade(shade0, interpolation_step(shade0, shade1), n);
    EdgeEntry* entry = &renderer.edge_list[y0];

    if (slot == EdgeSlot::long_slot) {
        for (int k = 0; k < n; ++k, ++entry, depth.advance(), shade.advance()) {
            entry->depth_long = depth.value();
            entry->shade_long = shade.value();
        }
    } else {
        for (int k = 0; k < n; ++k, ++entry, depth.advance(), shade.advance()) {
            entry->depth_short = depth.value();
            entry->shade_short = shade.value();
        }
    }
}

}  // namespace gloamwick
