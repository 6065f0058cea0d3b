// Mesh selection, the start-up tables, rotation, projection and vertex shading, checked
// against values worked out by hand from the arithmetic the renderer must follow.
#include <gtest/gtest.h>

#include <cstring>

#include "data/embedded.h"
#include "mesh_fixture.h"

namespace gloamwick::test {
namespace {

// Checks each stage that takes a mesh from packed bytes to shaded screen vertices. Selecting a
// record sets up current_mesh with pointers into it; transforming turns, offsets and projects its
// vertices with the pose; shading turns its normals with the same angles. Both later stages need a
// mesh selected first and write their results into per-vertex arrays held by the renderer. The
// tables and the two rotation helpers are tested separately, because their floored integer results
// carry through to the expected screen positions, depths and shades.
TEST(SelectMesh, FindsCountsAndArraysByCounting) {
    // 2 vertices, 1 face: vertices at byte 2, face_count at 14, faces at 16, normals at 22.
    const auto record = make_mesh({{1, 2, 3}, {4, 5, 6}}, {{0, 1, 1}}, {{7, 8, 9}, {10, 11, 12}});
    // The two 16-bit counts take 4 bytes. Each vertex costs 9, three 16-bit coordinates plus three
    // normal bytes, and each face costs 6, so this record is 28 bytes long.
    ASSERT_EQ(record.size(), 4u + 9 * 2 + 6 * 1);
    RenderFixture f;
    select_mesh(*f.renderer, record.data());
    const CurrentMesh& mesh = f.renderer->current_mesh;
    EXPECT_EQ(mesh.vertex_count, 2);
    EXPECT_EQ(mesh.face_count, 1);
    // The mesh points into the record instead of holding a copy, so the record must stay alive for
    // as long as the mesh is in use.
    EXPECT_EQ(mesh.vertices - record.data(), 2);
    EXPECT_EQ(mesh.faces - record.data(), 16);
    EXPECT_EQ(mesh.normals - record.data(), 22);
}

TEST(SelectMesh, LeavesThePerVertexArraysAlone) {
    const auto record = make_mesh({{1, 2, 3}}, {{0, 0, 0}}, {{0, 0, 63}});
    RenderFixture f;
    // Four different marker values, so that an overwritten or swapped field shows up in the checks
    // below.
    f.set_corner(0, 11, 22, 33, 44);
    select_mesh(*f.renderer, record.data());
    EXPECT_EQ(f.renderer->screen_vertices[0].x, 11);
    EXPECT_EQ(f.renderer->screen_vertices[0].y, 22);
    EXPECT_EQ(f.renderer->vertex_depths[0], 33);
    EXPECT_EQ(f.renderer->vertex_shades[0], 44);
}

TEST(SelectMesh, EmbeddedMeshOneHasItsStatedLayout) {
    RenderFixture f;
    const std::uint8_t* record = mesh_record(1);
    select_mesh(*f.renderer, record);
    const CurrentMesh& mesh = f.renderer->current_mesh;
    EXPECT_EQ(mesh.vertex_count, 752);
    EXPECT_EQ(mesh.face_count, 1104);
    EXPECT_EQ(mesh.vertices - record, 2);
    // The offsets follow from the counts: 2 + 752 x 6 + 2 = 4516 for the faces, then 1104 x 6 more
    // gives 11140 for the normals.
    EXPECT_EQ(mesh.faces - record, 4516);
    EXPECT_EQ(mesh.normals - record, 11140);
    // Records lie back to back: 752 normals of 3 bytes after 11140 end at 13396, where mesh 2
    // begins.
    EXPECT_EQ(mesh_record(2) - record, 13396);
}

// The listed values all equal 44800 / (350 + index) rounded down: index 50 gives 44800 / 400 =
// 112, and index 350 gives 64, half the scale at index 0.
TEST(Tables, ReciprocalTableEntries) {
    RenderFixture f;
    const struct {
        int index;
        int value;
    } cases[] = {{0, 128}, {1, 127}, {2, 127}, {50, 112}, {100, 99}, {200, 81},
                 {350, 64}, {361, 63}, {500, 52}, {700, 42}, {1023, 32}};
    for (const auto& c : cases) EXPECT_EQ(f.renderer->reciprocal_table[c.index], c.value) << "entry " << c.index;
}

TEST(Tables, RowOffsetsAreRowsOf320) {
    RenderFixture f;
    EXPECT_EQ(f.renderer->row_offsets[0], 0);
    EXPECT_EQ(f.renderer->row_offsets[1], 320);
    EXPECT_EQ(f.renderer->row_offsets[199], 63680);
}

TEST(Tables, SineTableQuarterPoints) {
    // The renderer reads the embedded SineTable; its quarter points fix the rotation sense.
    const auto entry = [](int k) { return static_cast<std::int8_t>(data::sine_table[k]); };
    EXPECT_EQ(entry(0), 0);
    EXPECT_EQ(entry(64), 127);
    EXPECT_EQ(entry(128), 0);
    EXPECT_EQ(entry(192), -127);
    EXPECT_EQ(entry(32), 90);  // 127 sin(45 degrees) = 89.8
}

// The cases fit a' = (a cos + b sin) / 128 and b' = (b cos - a sin) / 128, both floored. The table
// peaks at 127, not 128, so even angle 0 shrinks: 10 x 127 / 128 = 9.92 gives 9, while -10 stays
// -10. For 256 the product is 32512, still within a signed 16-bit value.
TEST(RotatePair, Cases) {
    const struct {
        std::int16_t a, b;
        std::uint8_t angle;
        std::int16_t a_turned, b_turned;
        const char* why;
    } cases[] = {
        {10, 42, 0, 9, 41, "angle 0 shrinks by 127/128, floored"},
        {-10, -42, 0, -10, -42, "the floor keeps small negatives"},
        {100, 0, 64, 0, -100, "quarter turn: a goes to -b"},
        {0, 100, 64, 99, 0, "quarter turn: b goes to a, floored"},
        {0, 0, 200, 0, 0, "the origin stays"},
        {256, 0, 0, 254, 0, "the longest pair the meshes allow"},
    };
    for (const auto& c : cases) {
        const RotatedPair r = rotate_pair(c.a, c.b, c.angle);
        EXPECT_EQ(r.a, c.a_turned) << c.why;
        EXPECT_EQ(r.b, c.b_turned) << c.why;
    }
}

// Each coordinate takes part in two of the three turns, hence the double shrink at angle 0: 63
// becomes 62, then 61. Since every turn floors, changing their order can change the results even
// where the angles look harmless.
TEST(RotatePoint, TurnsAboutZThenYThenX) {
    const struct {
        Vertex point;
        std::uint8_t angle_x, angle_y, angle_z;
        Vertex turned;
        const char* why;
    } cases[] = {
        {{10, 42, 63}, 0, 0, 0, {8, 40, 61}, "all angles 0 still shrink every coordinate twice"},
        {{100, 0, 0}, 0, 64, 64, {0, -100, 0}, "z first: turned the other way round it would be (0, 0, -100)"},
        {{100, -50, 30}, 17, 200, 93, {-50, -77, -69}, "three angles at once"},
        {{-120, 77, -5}, 241, 64, 3, {-5, 36, 134}, "the scenes' shading angle 241"},
    };
    for (const auto& c : cases) {
        ObjectPose pose;
        pose.x = 1000;  // offsets never enter a rotation
        pose.angle_x = c.angle_x;
        pose.angle_y = c.angle_y;
        pose.angle_z = c.angle_z;
        const RotatedPoint r = rotate_point(pose, c.point[0], c.point[1], c.point[2]);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((Vertex{r.x, r.y, r.z}), c.turned) << c.why;
    }
}

// The vertex is turned first, then offset by the pose, then scaled by the table entry for its Z.
// In the worked example (10, 42, 63) turns to (8, 40, 61) and Z is 361, so x = 63 x 8 / 128 + 160
// = 163, y = 63 x 40 / 128 + 100 = 119 and depth = 255 - 361 / 4 = 165, each division floored.
TEST(TransformVertices, ProjectionCases) {
    const struct {
        Vertex vertex;
        std::int16_t x, y, z;
        // Unsigned, so a point left of or above the screen appears as a large number: -52 is
        // stored as 65484.
        std::uint16_t screen_x, screen_y;
        std::uint8_t depth;
        const char* why;
    } cases[] = {
        {{10, 42, 63}, 0, 0, 300, 163, 119, 165, "worked example: Z 361, r 63"},
        {{0, 0, 0}, 37, -20, 0, 197, 80, 255, "Z 0: scale 128, screen x = X + 160 exactly"},
        {{0, 0, 0}, 100, 100, 1024, 185, 125, 0, "Z 1024 clamps to 1023: scale 32"},
        {{0, 0, 0}, 100, 100, -5, 185, 125, 0, "negative Z is taken as the far limit"},
        {{0, 0, 0}, -1, -1, 350, 159, 99, 168, "X -1 at scale 64 floors to -1"},
        {{0, 0, 0}, 0, 0, 3, 160, 100, 255, "Z 0..3 give depth 255"},
        {{0, 0, 0}, 0, 0, 1020, 160, 100, 0, "Z 1020..1023 give depth 0"},
        {{-162, -100, 0}, 0, 0, 0, 0, 0, 255, "top left corner of the screen"},
        {{163, 101, 0}, 0, 0, 0, 319, 199, 255, "bottom right corner of the screen"},
        {{164, 102, 0}, 0, 0, 0, 320, 200, 255, "one past: off the screen"},
        {{0, 0, 0}, -32768, 0, 0, 160, 100, 255, "the 16-bit product 128 x -32768 keeps its low bits, 0"},
        {{0, 0, 0}, 300, 0, 0, 65484, 100, 255, "128 x 300 wraps to -27136: screen x -52 as u16"},
        {{0, 0, 0}, 32767, 0, 32767, 159, 100, 0, "32 x 32767 wraps to -32, which floors to -1"},
    };
    for (const auto& c : cases) {
        // A fresh renderer for each case, so a result left over from the previous one cannot
        // satisfy the checks.
        RenderFixture f;
        const auto record = make_mesh({c.vertex}, {{0, 0, 0}}, {{0, 0, 0}});
        select_mesh(*f.renderer, record.data());
        f.renderer->pose.x = c.x;
        f.renderer->pose.y = c.y;
        f.renderer->pose.z = c.z;
        transform_vertices(*f.renderer);
        EXPECT_EQ(f.renderer->screen_vertices[0].x, c.screen_x) << c.why;
        EXPECT_EQ(f.renderer->screen_vertices[0].y, c.screen_y) << c.why;
        EXPECT_EQ(f.renderer->vertex_depths[0], c.depth) << c.why;
    }
}

// The shade is the absolute value of the turned normal's z. Flooring makes the two sides differ
// slightly: 63 goes to 62 and then 61, but -63 stays -63 and shades 63. In the quarter turn, y 63
// first shrinks to 62, then becomes z = -61.5, floored to -62.
TEST(ShadeVertices, MagnitudeOfTheTurnedNormalsZ) {
    const struct {
        Normal normal;
        std::uint8_t angle_x;
        std::uint8_t shade;
        const char* why;
    } cases[] = {
        {{0, 0, 63}, 0, 61, "facing the viewer: 63 shrinks twice by the floor"},
        {{0, 0, -63}, 0, 63, "facing away: the floor keeps -63, and both sides shine"},
        {{0, 0, 0}, 0, 0, "a zero normal always shades 0"},
        {{63, 0, 0}, 0, 0, "edge-on is black"},
        {{0, 63, 0}, 64, 62, "a quarter turn about x brings y round to face the viewer"},
    };
    for (const auto& c : cases) {
        RenderFixture f;
        const auto record = make_mesh({{0, 0, 0}, {0, 0, 0}}, {{0, 1, 0}}, {c.normal, {0, 0, 0}});
        select_mesh(*f.renderer, record.data());
        // The second vertex has a zero normal, so this marker must become 0; a loop that stopped
        // after the first vertex would leave 99.
        f.renderer->vertex_shades[1] = 99;
        f.renderer->pose.angle_x = c.angle_x;
        f.renderer->pose.z = 500;  // offsets never enter the shading
        shade_vertices(*f.renderer);
        EXPECT_EQ(f.renderer->vertex_shades[0], c.shade) << c.why;
        EXPECT_EQ(f.renderer->vertex_shades[1], 0) << "every vertex of the mesh is shaded";
    }
}

// With one vertex in the mesh, index 1 lies just past its entries, so the markers there catch a
// loop that runs one too far in either stage.
TEST(ShadeVertices, WritesOnlyTheCurrentMeshsEntries) {
    RenderFixture f;
    const auto record = make_mesh({{0, 0, 0}}, {{0, 0, 0}}, {{0, 0, 63}});
    select_mesh(*f.renderer, record.data());
    f.renderer->vertex_shades[1] = 77;
    f.renderer->vertex_depths[1] = 78;
    transform_vertices(*f.renderer);
    shade_vertices(*f.renderer);
    EXPECT_EQ(f.renderer->vertex_shades[1], 77);
    EXPECT_EQ(f.renderer->vertex_depths[1], 78);
}

}  // namespace
}  // namespace gloamwick::test
