// Triangle set-up by the plain rules: the long edge and the two short edges laid into the
// EdgeList, for fill_spans to fill the rows between. draw_faces is each path's own
// (stepped_triangles.cpp, fast_triangles.cpp).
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

}  // namespace gloamwick
