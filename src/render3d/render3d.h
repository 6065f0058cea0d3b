// The 3D renderer's routines, one per stage: mesh selection, transform and projection,
// vertex shading, triangle set-up with edge walking and span fill.
#pragma once
#include <array>
#include <cstdint>
#include <utility>

#include "data/embedded.h"
#include "render3d/renderer.h"
#include "render3d/sse2_lanes.h"
#include "screen/screen.h"

namespace gloamwick {

inline constexpr int mesh_count = 7;

// The packed record of embedded mesh n (1 to 7), found by counting through the records.
const std::uint8_t* mesh_record(int n);
void select_mesh(Renderer& renderer, const std::uint8_t* mesh);

// Start-up tables.
void build_row_offsets(Renderer& renderer);
void build_reciprocal_table(Renderer& renderer);

// Transform and projection (transform.cpp).
struct RotatedPair {
    std::int16_t a;
    std::int16_t b;
};
struct RotatedPoint {
    std::int16_t x;
    std::int16_t y;
    std::int16_t z;
};
RotatedPair rotate_pair(std::int16_t a, std::int16_t b, std::uint8_t angle);
RotatedPoint rotate_point(const ObjectPose& pose, std::int16_t x, std::int16_t y, std::int16_t z);
void transform_vertices(Renderer& renderer);

// Vertex shading (shade.cpp).
void shade_vertices(Renderer& renderer);

// Triangle set-up (draw_faces.cpp; draw_faces itself in each path's file). A triangle with
// a corner off the screen (row above 199 or column above 319, as unsigned values) is
// skipped whole.
using Triangle = std::array<FaceCorner, 3>;
// Exchanges only when the first y is strictly greater, so corners on one row keep their
// stored order.
inline void sort_corners(Triangle& corners) {
    if (corners[0].y > corners[1].y) std::swap(corners[0], corners[1]);
    if (corners[0].y > corners[2].y) std::swap(corners[0], corners[2]);
    if (corners[1].y > corners[2].y) std::swap(corners[1], corners[2]);
}
void build_edges(Renderer& renderer, const Triangle& corners);
void draw_faces(Renderer& renderer, FrameBuffers& buffers);

// draw_faces' loop: each face of the current mesh with all three corners on the screen,
// its corners gathered and sorted, to `draw_triangle` (inline in each path's draw_faces, so
// that no face costs a call). The renderer does no clipping, and the EdgeList and the
// buffers end at row 199 and column 319.
template <class DrawTriangle>
[[gnu::always_inline]] inline void for_each_face_on_screen(const Renderer& renderer, DrawTriangle draw_triangle) {
    // Both coordinates are unsigned, so a negative one is a large value and fails too.
    const auto on_screen = [](const FaceCorner& corner) { return corner.x < screen_width && corner.y < screen_height; };
    const CurrentMesh& mesh = renderer.current_mesh;
    for (std::uint16_t f = 0; f < mesh.face_count; ++f) {
        const std::uint8_t* face = mesh.faces + 6 * f;
        const auto corner = [&renderer, face](int k) -> FaceCorner {
            const std::uint16_t v = data::read_u16(face + 2 * k);
            return {renderer.screen_vertices[v].x, renderer.screen_vertices[v].y, renderer.vertex_depths[v],
                    renderer.vertex_shades[v]};
        };
        Triangle corners = {corner(0), corner(1), corner(2)};
        if (!(on_screen(corners[0]) && on_screen(corners[1]) && on_screen(corners[2]))) continue;
        sort_corners(corners);
        draw_triangle(corners);
    }
}

// Edge walking (edge_walk.cpp) and span fill (span_fill.cpp). Their inputs must lie on
// the screen; draw_faces makes sure of it.
std::uint16_t walk_edge(Renderer& renderer, std::uint16_t x0, std::uint16_t y0, std::uint16_t x1,
                        std::uint16_t y1, EdgeSlot slot);
void interpolate_edge(Renderer& renderer, std::uint16_t y0, std::uint16_t dy, std::uint8_t depth0,
                      std::uint8_t depth1, std::uint8_t shade0, std::uint8_t shade1, EdgeSlot slot);
// One edge from its upper to its lower corner, x, depth and shade of every row: the same
// rows as walk_edge followed by interpolate_edge, in one pass over the rows.
void lay_edge(Renderer& renderer, const FaceCorner& upper, const FaceCorner& lower, EdgeSlot slot);
void fill_spans(Renderer& renderer, FrameBuffers& buffers, std::uint16_t top, std::uint16_t bottom);
// The span of one row between its EdgeList entry's two ends; the pointers are the row's
// first pixel in each buffer.
void fill_span(std::uint8_t* colour_row, std::uint8_t* depth_row, const EdgeEntry& entry);

// One triangle, corners sorted from top to bottom and on the screen, in one pass down its
// rows with fixed-point steps (stepped_triangles.cpp): the pixels of build_edges and
// fill_spans, without the EdgeList. The path of every processor without 128-bit lanes,
// where draw_faces (in stepped_triangles.cpp) draws each face by it inline.
void draw_stepped_triangle(Renderer& renderer, FrameBuffers& buffers, const Triangle& corners);

// With 128-bit lanes (SSE2 on x86-64, SIMD in the page's WebAssembly: sse2_lanes.h),
// vertices are turned eight at a time and triangles drawn eight rows at a time
// (fast_triangles.cpp, whose draw_faces fills a mesh's bands in batches): the same values
// and pixels as the plain routines. The real PC's 386 build turns vertices one by one and
// draws by draw_stepped_triangle (and so does a build with GLOAMWICK_PLAIN_RENDERER, to run
// the plain routines on the goldens).
#if defined(GLOAMWICK_SSE2_LANES) && !defined(GLOAMWICK_PLAIN_RENDERER)
#define GLOAMWICK_RENDER3D_LANES 1
inline constexpr int small_triangle_rows = 8;
// corners sorted from top to bottom, all on the screen, at most small_triangle_rows rows.
void draw_small_triangle(Renderer& renderer, FrameBuffers& buffers, const Triangle& corners);
// Any triangle on the screen, eight rows at a time.
void draw_tall_triangle(Renderer& renderer, FrameBuffers& buffers, const Triangle& corners);
// draw_faces as compiled for each instruction set the program carries: SSE2 and AVX2 on
// x86-64 (the page's core: WebAssembly SIMD); draw_faces is the last one the processor
// runs. The same code in each, so the same pixels.
struct LanesBuild {
    const char* name;
    bool runs_here;
    void (*draw_faces)(Renderer& renderer, FrameBuffers& buffers);
};
#if defined(__x86_64__)
inline constexpr int lanes_build_count = 2;
#else
inline constexpr int lanes_build_count = 1;
#endif
std::array<LanesBuild, lanes_build_count> lanes_builds();
#endif

}  // namespace gloamwick
