// Whole triangles and small meshes through the set-up and the rasteriser: the spans, depths
// and colours each must leave, worked out by hand from the edge and span rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "mesh_fixture.h"

namespace gloamwick::test {
namespace {

struct Pixel {
    int x;
    std::uint8_t depth;
    std::uint8_t colour;
    bool operator==(const Pixel&) const = default;
};

// The pixels drawn on row y (depth not 0), left to right.
std::vector<Pixel> row_pixels(const RenderFixture& f, int y) {
    std::vector<Pixel> pixels;
    for (int x = 0; x < 320; ++x)
        if (f.depth(x, y) != 0) pixels.push_back({x, f.depth(x, y), f.colour(x, y)});
    return pixels;
}

std::vector<int> row_xs(const RenderFixture& f, int y) {
    std::vector<int> xs;
    for (const Pixel& p : row_pixels(f, y)) xs.push_back(p.x);
    return xs;
}

std::vector<int> run(int first, int last) {
    std::vector<int> xs(last - first + 1);
    std::iota(xs.begin(), xs.end(), first);
    return xs;
}

int drawn_pixels(const RenderFixture& f) {
    return static_cast<int>(std::count_if(f.buffers->depth_buffer.begin(), f.buffers->depth_buffer.begin() + screen_bytes,
                                          [](std::uint8_t d) { return d != 0; }));
}

// One triangle from three corners set straight into the per-vertex arrays.
void draw_triangle(RenderFixture& f, const std::vector<FaceCorner>& corners, const std::vector<Face>& faces) {
    for (std::size_t i = 0; i < corners.size(); ++i)
        f.set_corner(static_cast<int>(i), corners[i].x, corners[i].y, corners[i].depth, corners[i].shade);
    const auto record = make_faces_only(static_cast<int>(corners.size()), faces);
    select_mesh(*f.renderer, record.data());
    draw_faces(*f.renderer, *f.buffers);
}

TEST(DrawFaces, GouraudTriangle) {
    RenderFixture f;
    draw_triangle(f, {{0, 0, 100, 0}, {4, 2, 100, 40}, {0, 4, 100, 20}}, {{0, 1, 2}});
    const std::vector<int> rows[] = {run(0, 0), run(0, 2), run(0, 4), run(0, 2), run(0, 0)};
    for (int y = 0; y < 5; ++y) EXPECT_EQ(row_xs(f, y), rows[y]) << "row " << y;
    EXPECT_EQ(drawn_pixels(f), 1 + 3 + 5 + 3 + 1);
    const std::uint8_t row1[] = {4, 7, 10};
    const std::uint8_t row2[] = {8, 14, 21, 27, 34};
    for (int x = 0; x < 3; ++x) EXPECT_EQ(f.colour(x, 1), row1[x]) << "row 1, x " << x;
    for (int x = 0; x < 5; ++x) EXPECT_EQ(f.colour(x, 2), row2[x]) << "row 2, x " << x;
    for (int y = 0; y < 5; ++y)
        for (const Pixel& p : row_pixels(f, y)) EXPECT_EQ(p.depth, 100);
}

TEST(DrawFaces, AllCornersOnOneRowMakeOnePixel) {
    RenderFixture f;
    draw_triangle(f, {{100, 50, 200, 10}, {110, 50, 100, 20}, {120, 50, 150, 30}}, {{0, 1, 2}});
    EXPECT_EQ(row_pixels(f, 50), (std::vector<Pixel>{{120, 200, 10}}));
    EXPECT_EQ(drawn_pixels(f), 1);
}

TEST(DrawFaces, TwoLowerCornersOnOneRow) {
    // The bottom row holds only the later corner's pixel, and the long edge's depth falls
    // short of 20 over four rows: 50 + (3 x -31) / 4 = 27.
    RenderFixture f;
    draw_triangle(f, {{6, 0, 50, 0}, {0, 3, 80, 0}, {9, 3, 20, 0}}, {{0, 1, 2}});
    EXPECT_EQ(row_xs(f, 0), run(6, 6));
    EXPECT_EQ(row_xs(f, 1), run(4, 7));
    EXPECT_EQ(row_xs(f, 2), run(2, 8));
    EXPECT_EQ(row_pixels(f, 3), (std::vector<Pixel>{{9, 27, 0}}));
    EXPECT_EQ(drawn_pixels(f), 1 + 4 + 7 + 1);
}

TEST(DrawFaces, DepthTieKeepsTheFaceStoredFirst) {
    const std::vector<FaceCorner> corners = {{10, 10, 90, 5},  {30, 14, 90, 5},  {12, 30, 90, 5},
                                             {10, 10, 90, 50}, {30, 14, 90, 50}, {12, 30, 90, 50}};
    RenderFixture first_a, first_b;
    draw_triangle(first_a, corners, {{0, 1, 2}, {3, 4, 5}});
    draw_triangle(first_b, corners, {{3, 4, 5}, {0, 1, 2}});
    ASSERT_GT(drawn_pixels(first_a), 100);
    for (int y = 10; y <= 30; ++y)
        for (const Pixel& p : row_pixels(first_a, y)) {
            EXPECT_EQ(p.colour, 5) << "the same surface twice: the first stays";
            EXPECT_EQ(first_b.colour(p.x, y), 50) << "the same surface twice: the first stays";
        }

    // One unit nearer and the later face takes every pixel.
    RenderFixture nearer;
    std::vector<FaceCorner> moved = corners;
    for (int i = 3; i < 6; ++i) moved[i].depth = 91;
    draw_triangle(nearer, moved, {{0, 1, 2}, {3, 4, 5}});
    for (int y = 10; y <= 30; ++y)
        for (const Pixel& p : row_pixels(nearer, y)) EXPECT_EQ(p.colour, 50);
}

TEST(DrawFaces, QuadThroughTheWholePass) {
    // A 10-unit square at Z 0 with all angles 0: 10 shrinks to 8, so the corners land on
    // (160, 100), (168, 100), (168, 108), (160, 108), all at depth 255, shade 61. Each
    // triangle's bottom row has its two lower corners on it and keeps only the later
    // corner's pixel, so the square's last row holds just x 160 and x 168.
    RenderFixture f;
    const auto record = make_mesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{0, 1, 2}, {0, 2, 3}},
                                  {{0, 0, 63}, {0, 0, 63}, {0, 0, 63}, {0, 0, 63}});
    select_mesh(*f.renderer, record.data());
    transform_vertices(*f.renderer);
    shade_vertices(*f.renderer);
    draw_faces(*f.renderer, *f.buffers);
    for (int y = 100; y <= 107; ++y) {
        EXPECT_EQ(row_xs(f, y), run(160, 168)) << "row " << y;
        for (const Pixel& p : row_pixels(f, y)) EXPECT_EQ(p, (Pixel{p.x, 255, 61}));
    }
    EXPECT_EQ(row_xs(f, 108), (std::vector<int>{160, 168}));
    EXPECT_EQ(drawn_pixels(f), 8 * 9 + 2);
}

TEST(DrawFaces, FullScreenAtTheExtremeProjections) {
    // Vertices that project exactly onto the four screen corners, at Z 0. The long edge of
    // each triangle is the flat diagonal; the two triangles meet along it and cover every
    // row but the last whole; the last row keeps only its two corner pixels.
    const auto record = make_mesh({{-162, -100, 0}, {163, -100, 0}, {163, 101, 0}, {-162, 101, 0}},
                                  {{0, 1, 2}, {0, 2, 3}}, {{0, 0, 63}, {0, 0, 63}, {0, 0, 63}, {0, 0, 63}});
    RenderFixture f;
    select_mesh(*f.renderer, record.data());
    transform_vertices(*f.renderer);
    ASSERT_EQ(f.renderer->screen_vertices[0].x, 0);
    ASSERT_EQ(f.renderer->screen_vertices[0].y, 0);
    ASSERT_EQ(f.renderer->screen_vertices[2].x, 319);
    ASSERT_EQ(f.renderer->screen_vertices[2].y, 199);
    shade_vertices(*f.renderer);
    draw_faces(*f.renderer, *f.buffers);
    for (int y = 0; y < 199; ++y) ASSERT_EQ(row_xs(f, y), run(0, 319)) << "row " << y;
    EXPECT_EQ(row_xs(f, 199), (std::vector<int>{0, 319}));
    EXPECT_EQ(drawn_pixels(f), 199 * 320 + 2);
}

TEST(DrawFaces, TriangleWithACornerOffTheScreenIsSkipped) {
    const auto record = make_mesh({{-162, -100, 0}, {163, -100, 0}, {163, 101, 0}, {-162, 101, 0}},
                                  {{0, 1, 2}, {0, 2, 3}}, {{0, 0, 63}, {0, 0, 63}, {0, 0, 63}, {0, 0, 63}});
    const struct {
        std::int16_t x, y;
        int drawn;
        const char* why;
    } cases[] = {
        {0, 0, 199 * 320 + 2, "all corners on the screen"},
        {1, 0, 0, "x 320: both triangles share vertex 2"},
        {-1, 0, 0, "x -1 is 65535 unsigned: both share vertex 0"},
        {0, 1, 0, "y 200"},
        {0, -1, 0, "y -1"},
    };
    for (const auto& c : cases) {
        RenderFixture f;
        select_mesh(*f.renderer, record.data());
        f.renderer->pose.x = c.x;
        f.renderer->pose.y = c.y;
        transform_vertices(*f.renderer);
        shade_vertices(*f.renderer);
        const auto edges_before = f.renderer->edge_list;
        draw_faces(*f.renderer, *f.buffers);
        EXPECT_EQ(drawn_pixels(f), c.drawn) << c.why;
        if (c.drawn == 0) {
            EXPECT_EQ(std::memcmp(&edges_before, &f.renderer->edge_list, sizeof edges_before), 0)
                << c.why << ": a skipped triangle leaves the EdgeList alone";
        }
    }
}

TEST(DrawFaces, TetrahedronSeenFromItsApex) {
    // The base A B C at depth 200 and an apex D nearer, inside the outline. The depth
    // buffer ends as the nearest surface at every pixel whatever the order of the faces;
    // the top row, shared by the base and face A B D at depth 200 throughout, keeps the
    // colour of the face stored first.
    const std::vector<FaceCorner> corners = {
        {10, 10, 200, 10}, {20, 10, 200, 10}, {15, 20, 200, 10}, {15, 13, 250, 50}};
    std::vector<Face> faces = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
    RenderFixture reference;
    draw_triangle(reference, corners, faces);
    EXPECT_EQ(row_pixels(reference, 10).size(), 11u);
    for (const Pixel& p : row_pixels(reference, 10)) EXPECT_EQ(p, (Pixel{p.x, 200, 10})) << "x " << p.x;
    EXPECT_GT(*std::max_element(reference.buffers->depth_buffer.begin(), reference.buffers->depth_buffer.end()), 230)
        << "the apex faces rise towards the viewer";

    std::sort(faces.begin(), faces.end());
    int orders = 0;
    do {
        RenderFixture f;
        draw_triangle(f, corners, faces);
        EXPECT_TRUE(f.buffers->depth_buffer == reference.buffers->depth_buffer) << "order " << orders;
        ++orders;
    } while (std::next_permutation(faces.begin(), faces.end()));
    EXPECT_EQ(orders, 24);
}

TEST(DrawFaces, ShadingAnglesChangeColoursNotPositions) {
    // A tetrahedron in view; the scenes transform with angle_x 64 and shade with 241.
    const auto record = make_mesh({{0, -40, 0}, {40, 30, -20}, {-40, 30, -20}, {0, 30, 40}},
                                  {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}},
                                  {{0, -63, 0}, {52, 25, -25}, {-52, 25, -25}, {0, 25, 57}});
    const auto render = [&record](std::uint8_t shade_angle_x) {
        auto f = std::make_unique<RenderFixture>();
        select_mesh(*f->renderer, record.data());
        f->renderer->pose.z = 200;
        f->renderer->pose.angle_x = 64;
        f->renderer->pose.angle_y = 30;
        transform_vertices(*f->renderer);
        f->renderer->pose.angle_x = shade_angle_x;
        shade_vertices(*f->renderer);
        draw_faces(*f->renderer, *f->buffers);
        return f;
    };
    const auto same = render(64);
    const auto turned = render(241);
    ASSERT_GT(drawn_pixels(*same), 1000);
    EXPECT_TRUE(same->buffers->depth_buffer == turned->buffers->depth_buffer);
    EXPECT_FALSE(same->buffers->colour_buffer == turned->buffers->colour_buffer);
}

TEST(DrawFaces, ZeroNormalsDrawInColourZero) {
    const auto record = make_mesh({{0, 0, 0}, {30, 0, 0}, {0, 30, 0}}, {{0, 1, 2}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    RenderFixture f;
    std::fill(f.buffers->colour_buffer.begin(), f.buffers->colour_buffer.end(), 9);
    select_mesh(*f.renderer, record.data());
    f.renderer->pose.z = 100;
    transform_vertices(*f.renderer);
    shade_vertices(*f.renderer);
    draw_faces(*f.renderer, *f.buffers);
    ASSERT_GT(drawn_pixels(f), 200);
    for (std::uint32_t offset = 0; offset < screen_bytes; ++offset)
        if (f.buffers->depth_buffer[offset] != 0) {
            ASSERT_EQ(f.buffers->colour_buffer[offset], 0) << offset;
        }
}

}  // namespace
}  // namespace gloamwick::test
