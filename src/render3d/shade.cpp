// Per-vertex shading: the magnitude of the turned normal's z, the cosine between the
// surface and the viewing axis scaled to about 63. Both sides shine alike.
#include "render3d/render3d.h"

namespace gloamwick {

void shade_vertices(Renderer& renderer) {
    const CurrentMesh& mesh = renderer.current_mesh;
    std::uint16_t i = 0;
#if defined(GLOAMWICK_RENDER3D_SSE2)
    shade_vertices_in_lanes(renderer, i);
#endif
    for (; i < mesh.vertex_count; ++i) {
        const std::uint8_t* normal = mesh.normals + 3 * i;
        const RotatedPoint turned =
            rotate_point(renderer.pose, static_cast<std::int8_t>(normal[0]), static_cast<std::int8_t>(normal[1]),
                         static_cast<std::int8_t>(normal[2]));
        const int z = turned.z;
        renderer.vertex_shades[i] = static_cast<std::uint8_t>(z < 0 ? -z : z);
    }
}

}  // namespace gloamwick
