// State of the 3D renderer: the current mesh, the object's pose, the per-vertex results
// of transform and shading, the edge list of the triangle being drawn and the two
// tables built at start-up.
#pragma once
#include <array>
#include <cstdint>

#include "screen/screen.h"

namespace gloamwick {

inline constexpr int max_vertices = 1000;

struct ObjectPose {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
    std::uint8_t angle_x = 0;
    std::uint8_t angle_y = 0;
    std::uint8_t angle_z = 0;
    friend bool operator==(const ObjectPose&, const ObjectPose&) = default;
};

// The selected mesh record: counts and where its three arrays lie in the packed record.
struct CurrentMesh {
    std::uint16_t vertex_count = 0;
    std::uint16_t face_count = 0;
    const std::uint8_t* vertices = nullptr;  // vertex_count x (s16 x, s16 y, s16 z)
    const std::uint8_t* faces = nullptr;     // face_count x (u16, u16, u16)
    const std::uint8_t* normals = nullptr;   // vertex_count x (s8 x, s8 y, s8 z)
    friend bool operator==(const CurrentMesh&, const CurrentMesh&) = default;
};

struct ScreenVertex {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend bool operator==(const ScreenVertex&, const ScreenVertex&) = default;
};

// One corner of the triangle being set up, gathered from the per-vertex arrays.
struct FaceCorner {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint8_t depth = 0;
    std::uint8_t shade = 0;
};

// The two halves of an EdgeList row: the long edge's and the short edges'.
enum class EdgeSlot { long_slot, short_slot };

struct EdgeEntry {
    std::uint16_t x_long = 0;
    std::uint16_t x_short = 0;
    std::uint8_t depth_long = 0;
    std::uint8_t depth_short = 0;
    std::uint8_t shade_long = 0;
    std::uint8_t shade_short = 0;
    friend bool operator==(const EdgeEntry&, const EdgeEntry&) = default;
};

struct Renderer {
    CurrentMesh current_mesh;
    ObjectPose pose;
    std::array<ScreenVertex, max_vertices> screen_vertices{};  // ScreenVertices
    std::array<std::uint8_t, max_vertices> vertex_depths{};    // VertexDepths
    std::array<std::uint8_t, max_vertices> vertex_shades{};    // VertexShades
    std::array<EdgeEntry, screen_height> edge_list{};            // EdgeList
    std::array<std::uint16_t, screen_height> row_offsets{};      // RowOffsets
    std::array<std::uint8_t, 1024> reciprocal_table{};         // ReciprocalTable
    friend bool operator==(const Renderer&, const Renderer&) = default;
};

}  // namespace gloamwick
