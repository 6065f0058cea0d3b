// The edge walker: one x per row crossed, by an integer error term, and the edge's depth
// and shade per row, by exact interpolation between its two ends; and lay_edge, which
// draw_faces uses, doing both in one pass over the edge's rows.
#include "render3d/arithmetic.h"
#include "render3d/render3d.h"

namespace gloamwick {
namespace {
std::uint16_t& slot_x(EdgeEntry& entry, EdgeSlot slot) {
    return slot == EdgeSlot::long_slot ? entry.x_long : entry.x_short;
}

// lay_edge for one slot's three fields.
template <std::uint16_t EdgeEntry::*x_field, std::uint8_t EdgeEntry::*depth_field, std::uint8_t EdgeEntry::*shade_field>
void lay_edge_rows(Renderer& renderer, const FaceCorner& upper, const FaceCorner& lower) {
    const int x_difference = lower.x - upper.x;
    const int x_sign = x_difference >> 31;  // 0 rightwards, -1 leftwards
    const int adx = (x_difference ^ x_sign) - x_sign;
    const int dy = lower.y - upper.y;
    EdgeEntry* entry = &renderer.edge_list[upper.y];
    if (dy == 0) {  // one row: the walk ends there, on x1, with the upper end's values
        entry->*x_field = lower.x;
        entry->*depth_field = upper.depth;
        entry->*shade_field = upper.shade;
        return;
    }
    ExactInterpolation depth(upper.depth, interpolation_step(upper.depth, lower.depth), dy + 1);
    ExactInterpolation shade(upper.shade, interpolation_step(upper.shade, lower.shade), dy + 1);
    const std::uint64_t reciprocal = interpolation_reciprocals[dy];
    std::uint64_t numerator = static_cast<std::uint64_t>(dy >= adx ? dy >> 1 : adx - (adx >> 1) - 1);
    for (int k = 0; k <= dy; ++k, ++entry, numerator += static_cast<std::uint64_t>(adx)) {
        int along = static_cast<int>((numerator * reciprocal) >> 32);
        along = along < adx ? along : adx;
        entry->*x_field = static_cast<std::uint16_t>(upper.x + ((along ^ x_sign) - x_sign));
        entry->*depth_field = depth.value();
        entry->*shade_field = shade.value();
        depth.advance();
        shade.advance();
    }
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

// The walk in closed form: row k holds min(floor((start + k x adx) / dy), adx) along x,
// start dy >> 1 steep and ceil(adx / 2) - 1 flat (docs/ARCHITECTURE.md, "One pass per edge").
void lay_edge(Renderer& renderer, const FaceCorner& upper, const FaceCorner& lower, EdgeSlot slot) {
    if (slot == EdgeSlot::long_slot)
        lay_edge_rows<&EdgeEntry::x_long, &EdgeEntry::depth_long, &EdgeEntry::shade_long>(renderer, upper, lower);
    else
        lay_edge_rows<&EdgeEntry::x_short, &EdgeEntry::depth_short, &EdgeEntry::shade_short>(renderer, upper, lower);
}

}  // namespace gloamwick
