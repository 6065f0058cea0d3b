// The mesh builder's modelling library on small parts made here: the exact sine and
// rounding, the layout of lathes, joins of rings of different counts, welds into blade
// edges, the normal rules and the band's outline.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "description.h"
#include "exact_math.h"
#include "modelling.h"
#include "shapes.h"

namespace gloamwick::mesh_builder {
namespace {

TEST(ExactMath, QuarterTurnsAreExactAndTheRestAccurate) {
    const struct {
        double degrees, sine;
    } exact[] = {{0, 0}, {90, 1}, {180, 0}, {270, -1}, {360, 0}, {-90, -1}, {450, 1}};
    for (const auto& row : exact) {
        EXPECT_EQ(sin_degrees(row.degrees), row.sine) << row.degrees;
        EXPECT_EQ(cos_degrees(row.degrees - 90), row.sine) << row.degrees;
    }
    for (int k = -720; k <= 720; ++k) {
        const double d = k * 0.5 + 0.125;
        EXPECT_NEAR(sin_degrees(d), std::sin(d * std::numbers::pi / 180), 4e-15) << d;
    }
    // Mirror angles give mirror values bit for bit, so mirrored vertices weld exactly.
    for (int j = 1; j < 32; ++j) {
        EXPECT_EQ(cos_degrees(360.0 * j / 32), cos_degrees(360.0 * (32 - j) / 32)) << j;
        EXPECT_EQ(sin_degrees(360.0 * j / 32), -sin_degrees(360.0 * (32 - j) / 32)) << j;
    }
}

TEST(ExactMath, HalvesRoundUp) {
    const struct {
        double value;
        long rounded;
    } rows[] = {{2.5, 3}, {-2.5, -2}, {-2.6, -3}, {2.49, 2}, {-0.5, 0}, {0.5, 1}, {78.5, 79}, {-78.5, -78}};
    for (const auto& row : rows) EXPECT_EQ(round_half_up(row.value), row.rounded) << row.value;
}

LatheShape lathe(std::initializer_list<LatheRow> rows, int around) {
    LatheShape shape;
    shape.rows = rows;
    shape.around = around;
    return shape;
}

TEST(Lathe, PolesCloseTheEndsAndRingsMakeStrips) {
    const struct {
        const char* why;
        LatheShape shape;
        std::size_t vertices, faces;
    } rows[] = {
        {"open tube of three rings", lathe({{10, 0}, {10, 5}, {12, 9}}, 8), 24, 32},
        {"closed at both ends", lathe({{0, -4}, {10, 0}, {10, 5}, {0, 9}}, 8), 18, 32},
        {"rings of 12 and 16 joined by 28 triangles", lathe({{0, 10}, {5, 8, 12}, {9, 4, 16}}, 12), 29, 40},
    };
    for (const auto& row : rows) {
        const Part part = build_lathe("t", row.shape);
        EXPECT_EQ(part.positions.size(), row.vertices) << row.why;
        EXPECT_EQ(part.faces.size(), row.faces) << row.why;
        std::set<std::uint32_t> used;
        for (const Face& f : part.faces) used.insert({f.a, f.b, f.c});
        EXPECT_EQ(used.size(), row.vertices) << row.why << ": every vertex in a triangle";
        EXPECT_LT(*used.rbegin(), row.vertices) << row.why;
    }
}

TEST(Normals, AlternatingStripOrderDoesNotFlipTheNormals) {
    // A flat annulus in z = 0: every vertex normal must point along z with full length,
    // although the strip stores every second triangle the other way round.
    const Mesh mesh = join_parts({build_lathe("flat", lathe({{10, 0}, {20, 0}}, 8))});
    for (const MeshVertex& v : mesh.vertices) {
        EXPECT_EQ(v.nx, 0);
        EXPECT_EQ(v.ny, 0);
        EXPECT_EQ(std::abs(v.nz), 62);
    }
    EXPECT_TRUE(record_faults(mesh).empty());
}

TEST(Normals, ABladeEdgeWeldsAndHasNoDirection) {
    // A ring flattened to a line and welded: 16 vertices become 9, and where the two faces
    // of the thin blade meet, their normals cancel.
    LatheShape shape = lathe({{20, 0}, {20, 20, 0, 0.15}, {20, 30, 0, 0.0}}, 16);
    Part part = build_lathe("blade", shape);
    part.weld = true;
    const Mesh mesh = join_parts({part});
    EXPECT_EQ(mesh.vertices.size(), 16u + 16u + 9u);
    EXPECT_EQ(measure(mesh).zero_normals, 9);
    EXPECT_TRUE(record_faults(mesh).empty());
}

TEST(Band, TheOutlineClosesIntoFourStripsOfEqualPieces) {
    BandShape shape;
    shape.centre_x = 0.5;
    shape.centre_z = 0.5;
    shape.end = 40;
    shape.flat = 10;
    shape.seam = 2;
    shape.half = {{TurtleStep::Kind::arc, -90, 8, 3}, {TurtleStep::Kind::fill}, {TurtleStep::Kind::turn, 45}};
    shape.levels = {{10, 1, 0, 0}, {0, 1.2, 0, 2}};
    Part part;
    try {
        part = build_band("b", shape);
    } catch (const tools::SourceFault& fault) {
        FAIL() << fault.message();
    }
    // Half: 3 arc vertices and the fill's; a quarter: 2 * 4 + 3 = 11 vertices.
    ASSERT_EQ(part.grid_piece, 11);
    ASSERT_EQ(part.positions.size(), 2u * 4 * 11);
    for (int q = 0; q < 4; ++q) {
        const Vec3 last = part.positions[q * 11 + 10], next = part.positions[((q + 1) % 4) * 11];
        EXPECT_NEAR(last.x, next.x, 1e-9) << "quarter " << q;
        EXPECT_NEAR(last.z, next.z, 1e-9) << "quarter " << q;
    }
    // The middle vertex of the first quarter lies on the diagonal through the centre.
    const Vec3 middle = part.positions[5];
    EXPECT_NEAR(middle.x - shape.centre_x, middle.z - shape.centre_z, 1e-9);
    EXPECT_EQ(part.faces.size(), 4u * 10 * 2);
}

TEST(Description, BuildsWhatItSaysAndChecksItsExpectations) {
    const MeshDescription d = read_description(
        "mesh cone\nexpect vertices 9\nexpect triangles 8\nexpect z 0 10\n"
        "part lathe c\n  around 8\n  row 0 10\n  row 6 0\n  shift 0 0 0\nend\n",
        "cone.mesh");
    const Mesh mesh = join_parts(d.parts);
    EXPECT_TRUE(unmet_expectations(d.expect, measure(mesh)).empty());
    MeshFacts wrong = measure(mesh);
    wrong.max_z = 11;
    ASSERT_EQ(unmet_expectations(d.expect, wrong).size(), 1u);
    EXPECT_EQ(unmet_expectations(d.expect, wrong)[0], "largest z is 11, expected 10");
}

}  // namespace
}  // namespace gloamwick::mesh_builder
