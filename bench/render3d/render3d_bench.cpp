// Speed of the 3D frame: the renderer's stages on the heaviest mesh's counts (a band of
// 752 vertices and 1104 triangles like mesh 1, made here; and embedded mesh 1 once
// data/meshes.bin holds it), and the buffer routines that every frame runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "effects/effects.h"
#include "pc/pc.h"
#include "render3d/render3d.h"

namespace gloamwick {
namespace {

void put16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Four rings of 188 vertices from y = 0 (radius up to 111) to y = 42 (up to 81), the
// outline pinched into four arms; 552 of the 564 quads between the rings, as triangles.
std::vector<std::uint8_t> synthetic_band() {
    constexpr int rings = 4, around = 188, quads = 552;
    const double pi = std::acos(-1.0);
    std::vector<std::uint8_t> record;
    put16(record, rings * around);
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < around; ++i) {
            const double angle = 2 * pi * i / around;
            const double radius = (111.0 - 10.0 * r) * (0.75 + 0.25 * std::fabs(std::cos(2 * angle)));
            put16(record, static_cast<int>(std::lround(radius * std::cos(angle))));
            put16(record, 14 * r);
            put16(record, static_cast<int>(std::lround(radius * std::sin(angle))));
        }
    put16(record, 2 * quads);
    for (int q = 0; q < quads; ++q) {
        const int r = q / around, i = q % around, next = (i + 1) % around;
        const int a = r * around + i, b = (r + 1) * around + i, c = r * around + next, d = (r + 1) * around + next;
        for (int v : {a, b, c, b, c, d}) put16(record, v);
    }
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < around; ++i) {
            const double angle = 2 * pi * i / around;
            record.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(62 * std::cos(angle)))));
            record.push_back(0);
            record.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(62 * std::sin(angle)))));
        }
    return record;
}

struct Scene {
    std::vector<std::uint8_t> band = synthetic_band();
    std::unique_ptr<pc::Pc> pc = std::make_unique<pc::Pc>();
    std::unique_ptr<Renderer> renderer = std::make_unique<Renderer>();
    std::unique_ptr<FrameBuffers> buffers = std::make_unique<FrameBuffers>();

    // mesh 0: the synthetic band; 1 to 7: the embedded meshes.
    explicit Scene(int mesh, std::int16_t z) {
        build_row_offsets(*renderer);
        build_reciprocal_table(*renderer);
        select_mesh(*renderer, mesh == 0 ? band.data() : mesh_record(mesh));
        renderer->pose.z = z;
        renderer->pose.angle_x = 64;  // the start-up pose: looking along the band's axis
        clear_buffers(*buffers);
    }
    // The credit scenes' spin pass: placed with angle_x 64, lit with angle_x 241.
    void place(std::uint8_t t) {
        renderer->pose.angle_x = 64;
        renderer->pose.angle_y = t;
        renderer->pose.angle_z = t;
    }
    void light() { renderer->pose.angle_x = 241; }
};

int drawn_pixels(const FrameBuffers& buffers) {
    int n = 0;
    for (std::uint32_t i = 0; i < 64000; ++i) n += buffers.depth_buffer[i] != 0;
    return n;
}

// Arguments: mesh (0 the synthetic band, 1 to 7 the embedded meshes), pose z.
void BM_TransformVertices(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<std::int16_t>(state.range(1)));
    std::uint8_t t = 0;
    for (auto _ : state) {
        scene.place(t++);
        transform_vertices(*scene.renderer);
        benchmark::DoNotOptimize(scene.renderer->screen_vertices.data());
    }
}

void BM_ShadeVertices(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<std::int16_t>(state.range(1)));
    std::uint8_t t = 0;
    for (auto _ : state) {
        scene.place(t++);
        scene.light();
        shade_vertices(*scene.renderer);
        benchmark::DoNotOptimize(scene.renderer->vertex_shades.data());
    }
}

// draw_faces into cleared buffers, one fixed pose; the clear is part of each iteration
// (BM_ClearBuffers gives its share). The same triangles in every iteration let the
// processor learn their branches, so this runs faster than the drawing inside BM_Frame,
// whose pose turns each frame: judge a change to the rasteriser by BM_Frame.
void BM_DrawFaces(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<std::int16_t>(state.range(1)));
    scene.place(40);
    transform_vertices(*scene.renderer);
    scene.light();
    shade_vertices(*scene.renderer);
    for (auto _ : state) {
        clear_buffers(*scene.buffers);
        draw_faces(*scene.renderer, *scene.buffers);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = drawn_pixels(*scene.buffers);
}

// A whole 3D frame: transform, shade, draw, present, clear, the pose turning each frame.
void BM_Frame(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<std::int16_t>(state.range(1)));
    std::uint8_t t = 0;
    for (auto _ : state) {
        scene.place(t++);
        transform_vertices(*scene.renderer);
        scene.light();
        shade_vertices(*scene.renderer);
        draw_faces(*scene.renderer, *scene.buffers);
        present_frame(*scene.pc, *scene.buffers);
        clear_buffers(*scene.buffers);
        benchmark::ClobberMemory();
    }
}

void BM_ClearBuffers(benchmark::State& state) {
    Scene scene(0, 300);
    for (auto _ : state) {
        clear_buffers(*scene.buffers);
        benchmark::ClobberMemory();
    }
}

void BM_FadeBuffers(benchmark::State& state) {
    Scene scene(0, 300);
    for (std::uint32_t i = 0; i < buffer_bytes; ++i) {
        scene.buffers->colour_buffer[i] = static_cast<std::uint8_t>(i * 13);
        scene.buffers->depth_buffer[i] = static_cast<std::uint8_t>(i * 7);
    }
    for (auto _ : state) {
        fade_buffers(*scene.buffers);
        benchmark::ClobberMemory();
    }
}

void BM_PresentFrame(benchmark::State& state) {
    Scene scene(0, 300);
    for (auto _ : state) {
        present_frame(*scene.pc, *scene.buffers);
        benchmark::ClobberMemory();
    }
}

void BM_PresentBelowLogo(benchmark::State& state) {
    Scene scene(0, 300);
    for (auto _ : state) {
        present_below_logo(*scene.pc, *scene.buffers);
        benchmark::ClobberMemory();
    }
}

// Pairs of (mesh, z): 0 is the synthetic band, 1 to 7 the embedded meshes. z 432 is where
// the credit scenes hold mesh 1, z 150 close up (the band still wholly in front of the
// eye at every angle), 100 and 70 as scene 17 brings it closer (the run's heaviest
// frames: over 700 triangles taller than eight rows), z 428 where the ankh scenes turn
// mesh 6, the mesh with the most triangles.
void mesh_poses(benchmark::internal::Benchmark* b) {
    for (const auto& pair : {std::pair{0, 432}, {0, 150}, {1, 432}, {1, 150}, {1, 100}, {1, 70}, {6, 428}})
        b->Args({pair.first, pair.second});
}

BENCHMARK(BM_TransformVertices)->Apply(mesh_poses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadeVertices)->Apply(mesh_poses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFaces)->Apply(mesh_poses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame)->Apply(mesh_poses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearBuffers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FadeBuffers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentBelowLogo)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gloamwick

BENCHMARK_MAIN();
