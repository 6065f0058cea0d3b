// Rotation by the SineTable and the table-driven perspective projection that turn the
// current mesh's vertices into ScreenVertices and VertexDepths.
#include "data/embedded.h"
#include "render3d/arithmetic.h"
#include "render3d/render3d.h"

namespace gloamwick {
namespace {
constexpr std::uint16_t far_limit = 1023;  // the last ReciprocalTable entry
constexpr std::int16_t centre_x = 160;
constexpr std::int16_t centre_y = 100;

}  // namespace

// Products keep their low 16 bits and >> 7 is arithmetic (the floor), so an angle of 0
// shrinks a pair by 127/128: the table's amplitude is 127, the shift divides by 128.
RotatedPair rotate_pair(std::int16_t a, std::int16_t b, std::uint8_t angle) {
    const std::int16_t s = data::sine(angle);
    const std::int16_t c = data::sine(static_cast<std::uint8_t>(angle + 64));
    const std::int16_t a_turned = wrap16(wrap16(c * a) + wrap16(s * b)) >> 7;
    const std::int16_t b_turned = wrap16(wrap16(c * b) - wrap16(s * a)) >> 7;
    return {a_turned, b_turned};
}

// Always z, then y, then x: the order is part of the result.
RotatedPoint rotate_point(const ObjectPose& pose, std::int16_t x, std::int16_t y, std::int16_t z) {
    const RotatedPair xy = rotate_pair(x, y, pose.angle_z);
    const RotatedPair xz = rotate_pair(xy.a, z, pose.angle_y);
    const RotatedPair yz = rotate_pair(xy.b, xz.b, pose.angle_x);
    return {xz.a, yz.a, yz.b};
}

void transform_vertices(Renderer& renderer) {
    const CurrentMesh& mesh = renderer.current_mesh;
    const ObjectPose& pose = renderer.pose;
    for (std::uint16_t i = 0; i < mesh.vertex_count; ++i) {
        const std::uint8_t* vertex = mesh.vertices + 6 * i;
        const RotatedPoint turned = rotate_point(pose, data::read_s16(vertex), data::read_s16(vertex + 2), data::read_s16(vertex + 4));
        const std::int16_t x = wrap16(turned.x + pose.x);
        const std::int16_t y = wrap16(turned.y + pose.y);

        // A negative Z, behind the viewer, is a large unsigned value and lands on the far limit.
        std::uint16_t z = static_cast<std::uint16_t>(turned.z + pose.z);
        if (z > far_limit) z = far_limit;
        renderer.vertex_depths[i] = static_cast<std::uint8_t>(255 - (z >> 2));

        const std::int16_t r = renderer.reciprocal_table[z];
        renderer.screen_vertices[i].x = static_cast<std::uint16_t>((wrap16(r * x) >> 7) + centre_x);
        renderer.screen_vertices[i].y = static_cast<std::uint16_t>((wrap16(r * y) >> 7) + centre_y);
    }
}

}  // namespace gloamwick
