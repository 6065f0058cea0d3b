// Small meshes made in the test, and a renderer with its start-up tables and clean buffers.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "screen/screen.h"
#include "render3d/render3d.h"

namespace gloamwick::test {

// The screen's size for the tests' int arithmetic.
inline constexpr int width = static_cast<int>(screen_width);
inline constexpr int height = static_cast<int>(screen_height);

using Vertex = std::array<std::int16_t, 3>;
using Face = std::array<std::uint16_t, 3>;
using Normal = std::array<std::int8_t, 3>;

// A packed Mesh record: vertex_count, vertices, face_count, faces, normals, little-endian.
inline std::vector<std::uint8_t> make_mesh(const std::vector<Vertex>& vertices, const std::vector<Face>& faces,
                                           const std::vector<Normal>& normals) {
    std::vector<std::uint8_t> record;
    const auto put16 = [&record](int v) {
        record.push_back(static_cast<std::uint8_t>(v & 0xFF));
        record.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    put16(static_cast<int>(vertices.size()));
    for (const Vertex& v : vertices)
        for (std::int16_t c : v) put16(c);
    put16(static_cast<int>(faces.size()));
    for (const Face& f : faces)
        for (std::uint16_t i : f) put16(i);
    for (const Normal& n : normals)
        for (std::int8_t c : n) record.push_back(static_cast<std::uint8_t>(c));
    return record;
}

// A record whose faces are drawn from per-vertex arrays the test fills in itself.
inline std::vector<std::uint8_t> make_faces_only(int vertex_count, const std::vector<Face>& faces) {
    return make_mesh(std::vector<Vertex>(vertex_count, Vertex{}), faces,
                     std::vector<Normal>(vertex_count, Normal{}));
}

struct RenderFixture {
    std::unique_ptr<Renderer> renderer = std::make_unique<Renderer>();
    std::unique_ptr<FrameBuffers> buffers = std::make_unique<FrameBuffers>();
    RenderFixture() {
        build_row_offsets(*renderer);
        build_reciprocal_table(*renderer);
    }
    void set_corner(int vertex, std::uint16_t x, std::uint16_t y, std::uint8_t depth, std::uint8_t shade) {
        renderer->screen_vertices[vertex] = {x, y};
        renderer->vertex_depths[vertex] = depth;
        renderer->vertex_shades[vertex] = shade;
    }
    std::uint8_t colour(int x, int y) const { return buffers->colour_buffer[screen_offset(x, y)]; }
    std::uint8_t depth(int x, int y) const { return buffers->depth_buffer[screen_offset(x, y)]; }
};

}  // namespace gloamwick::test
