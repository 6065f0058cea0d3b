// Triangle set-up: gather each face's three corners, order them from top to bottom, lay
// the long edge and the two short edges into the EdgeList and fill the rows between.
#include "render3d/render3d.h"

namespace gloamwick {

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

#if defined(GLOAMWICK_RENDER3D_LANES)
void draw_faces(Renderer& renderer, FrameBuffers& buffers) {
    for_each_face_on_screen(renderer, [&renderer, &buffers](const Triangle& corners) {
        if (corners[2].y - corners[0].y < small_triangle_rows)
            draw_small_triangle(renderer, buffers, corners);
        else
            draw_tall_triangle(renderer, buffers, corners);
    });
}
#endif

}  // namespace gloamwick
