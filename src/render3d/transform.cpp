// Rotation by the SineTable and the table-driven perspective projection that turn the
// current mesh's vertices into ScreenVertices and VertexDepths.
#include "data/embedded.h"
#include "render3d/arithmetic.h"
#include "render3d/render3d.h"
#include "render3d/rotation.h"
#include "render3d/rotation_lanes.h"

namespace gloamwick {
namespace {
// This clamp keeps two later steps in range: z becomes an index into the reciprocal table, and
// 1023 >> 2 is 255, so the depth 255 - (z >> 2) fits a byte.
constexpr std::uint16_t far_limit = 1023;  // the last ReciprocalTable entry
constexpr std::int16_t centre_x = 160;
constexpr std::int16_t centre_y = 100;
}  // namespace

RotatedPair rotate_pair(std::int16_t a, std::int16_t b, std::uint8_t angle) {
    return turn_pair(a, b, AngleTurn(angle));
}

RotatedPoint rotate_point(const ObjectPose& pose, std::int16_t x, std::int16_t y, std::int16_t z) {
    return PoseTurn(pose)(x, y, z);
}

// Eight vertices at a time where the processor has 128-bit lanes, the same arithmetic in
// 16-bit lanes; the rest one by one.
void transform_vertices(Renderer& renderer) {
    const CurrentMesh& mesh = renderer.current_mesh;
    const ObjectPose& pose = renderer.pose;
    std::uint16_t i = 0;
#if defined(GLOAMWICK_RENDER3D_LANES)
    const Lanes128 flip = _mm_set1_epi16(static_cast<std::int16_t>(0x8000));  // unsigned order as signed
    // Only full groups of lanes are taken here. The count i carries on into the scalar loop below,
    // which finishes the remainder or, without lanes, does every vertex.
    for (; i + vertex_lanes <= mesh.vertex_count; i += vertex_lanes) {
        alignas(16) std::int16_t coordinates[3][vertex_lanes];
        // A vertex is three 16-bit coordinates in 6 bytes. They are regrouped by axis, so that
        // each register holds one coordinate of all the lanes' vertices.
        for (int j = 0; j < vertex_lanes; ++j)
            for (int axis = 0; axis < 3; ++axis) coordinates[axis][j] = data::read_s16(mesh.vertices + 6 * (i + j) + 2 * axis);
        const PointLanes turned =
            rotate_point_lanes(pose, _mm_load_si128(reinterpret_cast<const Lanes128*>(coordinates[0])),
                               _mm_load_si128(reinterpret_cast<const Lanes128*>(coordinates[1])),
                               _mm_load_si128(reinterpret_cast<const Lanes128*>(coordinates[2])));
        const Lanes128 x = _mm_add_epi16(turned.x, _mm_set1_epi16(pose.x));
        const Lanes128 y = _mm_add_epi16(turned.y, _mm_set1_epi16(pose.y));
        // The minimum must be unsigned, but the instruction compares signed values, so both sides
        // have their top bit flipped and the result is flipped back. A z of -1 is 0xFFFF, flipped
        // 0x7FFF; the limit is 0x83FF, which is smaller as signed, and comes back as 1023.
        const Lanes128 z = _mm_xor_si128(
            _mm_min_epi16(_mm_xor_si128(_mm_add_epi16(turned.z, _mm_set1_epi16(pose.z)), flip),
                          _mm_set1_epi16(static_cast<std::int16_t>(far_limit ^ 0x8000))),
            flip);
        const Lanes128 depth = _mm_sub_epi16(_mm_set1_epi16(255), _mm_srli_epi16(z, 2));
        _mm_storel_epi64(reinterpret_cast<Lanes128*>(&renderer.vertex_depths[i]), _mm_packus_epi16(depth, depth));

        alignas(16) std::uint16_t distances[vertex_lanes];
        alignas(16) std::int16_t scales[vertex_lanes];
        _mm_store_si128(reinterpret_cast<Lanes128*>(distances), z);
        // The look-ups go lane by lane through memory, and must follow the clamp that bounds each
        // index.
        for (int j = 0; j < vertex_lanes; ++j) scales[j] = renderer.reciprocal_table[distances[j]];
        const Lanes128 r = _mm_load_si128(reinterpret_cast<const Lanes128*>(scales));
        // Only the low 16 bits of the product are kept, before the signed shift, as wrap16 does in
        // the scalar loop. With r = 128, x = 100 gives 12800 >> 7 = 100 and column 260, while x =
        // 300 wraps 38400 to -27136 and gives -212 + 160 = -52.
        const Lanes128 screen_x = _mm_add_epi16(_mm_srai_epi16(_mm_mullo_epi16(r, x), 7), _mm_set1_epi16(centre_x));
        const Lanes128 screen_y = _mm_add_epi16(_mm_srai_epi16(_mm_mullo_epi16(r, y), 7), _mm_set1_epi16(centre_y));
        static_assert(sizeof(ScreenVertex) == 4);
        // Interleaving gives x, y, x, y in memory, four vertices a register, which relies on x
        // preceding y in a 4-byte ScreenVertex.
        _mm_storeu_si128(reinterpret_cast<Lanes128*>(&renderer.screen_vertices[i]), _mm_unpacklo_epi16(screen_x, screen_y));
        _mm_storeu_si128(reinterpret_cast<Lanes128*>(&renderer.screen_vertices[i + 4]), _mm_unpackhi_epi16(screen_x, screen_y));
    }
#endif
    const PoseTurn turn(pose);
    for (; i < mesh.vertex_count; ++i) {
        const std::uint8_t* vertex = mesh.vertices + 6 * i;
        const RotatedPoint turned = turn(data::read_s16(vertex), data::read_s16(vertex + 2), data::read_s16(vertex + 4));
        const std::int16_t x = wrap16(turned.x + pose.x);
        const std::int16_t y = wrap16(turned.y + pose.y);

        // A negative Z, behind the viewer, is a large unsigned value and lands on the far limit.
        std::uint16_t z = static_cast<std::uint16_t>(turned.z + pose.z);
        if (z > far_limit) z = far_limit;
        // Nearer points get larger depths: z = 0 gives 255 and z = 1023 gives 0.
        renderer.vertex_depths[i] = static_cast<std::uint8_t>(255 - (z >> 2));

        const std::int16_t r = renderer.reciprocal_table[z];
        // The product wraps to 16 bits before the shift; shifting the wide product instead would
        // part from the lanes' results on large coordinates.
        renderer.screen_vertices[i].x = static_cast<std::uint16_t>((wrap16(r * x) >> 7) + centre_x);
        renderer.screen_vertices[i].y = static_cast<std::uint16_t>((wrap16(r * y) >> 7) + centre_y);
    }
}

}  // namespace gloamwick
