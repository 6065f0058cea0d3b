// Every projected vertex of every pass stays on the screen in every scene that draws the
// meshes, over the poses the scenes give: each scene's offsets over its whole run of s (or
// a), with the values inherited from the scene before at their nominal values, and every
// t8-driven angle over all 256 values. The projection is the demo's arithmetic written out
// here again: rotations with the SineTable and 16-bit floors, the depth clamp and the
// reciprocal table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "mesh_file.h"

namespace gloamwick::mesh_facts {
namespace {

struct Pose {
    int x = 0, y = 0, z = 0;
    int angle_x = 0, angle_y = 0, angle_z = 0;
};

class Projection {
  public:
    Projection() : sine_(read_data_file("sine_table.bin")) {}
    bool ready() const { return sine_.size() == 256; }

    int sine(int angle) const { return static_cast<std::int8_t>(sine_[angle & 255]); }

    // (a, b) turned by angle: ((c a + s b) >> 7, (c b - s a) >> 7), arithmetic shifts.
    void rotate_pair(int& a, int& b, int angle) const {
        const int s = sine(angle), c = sine(angle + 64);
        const int a2 = (c * a + s * b) >> 7;
        const int b2 = (c * b - s * a) >> 7;
        a = a2;
        b = b2;
    }

    // The screen position of vertex v under the pose.
    void project(const Vertex& v, const Pose& p, int& sx, int& sy) const {
        int x = v.x, y = v.y, z = v.z;
        rotate_pair(x, y, p.angle_z);
        rotate_pair(x, z, p.angle_y);
        rotate_pair(y, z, p.angle_x);
        const int X = static_cast<std::int16_t>(x + p.x);
        const int Y = static_cast<std::int16_t>(y + p.y);
        unsigned Z = static_cast<std::uint16_t>(z + p.z);
        if (Z > 1023) Z = 1023;
        const int r = 44800 / (350 + static_cast<int>(Z));
        sx = static_cast<std::int16_t>(r * X) / 128 - (((static_cast<std::int16_t>(r * X) % 128) < 0) ? 1 : 0) + 160;
        sy = static_cast<std::int16_t>(r * Y) / 128 - (((static_cast<std::int16_t>(r * Y) % 128) < 0) ? 1 : 0) + 100;
    }

  private:
    std::vector<std::uint8_t> sine_;
};

struct Bounds {
    int min_x = 100000, max_x = -100000, min_y = 100000, max_y = -100000;
    void add(int x, int y) {
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
};

const std::vector<Record>& records() {
    static const std::vector<Record> all = read_records(read_data_file("meshes.bin"), 7);
    return all;
}

// A scene: the ticks t it runs for, the ticks at which its scene_ticks (s) and anim_ticks
// (a) counted from 0 (nominally the first tick of the scene that reset them), and its
// passes for one frame. A frame may read s and a one tick later than t.
struct Pass {
    int mesh;
    Pose pose;
};
struct Scene {
    std::string name;
    int first_t, last_t;
    int s_base, a_base;
    std::function<std::vector<Pass>(int t, int s, int a)> passes;
    Bounds allowed;
};

// What one scene's passes cover on the screen over all its frames.
Bounds covered(const Projection& projection, const Scene& scene, bool late_reads = true) {
    Bounds b;
    for (int t = scene.first_t; t <= scene.last_t; ++t) {
        for (int later = 0; later <= (late_reads ? 1 : 0); ++later) {
            const int s = std::max(0, t - scene.s_base + later);
            const int a = std::max(0, t - scene.a_base + later);
            for (const Pass& pass : scene.passes(t, s, a)) {
                for (const Vertex& v : records()[pass.mesh - 1].vertices) {
                    int sx, sy;
                    projection.project(v, pass.pose, sx, sy);
                    b.add(sx, sy);
                }
            }
        }
    }
    return b;
}

Pose pose(int x, int y, int z, int ax, int ay, int az) { return {x, y, z, ax & 255, ay & 255, az & 255}; }


TEST(OnScreen, TheProjectionIsTheDemos) {
    // The worked example: (10, 42, 63) at angles 0 and z = 300 lands on (163, 119).
    const Projection p;
    ASSERT_TRUE(p.ready());
    int sx, sy;
    p.project({10, 42, 63}, pose(0, 0, 300, 0, 0, 0), sx, sy);
    EXPECT_EQ(sx, 163);
    EXPECT_EQ(sy, 119);
    p.project({-1, 0, 350 - 300}, pose(0, 0, 300, 0, 0, 0), sx, sy);  // X = -1 at scale 64
    EXPECT_EQ(sx, 159);
}

TEST(OnScreen, EveryVertexOfEverySceneStaysOnTheScreen) {
    const Projection p;
    ASSERT_TRUE(p.ready());
    ASSERT_EQ(records().size(), 7u);
    const Bounds below_logo{0, 319, 52, 189};  // what present_below_logo shows
    const Bounds object_scenes{33, 286, 6, 192};
    const Bounds screen{0, 319, 0, 199};
    // The spin pass of mesh 1: transformed with angle_x 64, angle_y = angle_z = t8.
    const auto spin = [](int t, int z) { return std::vector<Pass>{{1, pose(0, 0, z, 64, t, t)}}; };
    const auto mortar_and_pestle = [](int z_mortar, int z_pestle, int ax, int ay, int az, int pestle_ax, int pestle_az) {
        return std::vector<Pass>{{2, pose(0, 50, z_mortar, ax, ay, az)}, {3, pose(0, 50, z_pestle, pestle_ax, ay, pestle_az)}};
    };
    const auto cluster = [](int z, int t8) {
        return std::vector<Pass>{{4, pose(0, 0, z, t8, t8, t8)},     {4, pose(0, 0, z, t8, t8 + 64, 34)},
                                 {4, pose(0, 0, z, 0, t8, 34 + t8)}, {4, pose(0, 0, z, -t8, -t8, -t8)},
                                 {4, pose(0, 0, z, 2 * t8, 23, t8)}, {5, pose(0, 0, z, 64, 2 * t8, 0)}};
    };
    const auto one = [](int mesh, Pose p) { return std::vector<Pass>{{mesh, p}}; };
    const auto sin = [&](int k) { return p.sine(k & 255); };
    // Inherited values at their nominal values: z 432 in scenes 4 to 16, 430 for the pair
    // from scene 20 on and for the ankh from scene 31 on, 340 in scene 28, 434 in scene 38;
    // k = 0 in scenes 33 and 34; angle_y 128 in scene 39; y 31 and the angles 192, 128, 192
    // in scene 43.
    const std::vector<Scene> scenes = {
        {"2", 65, 384, 0, 0, [&](int t, int, int) { return spin(t, 1200 - t); }, below_logo},
        {"3", 385, 768, 0, 0, [&](int t, int, int) { return spin(t, 1200 - t); }, below_logo},
        {"4 to 16", 769, 2112, 0, 0, [&](int t, int, int) { return spin(t, 432); }, below_logo},
        {"17", 2113, 2304, 2113, 0, [&](int t, int s, int) { return spin(t, 432 - 2 * s); }, screen},
        {"18", 2305, 2448, 2305, 0, [&](int t, int s, int) { return spin(t, 48 + 8 * s); }, screen},
        {"19", 2449, 2784, 2449, 0, [&](int t, int s, int) { return mortar_and_pestle(1100 - 2 * s, 1100 - 2 * s, 50, 0, t, 50, -2 * t); }, object_scenes},
        {"20", 2785, 3456, 2785, 0, [&](int t, int s, int) { return mortar_and_pestle(430, 430, 50, sin(2 * s) >> 3, t, 50, -2 * t); }, object_scenes},
        {"21 to 23", 3457, 4608, 3457, 0, [&](int, int s, int) { return mortar_and_pestle(430, 430, s + 50, s + 18, s, 32, -s); }, object_scenes},
        {"24", 4609, 4992, 3457, 4609, [&](int, int s, int a) { return mortar_and_pestle(428 + 2 * a, 430, s + 50, s + 18, s, 32, -s); }, object_scenes},
        {"25", 4993, 5376, 3457, 4993, [&](int, int s, int a) { return one(3, pose(0, 50, 430, 32 + a, 18 - s, -s)); }, object_scenes},
        {"26", 5377, 6144, 3457, 4993, [&](int, int s, int a) { return one(3, pose(sin(a), 50, 430, 32 + a, 18 - s, -s)); }, object_scenes},
        {"27", 6145, 6240, 6145, 0, [&](int, int s, int) { return one(2, pose(sin(s), 50, 1100 - 8 * s, s, s, s)); }, object_scenes},
        {"28", 6241, 7296, 6145, 0, [&](int, int s, int) { return one(2, pose(sin(s), 50, 340, s, s, s)); }, object_scenes},
        {"29", 7297, 7344, 6145, 7297, [&](int, int s, int a) { return one(2, pose(sin(s), 50, 332 + a, s, s, s)); }, object_scenes},
        {"30", 7345, 7680, 7345, 0, [&](int t, int s, int) { return one(6, pose(0, -40, 1100 - 2 * s, 64, 0, t)); }, object_scenes},
        {"31", 7681, 8064, 7681, 0, [&](int t, int, int) { return one(6, pose(0, -40, 430, 64, 0, t)); }, object_scenes},
        {"32", 8065, 8448, 7681, 0, [&](int t, int, int) { return one(6, pose(0, -40, 430, 64, t + 128, t)); }, object_scenes},
        {"33", 8449, 8832, 7681, 0, [&](int t, int, int) { return one(6, pose(0, -40, 430, 64, t + 128, 0)); }, object_scenes},
        {"34", 8833, 8928, 8833, 0, [&](int t, int s, int) { return one(6, pose(0, -40, 428 + 8 * s, t + 192, 0, 0)); }, object_scenes},
        {"35", 8929, 9888, 8929, 0, [&](int t, int s, int) { return cluster(1100 - s, t & 255); }, object_scenes},
        {"36", 9889, 10368, 9889, 0, [&](int t, int s, int) { return cluster(140 + 2 * s, t & 255); }, object_scenes},
        {"37", 10369, 10752, 10369, 0, [&](int t, int s, int) { return one(7, pose(0, 0, 1200 - 2 * s, t, t, t)); }, object_scenes},
        {"38", 10753, 11136, 10369, 0, [&](int t, int, int) { return one(7, pose(0, 0, 434, t, t, t)); }, object_scenes},
        {"39", 11137, 11200, 11137, 0, [&](int t, int s, int) { return one(7, pose(0, s >> 1, 432 - s, t, 128, t)); }, object_scenes},
        {"43", 13537, 13728, 13537, 0, [&](int, int s, int) { return one(7, pose(0, 31, 400 + 8 * s, 192, 128, 192)); }, screen},
    };
    for (const Scene& scene : scenes) {
        const Bounds b = covered(p, scene);
        SCOPED_TRACE("scene " + scene.name + ": x " + std::to_string(b.min_x) + ".." + std::to_string(b.max_x) +
                     ", y " + std::to_string(b.min_y) + ".." + std::to_string(b.max_y));
        EXPECT_GE(b.min_x, scene.allowed.min_x);
        EXPECT_LE(b.max_x, scene.allowed.max_x);
        EXPECT_GE(b.min_y, scene.allowed.min_y);
        EXPECT_LE(b.max_y, scene.allowed.max_y);
    }
}

TEST(OnScreen, MeshOneReachesRow16AtItsClosestInScene17) {
    // With one frame per tick and s read with t, scene 17 brings mesh 1 from z = 432, where
    // it stays below the logo's rows, to its closest, where it reaches up to row 16.
    const Projection p;
    ASSERT_TRUE(p.ready());
    ASSERT_EQ(records().size(), 7u);
    const auto spin = [](int t, int z) { return std::vector<Pass>{{1, pose(0, 0, z, 64, t, t)}}; };
    const Scene first{"17, first frame", 2113, 2113, 2113, 0, [&](int t, int s, int) { return spin(t, 432 - 2 * s); }, {}};
    const Scene whole{"17", 2113, 2304, 2113, 0, [&](int t, int s, int) { return spin(t, 432 - 2 * s); }, {}};
    EXPECT_GE(covered(p, first, false).min_y, 52);
    EXPECT_EQ(covered(p, whole, false).min_y, 16);
}

}  // namespace
}  // namespace gloamwick::mesh_facts
