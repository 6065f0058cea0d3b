// Triangles without SSE2 (the 386 build, the page, any other processor): one pass down the
// rows, the long edge and the short edge of each row stepped together and its span filled
// at once, every x, depth and shade a fixed-point accumulator moved on by one addition
// (render3d/steps.h), so that no row and no pixel multiplies or divides. The EdgeList is
// not written. Where an accumulator of the rule would wrap (edges and spans of more than
// 128 values with steep depths, which the scenes never draw) the exact division takes
// over. The values are exactly the plain routines' (the tests compare every shape).
#include "render3d/render3d.h"
#include "render3d/steps.h"

namespace gloamwick {
namespace {

// One edge from its upper to its lower corner, a row at a time: x as walk_edge leaves it
// on every row but the last (lay_edge's closed form: the offset over dy from the upper x),
// depth and shade as interpolate_edge. dy is at least 1.
struct EdgeSteps {
    SteppedValue x, depth, shade;

    EdgeSteps(const FaceCorner& upper, const FaceCorner& lower) {
        const int x_difference = lower.x - upper.x;
        const int x_sign = x_difference >> 31;
        const int adx = (x_difference ^ x_sign) - x_sign;
        const int dy = lower.y - upper.y;
        const int offset = dy >= adx ? dy >> 1 : adx - (adx >> 1) - 1;
        x = SteppedValue(upper.x, adx, offset, dy, x_sign != 0);
        depth = interpolation(upper.depth, lower.depth, dy + 1);
        shade = interpolation(upper.shade, lower.shade, dy + 1);
    }
    void advance() {
        x.advance();
        depth.advance();
        shade.advance();
    }
};

bool edge_wraps(const FaceCorner& upper, const FaceCorner& lower) {
    const int n = lower.y - upper.y + 1;
    return accumulator_wraps(interpolation_step(upper.depth, lower.depth), n) ||
           accumulator_wraps(interpolation_step(upper.shade, lower.shade), n);
}

// The strict depth test of one pixel: a tie leaves it to what was drawn first.
inline void plot(std::uint8_t* depth, std::ptrdiff_t to_colour, std::uint8_t depth_value, std::uint8_t shade_value) {
    if (depth_value > *depth) {
        *depth = depth_value;
        depth[to_colour] = shade_value;
    }
}

// Rows of a triangle from the long edge towards a short one, `rows` of them, both edges
// stepped on after each; depth_row is the first row's start in DepthBuffer, to_colour the
// distance from there to ColourBuffer.
void fill_rows(std::uint8_t* depth_row, std::ptrdiff_t to_colour, EdgeSteps& long_edge, EdgeSteps& short_edge,
               int rows) {
    for (; rows > 0; --rows, depth_row += screen_width, long_edge.advance(), short_edge.advance()) {
        const int x_long = long_edge.x.value();
        const int x_difference = short_edge.x.value() - x_long;
        const int leftwards = x_difference >> 31;
        const int direction = leftwards | 1;
        const int last = (x_difference ^ leftwards) - leftwards;
        std::uint8_t* depth = depth_row + x_long;
        const auto depth_long = static_cast<std::uint8_t>(long_edge.depth.value());
        const auto shade_long = static_cast<std::uint8_t>(long_edge.shade.value());
        plot(depth, to_colour, depth_long, shade_long);
        if (last == 0) continue;
        const auto depth_short = static_cast<std::uint8_t>(short_edge.depth.value());
        const auto shade_short = static_cast<std::uint8_t>(short_edge.shade.value());
        const int depth_step = interpolation_step(depth_long, depth_short);
        const int shade_step = interpolation_step(shade_long, shade_short);
        if (last == 1) {  // the far pixel is the start and half the step, truncated
            plot(depth + direction, to_colour, static_cast<std::uint8_t>(depth_long + depth_step / 2),
                 static_cast<std::uint8_t>(shade_long + shade_step / 2));
            continue;
        }
        const int n = last + 1;
        if (accumulator_wraps(depth_step, n) || accumulator_wraps(shade_step, n)) {
            const EdgeEntry entry{static_cast<std::uint16_t>(x_long), static_cast<std::uint16_t>(x_long + x_difference),
                                  depth_long, depth_short, shade_long, shade_short};
            fill_span(depth_row + to_colour, depth_row, entry);
            continue;
        }
        SteppedValue depth_value = interpolation(depth_long, depth_short, n);
        SteppedValue shade_value = interpolation(shade_long, shade_short, n);
        for (int k = last; k > 0; --k) {
            depth_value.advance();
            shade_value.advance();
            depth += direction;
            plot(depth, to_colour, static_cast<std::uint8_t>(depth_value.value()),
                 static_cast<std::uint8_t>(shade_value.value()));
        }
    }
}

}  // namespace

// The rows above the middle corner against the upper short edge, the middle row and those
// below it against the lower one (the middle row's values are the lower edge's, as in
// build_edges), and the bottom row apart: both edges end there on the bottom corner, so its
// span is one pixel with the long edge's values.
void draw_stepped_triangle(Renderer& renderer, FrameBuffers& buffers, const Triangle& corners) {
    const FaceCorner& top = corners[0];
    const FaceCorner& middle = corners[1];
    const FaceCorner& bottom = corners[2];
    if (edge_wraps(top, bottom) || edge_wraps(top, middle) || edge_wraps(middle, bottom)) {
        build_edges(renderer, corners);
        fill_spans(renderer, buffers, top.y, bottom.y);
        return;
    }
    std::uint8_t* depth_row = buffers.depth_buffer.data() + renderer.row_offsets[top.y];
    const std::ptrdiff_t to_colour = buffers.colour_buffer.data() - buffers.depth_buffer.data();
    const int rows = bottom.y - top.y;
    if (rows == 0) {  // one row: the long edge's values, those of the top corner
        plot(depth_row + bottom.x, to_colour, top.depth, top.shade);
        return;
    }
    EdgeSteps long_edge(top, bottom);
    const int upper_rows = middle.y - top.y;
    if (upper_rows > 0) {
        EdgeSteps upper_edge(top, middle);
        fill_rows(depth_row, to_colour, long_edge, upper_edge, upper_rows);
        depth_row += upper_rows * screen_width;
    }
    if (rows > upper_rows) {
        EdgeSteps lower_edge(middle, bottom);
        fill_rows(depth_row, to_colour, long_edge, lower_edge, rows - upper_rows);
        depth_row += (rows - upper_rows) * screen_width;
    }
    plot(depth_row + bottom.x, to_colour, static_cast<std::uint8_t>(long_edge.depth.value()),
         static_cast<std::uint8_t>(long_edge.shade.value()));
}

}  // namespace gloamwick
