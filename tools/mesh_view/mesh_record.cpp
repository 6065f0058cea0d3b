/*
 * Checks a packed mesh record from front to back and returns the first problem found, testing
 * sizes before the reads that rely on them.
 */
#include "mesh_record.h"

#include "render3d/renderer.h"

namespace gloamwick::tools {
namespace {

std::uint16_t read_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

std::string mesh_record_problem(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 4) return "is too short to hold a mesh record";
    const std::uint32_t vertex_count = read_u16(bytes.data());
    if (vertex_count < 1 || vertex_count > gloamwick::max_vertices)
        return "vertex_count " + std::to_string(vertex_count) + " is outside 1..1000";
    // The 4 covers both 2-byte counts, so the face count behind the vertices can be read.
    if (bytes.size() < 4 + 6 * vertex_count) return "ends inside its vertices";
    const std::uint32_t face_count = read_u16(bytes.data() + 2 + 6 * vertex_count);
    // Besides the counts, 9 bytes per vertex, 6 of them before the face count, and 6 per face: 4
    // vertices and 4 faces take 4 + 36 + 24 = 64.
    const std::size_t expected = 4 + 9 * vertex_count + 6 * face_count;
    if (face_count < 1) return "face_count is 0";
    if (bytes.size() != expected)
        return "holds " + std::to_string(bytes.size()) + " bytes; a record of " + std::to_string(vertex_count) +
               " vertices and " + std::to_string(face_count) + " faces has " + std::to_string(expected);
    for (std::uint32_t i = 0; i < 3 * face_count; ++i)
        if (read_u16(bytes.data() + 4 + 6 * vertex_count + 2 * i) >= vertex_count)
            return "face " + std::to_string(i / 3) + " names a vertex past the last";
    return {};
}

}  // namespace gloamwick::tools
