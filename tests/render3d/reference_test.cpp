// The renderer against a plain transcription of its rules: every division written as a
// division, every loop as the rules state it, no shortcuts. Random meshes and poses (the
// scenes' kind and wilder ones) must leave both buffers identical, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "mesh_fixture.h"

namespace gloamwick::test {
namespace {

// Works out the expected picture with ordinary loops and divisions, for the test below to hold the
// renderer to. A pose is set first, transform then makes screen corners and depths, shade adds the
// shades, and draw sorts each face's corners, lays its three edges into rows and fills between
// them. transform must come before shade because it rebuilds the vertices that shade writes into.
// The colour and depth buffers carry over from one draw to the next, as the renderer's do, so
// several passes can hide one another. The test gives the same meshes and poses to each draw_faces
// the processor runs and compares whole buffers.
struct Reference {
    struct Corner {
        std::uint16_t x, y;
        std::uint8_t depth, shade;
    };
    // Index 0 is the long edge and index 1 the two short ones. Rows need no clearing between
    // faces, because the edges of a face write both sides of each row that fill then reads.
    struct Row {
        std::uint16_t x[2];
        std::uint8_t depth[2], shade[2];
    };
    ObjectPose pose;
    std::vector<Corner> vertices;
    Row rows[screen_height];
    std::vector<std::uint8_t> colour = std::vector<std::uint8_t>(65536), depth = std::vector<std::uint8_t>(65536);

    // A turn has 256 steps, so a cosine is the sine 64 steps on. The mask wraps the index: angle
    // 200 asks for 264, which reads entry 8.
    static std::int16_t sine(int a) { return static_cast<std::int8_t>(data::sine_table[a & 255]); }
    static std::int16_t low16(int v) { return static_cast<std::int16_t>(v); }

    // Products and sums are cut to 16 bits before the shift, as part of the rule. With cosine 127
    // and sine 0, a value of 256 gives 32512 >> 7 = 254, so a turn can shrink a point slightly.
    // Both results use the old a and b, which is why they are stored only at the end.
    static void rotate(std::int16_t& a, std::int16_t& b, std::uint8_t angle) {
        const int s = sine(angle), c = sine(angle + 64);
        const std::int16_t a2 = low16(low16(c * a) + low16(s * b)) >> 7;
        const std::int16_t b2 = low16(low16(c * b) - low16(s * a)) >> 7;
        a = a2, b = b2;
    }
    // Turns about different axes do not commute, and each shift rounds, so this order is part of
    // the result.
    void turn(std::int16_t& x, std::int16_t& y, std::int16_t& z) const {
        rotate(x, y, pose.angle_z);
        rotate(x, z, pose.angle_y);
        rotate(y, z, pose.angle_x);
    }
    void transform(const std::vector<Vertex>& mesh) {
        vertices.assign(mesh.size(), Corner{});
        for (std::size_t i = 0; i < mesh.size(); ++i) {
            std::int16_t x = mesh[i][0], y = mesh[i][1], z = mesh[i][2];
            turn(x, y, z);
            const std::int16_t px = low16(x + pose.x), py = low16(y + pose.y);
            // As an unsigned number a negative sum is very large, so the next line sends it to
            // 1023 with the far points: -5 becomes 65531, then 1023.
            std::uint16_t pz = static_cast<std::uint16_t>(z + pose.z);
            if (pz > 1023) pz = 1023;
            // Runs from 128 at pz 0, which is a scale of 1 after the shift by 7, down to 44800 /
            // 1373 = 32 at pz 1023.
            const int r = 44800 / (350 + pz);
            vertices[i].depth = static_cast<std::uint8_t>(255 - (pz >> 2));
            // A point left of the screen becomes a large unsigned number. With r = 128 and px =
            // -200 the sum is -40, stored as 65496, and draw skips the face because that exceeds
            // 319.
            vertices[i].x = static_cast<std::uint16_t>((low16(r * px) >> 7) + 160);
            vertices[i].y = static_cast<std::uint16_t>((low16(r * py) >> 7) + 100);
        }
    }
    void shade(const std::vector<Normal>& normals) {
        for (std::size_t i = 0; i < normals.size(); ++i) {
            std::int16_t x = normals[i][0], y = normals[i][1], z = normals[i][2];
            turn(x, y, z);
            vertices[i].shade = static_cast<std::uint8_t>(z < 0 ? -z : z);
        }
    }
    // The extra one lets a long enough edge reach its end value. From 0 to 3 over 8 rows, a step
    // of 4 ends on 28 / 8 = 3, where a step of 3 would end on 21 / 8 = 2.
    static int step(int from, int to) { return to >= from ? to - from + 1 : to - from - 1; }
    std::uint16_t walk(int x0, int y0, int x1, int y1, int slot) {
        const int adx = x1 >= x0 ? x1 - x0 : x0 - x1, sx = x1 >= x0 ? 1 : -1, dy = y1 - y0;
        int x = x0, y = y0;
        // A steep edge stores one x on each row. A flat one visits several columns on a row and
        // overwrites the entry, so the last column stays. A single point has dy and adx both 0 and
        // must go this way, where the loop still stores once.
        if (dy >= adx) {
            int e = dy >> 1;
            for (int i = 0; i <= dy; ++i) {
                rows[y].x[slot] = static_cast<std::uint16_t>(x);
                ++y;
                e += adx;
                if (e >= dy) e -= dy, x += sx;
            }
        } else {
            int e = adx >> 1;
            for (int i = 0; i <= adx; ++i) {
                rows[y].x[slot] = static_cast<std::uint16_t>(x);
                x += sx;
                e += dy;
                if (e >= adx) e -= adx, ++y;
            }
        }
        return static_cast<std::uint16_t>(dy);
    }
    void interpolate(int y0, int dy, int d0, int d1, int s0, int s1, int slot) {
        const int n = dy + 1;
        std::int16_t da = 0, sa = 0;
        for (int k = 0; k < n; ++k) {
            rows[y0 + k].depth[slot] = static_cast<std::uint8_t>(d0 + da / n);
            rows[y0 + k].shade[slot] = static_cast<std::uint8_t>(s0 + sa / n);
            da = low16(da + step(d0, d1));
            sa = low16(sa + step(s0, s1));
        }
    }
    void fill(int top, int bottom) {
        for (int y = top; y <= bottom; ++y) {
            const Row& row = rows[y];
            const int dir = row.x[1] >= row.x[0] ? 1 : -1;
            const int n = (dir > 0 ? row.x[1] - row.x[0] : row.x[0] - row.x[1]) + 1;
            std::int16_t da = 0, sa = 0;
            int offset = screen_offset(row.x[0], y);
            for (int k = 0; k < n; ++k, offset += dir) {
                const std::uint8_t d = static_cast<std::uint8_t>(row.depth[0] + da / n);
                // The comparison is strict, so on a tie the face drawn earlier keeps the pixel and
                // a depth of 0 never shows on a clear buffer.
                if (d > depth[offset]) {
                    depth[offset] = d;
                    colour[offset] = static_cast<std::uint8_t>(row.shade[0] + sa / n);
                }
                // Advances for hidden pixels too, since a pixel's value depends on its place in
                // the span.
                da = low16(da + step(row.depth[0], row.depth[1]));
                sa = low16(sa + step(row.shade[0], row.shade[1]));
            }
        }
    }
    void draw(const std::vector<Face>& faces) {
        for (const Face& face : faces) {
            // Copies, because the sort below swaps them while other faces still need the vertices
            // in place.
            Corner c[3] = {vertices[face[0]], vertices[face[1]], vertices[face[2]]};
            bool skip = false;
            for (const Corner& k : c) skip = skip || k.x > 319 || k.y > 199;
            if (skip) continue;
            if (c[0].y > c[1].y) std::swap(c[0], c[1]);
            if (c[0].y > c[2].y) std::swap(c[0], c[2]);
            if (c[1].y > c[2].y) std::swap(c[1], c[2]);
            int dy = walk(c[0].x, c[0].y, c[2].x, c[2].y, 0);
            interpolate(c[0].y, dy, c[0].depth, c[2].depth, c[0].shade, c[2].shade, 0);
            dy = walk(c[0].x, c[0].y, c[1].x, c[1].y, 1);
            interpolate(c[0].y, dy, c[0].depth, c[1].depth, c[0].shade, c[1].shade, 1);
            // Must follow the upper short edge: both write the middle corner's row in slot 1, and
            // the lower edge's values are the ones kept.
            dy = walk(c[1].x, c[1].y, c[2].x, c[2].y, 1);
            interpolate(c[1].y, dy, c[1].depth, c[2].depth, c[1].shade, c[2].shade, 1);
            fill(c[0].y, c[2].y);
        }
    }
};

// n must not be 0. The braced lists that call this evaluate from left to right, so the numbers
// land in the same places with any compiler.
std::uint32_t next(std::mt19937& engine, std::uint32_t n) { return engine() % n; }

// draw_faces, and where it is drawn in lanes, each build of it the processor runs.
struct DrawFaces {
    std::string name;
    void (*draw_faces)(Renderer& renderer, FrameBuffers& buffers);
};

std::vector<DrawFaces> every_draw_faces() {
    std::vector<DrawFaces> draws;
#if defined(GLOAMWICK_RENDER3D_LANES)
    for (const LanesBuild& build : lanes_builds())
        if (build.runs_here) draws.push_back({std::string("draw_faces in ") + build.name, build.draw_faces});
#else
    draws.push_back({"draw_faces", draw_faces});
#endif
    return draws;
}

TEST(AgainstThePlainRules, RandomMeshesAndPosesGiveIdenticalBuffers) {
    const std::vector<DrawFaces> draws = every_draw_faces();
    std::mt19937 engine(97);
    long drawn = 0;
    for (int trial = 0; trial < 300; ++trial) {
        // A mesh of nearby triangles (a strip around a circle) so that triangles are large
        // and small, overlap, tie and hide each other, and sometimes one of wild size.
        std::vector<Vertex> vertices;
        std::vector<Normal> normals;
        std::vector<Face> faces;
        const int count = 3 + static_cast<int>(next(engine, 80));
        for (int i = 0; i < count; ++i) {
            int x, y, z;
            // The cube's corners lie about 277 from the origin, so points beyond 256 are drawn
            // again. At 256 a product with 127 is 32512, which still fits in 16 bits.
            do {
                x = static_cast<int>(next(engine, 321)) - 160;
                y = static_cast<int>(next(engine, 321)) - 160;
                z = static_cast<int>(next(engine, 321)) - 160;
            } while (x * x + y * y + z * z > 256 * 256);
            vertices.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(z)});
            int nx, ny, nz;
            do {
                nx = static_cast<int>(next(engine, 127)) - 63;
                ny = static_cast<int>(next(engine, 127)) - 63;
                nz = static_cast<int>(next(engine, 127)) - 63;
            } while (nx * nx + ny * ny + nz * nz > 63 * 63);
            normals.push_back({static_cast<std::int8_t>(nx), static_cast<std::int8_t>(ny), static_cast<std::int8_t>(nz)});
        }
        // The three indices may coincide, so faces that collapse to a line or a point are tried as
        // well.
        for (int f = 0; f < 2 * count; ++f)
            faces.push_back({static_cast<std::uint16_t>(next(engine, count)), static_cast<std::uint16_t>(next(engine, count)),
                             static_cast<std::uint16_t>(next(engine, count))});
        const auto record = make_mesh(vertices, faces, normals);

        // One renderer for each build of draw_faces the processor runs, all given the same passes.
        std::vector<RenderFixture> fixtures(draws.size());
        Reference reference;
        for (RenderFixture& f : fixtures) select_mesh(*f.renderer, record.data());
        for (int pass = 0; pass < 3; ++pass) {  // several passes into the same buffers
            ObjectPose pose;
            pose.x = static_cast<std::int16_t>(static_cast<int>(next(engine, 201)) - 100);
            pose.y = static_cast<std::int16_t>(static_cast<int>(next(engine, 121)) - 60);
            // From 100 to 1099, so vertices can fall on either side of the 0 to 1023 range and
            // meet the clamp.
            pose.z = static_cast<std::int16_t>(100 + next(engine, 1000));
            pose.angle_x = static_cast<std::uint8_t>(next(engine, 256));
            pose.angle_y = static_cast<std::uint8_t>(next(engine, 256));
            pose.angle_z = static_cast<std::uint8_t>(next(engine, 256));
            // A second angle for the normals alone, so shading must use the pose as it stands when
            // it is called and not the one the vertices were turned by.
            const std::uint8_t shade_angle_x = static_cast<std::uint8_t>(next(engine, 256));

            reference.pose = pose;
            reference.transform(vertices);
            reference.pose.angle_x = shade_angle_x;
            reference.shade(normals);
            reference.draw(faces);
            for (std::size_t d = 0; d < draws.size(); ++d) {
                RenderFixture& f = fixtures[d];
                f.renderer->pose = pose;
                transform_vertices(*f.renderer);
                // Changed between the two calls, as for the reference; setting it earlier would
                // turn the vertices by the wrong angle.
                f.renderer->pose.angle_x = shade_angle_x;
                shade_vertices(*f.renderer);
                draws[d].draw_faces(*f.renderer, *f.buffers);
            }
        }
        for (std::size_t d = 0; d < draws.size(); ++d) {
            const FrameBuffers& buffers = *fixtures[d].buffers;
            // Compares 65,536 bytes, so the 1,536 beyond the 64,000 pixels must match too.
            ASSERT_TRUE(std::equal(reference.depth.begin(), reference.depth.end(), buffers.depth_buffer.begin()))
                << draws[d].name << ", trial " << trial;
            ASSERT_TRUE(std::equal(reference.colour.begin(), reference.colour.end(), buffers.colour_buffer.begin()))
                << draws[d].name << ", trial " << trial;
        }
        // A nonzero depth marks a drawn pixel, as depth 0 cannot win against a clear buffer.
        drawn += std::count_if(reference.depth.begin(), reference.depth.end(), [](std::uint8_t d) { return d != 0; });
    }
    EXPECT_GT(drawn, 300 * 2000) << "the trials must draw, not pass on empty buffers";
}

}  // namespace
}  // namespace gloamwick::test
