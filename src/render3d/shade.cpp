// Per-vertex shading: the magnitude of the turned normal's z, the cosine between the
// surface and the viewing axis scaled to about 63. Both sides shine alike.
#include "render3d/render3d.h"
#include "render3d/rotation.h"
#include "render3d/rotation_lanes.h"

namespace gloamwick {
namespace {

#if defined(GLOAMWICK_RENDER3D_LANES)
// Vertices from i on, eight at a time while eight remain; i ends at the first vertex left.
void shade_vertices_in_lanes(Renderer& renderer, std::uint16_t& i) {
    const CurrentMesh& mesh = renderer.current_mesh;
    for (; i + vertex_lanes <= mesh.vertex_count; i += vertex_lanes) {
        alignas(16) std::int16_t components[3][vertex_lanes];
        for (int j = 0; j < vertex_lanes; ++j)
            for (int axis = 0; axis < 3; ++axis)
                components[axis][j] = static_cast<std::int8_t>(mesh.normals[3 * (i + j) + axis]);
        const PointLanes turned =
            rotate_point_lanes(renderer.pose, _mm_load_si128(reinterpret_cast<const Lanes128*>(components[0])),
                               _mm_load_si128(reinterpret_cast<const Lanes128*>(components[1])),
                               _mm_load_si128(reinterpret_cast<const Lanes128*>(components[2])));
        const Lanes128 sign = _mm_srai_epi16(turned.z, 15);
        const Lanes128 magnitude = _mm_and_si128(_mm_sub_epi16(_mm_xor_si128(turned.z, sign), sign), _mm_set1_epi16(0xFF));
        _mm_storel_epi64(reinterpret_cast<Lanes128*>(&renderer.vertex_shades[i]), _mm_packus_epi16(magnitude, magnitude));
    }
}
#endif

}  // namespace

// Eight normals at a time where the processor has 128-bit lanes, the same arithmetic in
// 16-bit lanes; the rest one by one.
void shade_vertices(Renderer& renderer) {
    const CurrentMesh& mesh = renderer.current_mesh;
    std::uint16_t i = 0;
#if defined(GLOAMWICK_RENDER3D_LANES)
    shade_vertices_in_lanes(renderer, i);
#endif
    const PoseTurn turn(renderer.pose);
    for (; i < mesh.vertex_count; ++i) {
        const std::uint8_t* normal = mesh.normals + 3 * i;
        const RotatedPoint turned = turn(static_cast<std::int8_t>(normal[0]), static_cast<std::int8_t>(normal[1]),
                                         static_cast<std::int8_t>(normal[2]));
        const int z = turned.z;
        renderer.vertex_shades[i] = static_cast<std::uint8_t>(z < 0 ? -z : z);
    }
}

}  // namespace gloamwick
