// Triangle set-up: gather each face's three corners, order them from top to bottom, lay
// the long edge and the two short edges into the EdgeList and fill the rows between.
#include <utility>

#include "data/embedded.h"
#include "render3d/render3d.h"

namespace gloamwick {
namespace {
// Both coordinates are unsigned, so a negative one is a large value and fails too.
bool on_screen(const FaceCorner& corner) { return corner.x < screen_width && corner.y < screen_height; }
}  // namespace

// Exchanges only when the first y is strictly greater, so corners on one row keep their
// stored order.
void sort_corners(Triangle& corners) {
    if (corners[0].y > corners[1].y) std::swap(corners[0], corners[1]);
    if (corners[0].y > corners[2].y) std::swap(corners[0], corners[2]);
    if (corners[1].y > corners[2].y) std::swap(corners[1], corners[2]);
}

// The long edge, then the two short ones. The middle row is written by both short edges;
// the second one's values stand.
void build_edges(Renderer& renderer, const Triangle& corners) {
    const FaceCorner& top = corners[0];
    const FaceCorner& middle = corners[1];
    const FaceCorner& bottom = corners[2];
    lay_edge(renderer, top, bottom, EdgeSlot::long_slot);
    lay_edge(renderer, top, middle, EdgeSlot::short_slot);
    lay_edge(renderer, middle, bottom, EdgeSlot::short_slot);
}

// A triangle with a corner off the screen is skipped whole: the renderer does no clipping,
// and the EdgeList and the buffers end at row 199 and column 319.
void draw_faces(Renderer& renderer, FrameBuffers& buffers) {
    const CurrentMesh& mesh = renderer.current_mesh;
    for (std::uint16_t f = 0; f < mesh.face_count; ++f) {
        const std::uint8_t* face = mesh.faces + 6 * f;
        const auto corner = [&renderer, face](int k) -> FaceCorner {
            const std::uint16_t v = data::read_u16(face + 2 * k);
            return {renderer.screen_vertices[v].x, renderer.screen_vertices[v].y, renderer.vertex_depths[v],
                    renderer.vertex_shades[v]};
        };
        Triangle corners = {corner(0), corner(1), corner(2)};
        // All three tested and counted: no jump between them that follows the picture.
        if (!(on_screen(corners[0]) && on_screen(corners[1]) && on_screen(corners[2]))) continue;
        sort_corners(corners);
#if defined(GLOAMWICK_RENDER3D_LANES)
        if (corners[2].y - corners[0].y < small_triangle_rows)
            draw_small_triangle(renderer, buffers, corners);
        else
            draw_tall_triangle(renderer, buffers, corners);
#else
        draw_stepped_triangle(renderer, buffers, corners);
#endif
    }
}

}  // namespace gloamwick
