// A mesh record as mesh_view reads it from a file (--file), checked and, when the check
// lets it through, drawn by the demo's renderer, which trusts its meshes: the check must
// keep everything the renderer cannot take out. Up to nine bytes after the record are the
// pose (x, y, z as little-endian 16-bit values, then the three angles); without them the
// mesh is drawn in front of the eye, turned a little.
#include <cstdint>
#include <memory>
#include <vector>

#include "mesh_record.h"
#include "render3d/render3d.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gloamwick;
    if (size < 4) return 0;
    const std::uint32_t vertices = static_cast<std::uint32_t>(data[0] | data[1] << 8);
    std::size_t record_size = size;
    if (size >= 4 + 6 * std::size_t{vertices}) {
        const std::size_t at = 2 + 6 * std::size_t{vertices};
        const std::uint32_t faces = static_cast<std::uint32_t>(data[at] | data[at + 1] << 8);
        const std::size_t expected = 4 + 9 * std::size_t{vertices} + 6 * std::size_t{faces};
        if (size > expected && size <= expected + 9) record_size = expected;
    }
    const std::vector<std::uint8_t> record(data, data + record_size);
    if (!tools::mesh_record_problem(record).empty()) return 0;

    ObjectPose pose;
    pose.z = 150;
    pose.angle_x = 40;
    pose.angle_y = 48;
    if (size - record_size == 9) {
        const std::uint8_t* p = data + record_size;
        pose.x = static_cast<std::int16_t>(p[0] | p[1] << 8);
        pose.y = static_cast<std::int16_t>(p[2] | p[3] << 8);
        pose.z = static_cast<std::int16_t>(p[4] | p[5] << 8);
        pose.angle_x = p[6];
        pose.angle_y = p[7];
        pose.angle_z = p[8];
    }
    auto renderer = std::make_unique<Renderer>();
    auto buffers = std::make_unique<FrameBuffers>();
    build_row_offsets(*renderer);
    build_reciprocal_table(*renderer);
    select_mesh(*renderer, record.data());
    renderer->pose = pose;
    transform_vertices(*renderer);
    shade_vertices(*renderer);
    draw_faces(*renderer, *buffers);
    return 0;
}
