// The span fill: every row of the triangle from its long-slot end towards its short-slot
// end, depth and shade interpolated exactly, each pixel kept only if strictly nearer.
#include "render3d/arithmetic.h"
#include "render3d/render3d.h"

namespace gloamwick {
namespace {

// The strict depth test of one pixel: a tie leaves the pixel to what was drawn first.
void plot(std::uint8_t* colour, std::uint8_t* depth, std::uint8_t depth_value, std::uint8_t shade_value) {
    if (depth_value > *depth) {
        *depth = depth_value;
        *colour = shade_value;
    }
}

// Pixel k of an n-pixel span is start + k x step / n, truncated towards zero. For spans of
// up to three pixels k x step is at most 2 x 256, far from the 16-bit accumulator's wrap,
// so the plain quotient by the constant 2 or 3 is exactly the accumulator's. Most rows of
// the scenes' small triangles are such spans; they skip the general loop's set-up.
//
// Spans of one and two pixels share one path, without a jump on which of the two a row
// is: the second step draws pixel n - 1, which for a one-pixel span is the first pixel
// again with its own values, and that changes nothing: the strict depth test fails
// against the depth the first step has just left or the nearer one it kept.
void fill_span_of_one_or_two(std::uint8_t* colour, std::uint8_t* depth, int direction, int n, const EdgeEntry& entry) {
    const int last = n - 1;
    plot(colour, depth, entry.depth_long, entry.shade_long);
    plot(colour + last * direction, depth + last * direction,
         static_cast<std::uint8_t>(entry.depth_long + last * interpolation_step(entry.depth_long, entry.depth_short) / 2),
         static_cast<std::uint8_t>(entry.shade_long + last * interpolation_step(entry.shade_long, entry.shade_short) / 2));
}

void fill_span_of_three(std::uint8_t* colour, std::uint8_t* depth, int direction, const EdgeEntry& entry) {
    const int depth_step = interpolation_step(entry.depth_long, entry.depth_short);
    const int shade_step = interpolation_step(entry.shade_long, entry.shade_short);
    plot(colour, depth, entry.depth_long, entry.shade_long);
    plot(colour + direction, depth + direction, static_cast<std::uint8_t>(entry.depth_long + depth_step / 3),
         static_cast<std::uint8_t>(entry.shade_long + shade_step / 3));
    plot(colour + 2 * direction, depth + 2 * direction, static_cast<std::uint8_t>(entry.depth_long + 2 * depth_step / 3),
         static_cast<std::uint8_t>(entry.shade_long + 2 * shade_step / 3));
}

}  // namespace

// The span of one row, from its long-slot end towards its short-slot end; colour_row and
// depth_row point at the row's first pixel.
void fill_span(std::uint8_t* colour_row, std::uint8_t* depth_row, const EdgeEntry& entry) {
    const int direction = sign_or_one(entry.x_short - entry.x_long);
    const int n = (entry.x_short - entry.x_long) * direction + 1;
    std::uint8_t* colour = colour_row + entry.x_long;
    std::uint8_t* depth = depth_row + entry.x_long;
    if (n <= 2) {
        fill_span_of_one_or_two(colour, depth, direction, n, entry);
        return;
    }
    if (n == 3) {
        fill_span_of_three(colour, depth, direction, entry);
        return;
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

// Offsets stay within the 64,000 pixels (draw_faces keeps every corner on the screen), so
// plain pointers step along the span.
void fill_spans(Renderer& renderer, FrameBuffers& buffers, std::uint16_t top, std::uint16_t bottom) {
    const int row_first = renderer.row_offsets[top];
    std::uint8_t* colour_row = buffers.colour_buffer.data() + row_first;
    std::uint8_t* depth_row = buffers.depth_buffer.data() + row_first;

    for (int y = top; y <= bottom; ++y, colour_row += screen_width, depth_row += screen_width)
        fill_span(colour_row, depth_row, renderer.edge_list[y]);
}

}  // namespace gloamwick
