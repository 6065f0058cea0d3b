// The facts of data/meshes.bin: seven records in stored order with their counts, sizes,
// extents, radii and zero normals; mesh 1's telling rows; triangles that are sound; and the
// features that make each shape what it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "mesh_file.h"

namespace gloamwick::mesh_facts {
namespace {

const std::vector<Record>& records() {
    static const std::vector<Record> all = read_records(read_data_file("meshes.bin"), 7);
    return all;
}

double distance(const Vertex& v) { return std::sqrt(double(v.x * v.x + v.y * v.y + v.z * v.z)); }

struct TableRow {
    int mesh, vertices, triangles, bytes, min_x, max_x, min_y, max_y, min_z, max_z, radius, zero_normals;
    const char* what;
};
// The stated facts of each mesh. Radii are the largest distance of a vertex from the
// origin, to within one unit.
const TableRow table[] = {
    {1, 752, 1104, 13396, -87, 106, 0, 42, -96, 97, 111, 0, "the band"},
    {2, 204, 384, 4144, -79, 78, -78, 79, -60, 120, 120, 0, "the mortar"},
    {3, 266, 528, 5566, -46, 94, -43, 43, -120, 105, 135, 0, "the pestle"},
    {4, 161, 304, 3277, -11, 21, -21, 17, -73, 5, 73, 1, "the horn"},
    {5, 61, 104, 1177, -24, 27, 0, 24, -24, 25, 27, 0, "the dome"},
    {6, 654, 1220, 13210, -112, 84, -30, 31, -143, 160, 166, 34, "the ankh"},
    {7, 536, 996, 10804, -78, 76, -76, 77, -106, 146, 158, 0, "the bell"},
};

TEST(MeshFile, HoldsTheSevenRecordsAndNothingElse) {
    const auto bytes = read_data_file("meshes.bin");
    ASSERT_EQ(bytes.size(), 51574u);
    ASSERT_EQ(records().size(), 7u);
    std::size_t end = 0;
    for (const Record& r : records()) {
        EXPECT_EQ(r.offset, end);
        end += r.bytes;
    }
    EXPECT_EQ(end, bytes.size());
}

TEST(MeshFile, EachRecordHasItsCountsSizeExtentsRadiusAndZeroNormals) {
    ASSERT_EQ(records().size(), 7u);
    for (const TableRow& row : table) {
        SCOPED_TRACE(std::string("mesh ") + std::to_string(row.mesh) + ", " + row.what);
        const Record& r = records()[row.mesh - 1];
        EXPECT_EQ(r.vertices.size(), std::size_t(row.vertices));
        EXPECT_EQ(r.faces.size(), std::size_t(row.triangles));
        EXPECT_EQ(r.bytes, std::size_t(row.bytes));
        EXPECT_EQ(r.bytes, 4 + 9 * r.vertices.size() + 6 * r.faces.size());
        int min_x = 1000, max_x = -1000, min_y = 1000, max_y = -1000, min_z = 1000, max_z = -1000;
        double radius = 0;
        for (const Vertex& v : r.vertices) {
            min_x = std::min(min_x, v.x), max_x = std::max(max_x, v.x);
            min_y = std::min(min_y, v.y), max_y = std::max(max_y, v.y);
            min_z = std::min(min_z, v.z), max_z = std::max(max_z, v.z);
            radius = std::max(radius, distance(v));
        }
        EXPECT_EQ(min_x, row.min_x);
        EXPECT_EQ(max_x, row.max_x);
        EXPECT_EQ(min_y, row.min_y);
        EXPECT_EQ(max_y, row.max_y);
        EXPECT_EQ(min_z, row.min_z);
        EXPECT_EQ(max_z, row.max_z);
        EXPECT_NEAR(radius, row.radius, 1.0);
        EXPECT_LE(radius, 166.0) << "beyond the 166 units every embedded mesh keeps to";
        const auto zeros = std::count_if(r.normals.begin(), r.normals.end(),
                                         [](const Normal& n) { return n.x == 0 && n.y == 0 && n.z == 0; });
        EXPECT_EQ(zeros, row.zero_normals);
    }
}

TEST(MeshFile, EveryTriangleIsSoundAndUsesEveryVertex) {
    for (std::size_t m = 0; m < records().size(); ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m + 1));
        const Record& r = records()[m];
        std::vector<bool> used(r.vertices.size(), false);
        int out_of_range = 0, degenerate = 0;
        for (const auto& f : r.faces) {
            if (std::any_of(f.begin(), f.end(), [&](int i) { return i >= int(r.vertices.size()); })) {
                ++out_of_range;
                continue;
            }
            for (int i : f) used[i] = true;
            const Vertex &p = r.vertices[f[0]], &q = r.vertices[f[1]], &s = r.vertices[f[2]];
            const long ax = q.x - p.x, ay = q.y - p.y, az = q.z - p.z;
            const long bx = s.x - p.x, by = s.y - p.y, bz = s.z - p.z;
            if (ay * bz - az * by == 0 && az * bx - ax * bz == 0 && ax * by - ay * bx == 0) ++degenerate;
        }
        EXPECT_EQ(out_of_range, 0);
        EXPECT_EQ(degenerate, 0) << "triangles of zero area at the stored positions";
        EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "vertices no triangle uses";
        EXPECT_GE(r.vertices.size(), 1u);
        EXPECT_LE(r.vertices.size(), 1000u);
    }
}

TEST(MeshFile, NormalsAreBetween61And63LongOrZero) {
    for (std::size_t m = 0; m < records().size(); ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m + 1));
        int outside = 0;
        for (const Normal& n : records()[m].normals) {
            const int l2 = n.x * n.x + n.y * n.y + n.z * n.z;
            if (l2 != 0 && (l2 < 61 * 61 || l2 > 63 * 63)) ++outside;
        }
        EXPECT_EQ(outside, 0);
    }
}

TEST(MeshFile, MeshOneHasItsTellingRows) {
    const auto bytes = read_data_file("meshes.bin");
    ASSERT_GE(bytes.size(), 13396u);
    // The fields by counting from the record's start.
    EXPECT_EQ(u16(bytes, 0), 752);
    EXPECT_EQ(u16(bytes, 4514), 1104);
    const int first_vertices[3][3] = {{10, 42, 63}, {22, 42, 63}, {27, 42, 61}};
    const int first_faces[3][3] = {{0, 188, 1}, {188, 1, 189}, {1, 189, 2}};
    const int first_normals[3][3] = {{0, -44, -44}, {-17, -43, -41}, {-24, -44, -36}};
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(s16(bytes, 2 + 6 * k + 2 * c), first_vertices[k][c]) << "vertex " << k;
            EXPECT_EQ(u16(bytes, 4516 + 6 * k + 2 * c), first_faces[k][c]) << "face " << k;
            EXPECT_EQ(s8(bytes, 11140 + 3 * k + c), first_normals[k][c]) << "normal " << k;
        }
    }
}

TEST(MeshShapes, TheBandIsFourRingsFlaringFromRadius81To111) {
    const Record& band = records()[0];
    ASSERT_EQ(band.vertices.size(), 752u);
    // Four rings of 188 at the heights 42, 28, 14 and 0, each four strips of 47 vertices.
    const int heights[4] = {42, 28, 14, 0};
    double ring_radius[4] = {0, 0, 0, 0};
    for (int ring = 0; ring < 4; ++ring) {
        for (int i = 0; i < 188; ++i) {
            const Vertex& v = band.vertices[ring * 188 + i];
            EXPECT_EQ(v.y, heights[ring]) << "ring " << ring << ", vertex " << i;
            ring_radius[ring] = std::max(ring_radius[ring], distance(v));
        }
    }
    EXPECT_NEAR(ring_radius[0], 81, 1.0);
    EXPECT_NEAR(ring_radius[3], 111, 1.0);
    EXPECT_LT(ring_radius[0], ring_radius[1]);
    EXPECT_LT(ring_radius[1], ring_radius[2]);
    EXPECT_LT(ring_radius[2], ring_radius[3]);
    // The triangles are strips between neighbouring rings, quad by quad.
    int strip_faces = 0;
    for (int strip = 0; strip < 3; ++strip) {
        for (int piece = 0; piece < 4; ++piece) {
            for (int i = 0; i < 46; ++i) {
                const int a = strip * 188 + piece * 47 + i, b = a + 188;
                const auto& f1 = band.faces[strip_faces++];
                const auto& f2 = band.faces[strip_faces++];
                EXPECT_EQ(f1, (std::array<int, 3>{a, b, a + 1}));
                EXPECT_EQ(f2, (std::array<int, 3>{b, a + 1, b + 1}));
            }
        }
    }
    EXPECT_EQ(strip_faces, 1104);
}

TEST(MeshShapes, TheMortarHasRingsOfTwelve) {
    const Record& mortar = records()[1];
    ASSERT_EQ(mortar.vertices.size(), 204u);
    for (int ring = 0; ring < 17; ++ring) {
        std::set<int> heights;
        for (int i = 0; i < 12; ++i) heights.insert(mortar.vertices[ring * 12 + i].z);
        EXPECT_EQ(heights.size(), 1u) << "ring " << ring << " lies across the z axis";
    }
    // Open at the rim: nothing lies above z = -60; the bottom closes at z = 120 round the axis.
    const auto bottom = std::max_element(mortar.vertices.begin(), mortar.vertices.end(),
                                         [](const Vertex& a, const Vertex& b) { return a.z < b.z; });
    EXPECT_LE(std::hypot(bottom->x, bottom->y), 4.0);
}

// The mortar's inside, ring by ring: the radius of each of its first rings (the profile
// starts in the middle of the bowl and climbs the inside up to the rim).
std::vector<std::pair<int, double>> mortar_inside() {
    const Record& mortar = records()[1];
    std::vector<std::pair<int, double>> inside;
    for (int ring = 0; ring < 17; ++ring) {
        const Vertex& v = mortar.vertices[ring * 12];
        double r = 0;
        for (int i = 0; i < 12; ++i) {
            const Vertex& w = mortar.vertices[ring * 12 + i];
            r += std::hypot(w.x, w.y) / 12;
        }
        if (!inside.empty() && v.z > inside.back().first) break;  // over the rim and down the outside
        inside.push_back({v.z, r});
    }
    return inside;
}

TEST(MeshShapes, ThePestleStandsInTheMortar) {
    // Both are drawn at the same offsets. Every vertex of the pestle that lies as deep as the
    // mortar's inside must lie within it (with the polygon's flats counted: cos 15 degrees),
    // and the pestle reaches down to within a few units of the inner bottom.
    const auto inside = mortar_inside();
    ASSERT_GE(inside.size(), 6u);
    const Record& pestle = records()[2];
    int deepest = -1000, outside = 0;
    for (const Vertex& v : pestle.vertices) {
        deepest = std::max(deepest, v.z);
        if (v.z > inside.front().first || v.z < inside.back().first) continue;
        for (std::size_t k = 0; k + 1 < inside.size(); ++k) {
            const auto [z0, r0] = inside[k + 1];
            const auto [z1, r1] = inside[k];
            if (v.z < z0 || v.z > z1) continue;
            const double wall = (r0 + (r1 - r0) * (v.z - z0) / double(z1 - z0)) * std::cos(std::numbers::pi / 12);
            if (std::hypot(v.x, v.y) > wall) ++outside;
            break;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GE(deepest, inside.front().first - 3);
    EXPECT_LE(deepest, inside.front().first);
}

TEST(MeshShapes, TheHornsPointIsItsOneVertexWithoutANormal) {
    const Record& horn = records()[3];
    ASSERT_EQ(horn.vertices.size(), 161u);
    const auto point = std::min_element(horn.vertices.begin(), horn.vertices.end(),
                                        [](const Vertex& a, const Vertex& b) { return a.z < b.z; }) - horn.vertices.begin();
    EXPECT_EQ(horn.vertices[point].z, -73);
    const Normal& n = horn.normals[point];
    EXPECT_TRUE(n.x == 0 && n.y == 0 && n.z == 0);
}

TEST(MeshShapes, TheDomeIsOpenAtYZero) {
    const Record& dome = records()[4];
    int on_rim = 0;
    for (const Vertex& v : dome.vertices) {
        EXPECT_GE(v.y, 0);
        on_rim += v.y == 0;
        EXPECT_NEAR(distance(v), 25, 2.5) << "every vertex on a sphere of radius about 25";
    }
    EXPECT_EQ(on_rim, 16);
    // Every edge on the rim belongs to one triangle only: the flat side is open.
    std::map<std::pair<int, int>, int> edges;
    for (const auto& f : dome.faces) {
        for (int k = 0; k < 3; ++k) {
            const int a = f[k], b = f[(k + 1) % 3];
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    }
    int open = 0;
    for (const auto& [edge, count] : edges) {
        if (count == 1) {
            ++open;
            EXPECT_EQ(dome.vertices[edge.first].y, 0);
            EXPECT_EQ(dome.vertices[edge.second].y, 0);
        }
    }
    EXPECT_EQ(open, 16);
}

TEST(MeshShapes, TheAnkhLiesInTheXZPlaneWithBladeEdgesOnItsArms) {
    const Record& ankh = records()[5];
    for (std::size_t i = 0; i < ankh.vertices.size(); ++i) {
        const Normal& n = ankh.normals[i];
        if (n.x == 0 && n.y == 0 && n.z == 0) {
            // The normals that cancel are on the flattened ends of the crossbar.
            EXPECT_EQ(ankh.vertices[i].y, 0) << "vertex " << i;
            EXPECT_GE(std::abs(ankh.vertices[i].x), 84) << "vertex " << i;
        }
    }
    // The loop above the crossbar: around x = 0, z = -91 there is a hole.
    for (const Vertex& v : ankh.vertices) {
        EXPECT_FALSE(std::hypot(v.x, v.z + 91) < 12) << "a vertex in the loop's hole";
    }
}

TEST(MeshShapes, TheBellHasAnOpenMouthAndAFlaredCup) {
    const Record& bell = records()[6];
    double mouth = 0, cup = 0;
    for (const Vertex& v : bell.vertices) {
        if (v.z == -106) mouth = std::max(mouth, std::hypot(v.x, v.y));
        if (v.z == 146) cup = std::max(cup, std::hypot(v.x, v.y));
    }
    EXPECT_GT(mouth, 70);
    EXPECT_GT(cup, 55);
}

}  // namespace
}  // namespace gloamwick::mesh_facts
