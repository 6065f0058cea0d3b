// The 3D renderer's routines, one per stage: mesh selection, transform and projection,
// vertex shading, triangle set-up with edge walking and span fill.
#pragma once
#include <cstdint>

#include "effects/frame_buffers.h"
#include "render3d/renderer.h"

namespace gloamwick {

inline constexpr int mesh_count = 7;

// The packed record of embedded mesh n (1 to 7), found by counting through the records.
const std::uint8_t* mesh_record(int n);
void select_mesh(Renderer& renderer, const std::uint8_t* mesh);

// Start-up tables.
void build_row_offsets(Renderer& renderer);
void build_reciprocal_table(Renderer& renderer);

void transform_vertices(Renderer& renderer);
void shade_vertices(Renderer& renderer);
void draw_faces(Renderer& renderer, FrameBuffers& buffers);

}  // namespace gloamwick
