// Whatever the pose and wherever the corners land, the renderer writes nothing outside
// the EdgeList and the two buffers' 320 x 200 pixels, and a triangle with a corner off the
// screen leaves the buffers as they were. Seeded random cases; the sanitizer build runs
// them too, so a stray access outside an array fails there as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "mesh_fixture.h"

namespace gloamwick::test {
namespace {

// Raw engine output only: the distributions of <random> differ between libraries.
struct Random {
    std::mt19937 engine;
    explicit Random(std::uint32_t seed) : engine(seed) {}
    int below(int n) { return static_cast<int>(engine() % static_cast<std::uint32_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
};

// A coordinate that is sometimes on the screen, sometimes just past an edge, sometimes anything.
std::uint16_t random_coordinate(Random& random, int size) {
    switch (random.below(4)) {
        case 0:
        case 1: return static_cast<std::uint16_t>(random.below(size));
        case 2: return static_cast<std::uint16_t>(random.between(-3, size + 2));
        default: return static_cast<std::uint16_t>(random.below(65536));
    }
}

bool on_screen(std::uint16_t x, std::uint16_t y) { return x < screen_width && y < screen_height; }

// Everything in the renderer but the EdgeList, as bytes, to show it is untouched.
std::vector<std::uint8_t> all_but_edge_list(const Renderer& r) {
    std::vector<std::uint8_t> bytes;
    const auto add = [&bytes](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    add(&r.current_mesh, sizeof r.current_mesh);
    add(&r.pose, sizeof r.pose);
    add(&r.screen_vertices, sizeof r.screen_vertices);
    add(&r.vertex_depths, sizeof r.vertex_depths);
    add(&r.vertex_shades, sizeof r.vertex_shades);
    add(&r.row_offsets, sizeof r.row_offsets);
    add(&r.reciprocal_table, sizeof r.reciprocal_table);
    return bytes;
}

struct Box {
    int left = width, top = height, right = -1, bottom = -1;
    void add(int x, int y) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
};

// True if `now` equals `before` everywhere outside the box (and past pixel 63,999).
bool same_outside(const std::uint8_t* now, const std::uint8_t* before, const Box& box) {
    if (std::memcmp(now + screen_bytes, before + screen_bytes, buffer_bytes - screen_bytes) != 0) return false;
    if (box.right < 0) return std::memcmp(now, before, screen_bytes) == 0;
    if (std::memcmp(now, before, width * box.top) != 0) return false;
    const int below = width * (box.bottom + 1);
    if (std::memcmp(now + below, before + below, screen_bytes - below) != 0) return false;
    for (int y = box.top; y <= box.bottom; ++y) {
        const int row = width * y;
        if (std::memcmp(now + row, before + row, box.left) != 0) return false;
        if (std::memcmp(now + row + box.right + 1, before + row + box.right + 1, width - 1 - box.right) != 0) return false;
    }
    return true;
}

struct Trial {
    RenderFixture f;
    std::unique_ptr<FrameBuffers> before = std::make_unique<FrameBuffers>();
    Trial() {
        // Colours tagged, depths low, so a drawn pixel nearly always changes both.
        for (std::uint32_t i = 0; i < buffer_bytes; ++i) {
            f.buffers->colour_buffer[i] = static_cast<std::uint8_t>(0x80 | (i % 127));
            f.buffers->depth_buffer[i] = static_cast<std::uint8_t>(i % 2);
        }
        f.buffers->flame_buffer.fill(0x5A);
        *before = *f.buffers;
    }
    bool untouched_outside(const Box& box) const {
        return same_outside(f.buffers->colour_buffer.data(), before->colour_buffer.data(), box) &&
               same_outside(f.buffers->depth_buffer.data(), before->depth_buffer.data(), box) &&
               f.buffers->flame_buffer == before->flame_buffer;
    }
    void restore() { *f.buffers = *before; }
};

TEST(OffScreen, RandomTrianglesWriteOnlyInsideTheirBox) {
    Random random(20261222);
    Trial trial;
    Renderer& renderer = *trial.f.renderer;
    const auto record = make_faces_only(3, {{0, 1, 2}});
    select_mesh(renderer, record.data());
    int drawn = 0, skipped = 0;
    for (int i = 0; i < 30000; ++i) {
        Box box;
        bool visible = true;
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t x = random_coordinate(random, 320);
            const std::uint16_t y = random_coordinate(random, 200);
            trial.f.set_corner(k, x, y, static_cast<std::uint8_t>(random.below(256)),
                               static_cast<std::uint8_t>(random.below(256)));
            visible = visible && on_screen(x, y);
            box.add(x, y);
        }
        const auto kept = all_but_edge_list(renderer);
        draw_faces(renderer, *trial.f.buffers);
        ASSERT_TRUE(all_but_edge_list(renderer) == kept) << "case " << i;
        ASSERT_TRUE(trial.untouched_outside(visible ? box : Box{})) << "case " << i;
        visible ? ++drawn : ++skipped;
        trial.restore();
    }
    // Both kinds must have been exercised in numbers.
    EXPECT_GT(drawn, 3000);
    EXPECT_GT(skipped, 3000);
}

TEST(OffScreen, RandomPosesOfRandomMeshes) {
    Random random(4242);
    Trial trial;
    Renderer& renderer = *trial.f.renderer;
    int poses_with_skips = 0, poses_drawn = 0;
    for (int mesh_index = 0; mesh_index < 40; ++mesh_index) {
        // Vertices within 256 units of the origin and normals of length at most 63, as the
        // meshes promise; faces over any of the vertices.
        std::vector<Vertex> vertices;
        std::vector<Normal> normals;
        std::vector<Face> faces;
        const int vertex_count = random.between(3, 60);
        while (static_cast<int>(vertices.size()) < vertex_count) {
            const int x = random.between(-256, 256), y = random.between(-256, 256), z = random.between(-256, 256);
            if (x * x + y * y + z * z <= 256 * 256)
                vertices.push_back({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                    static_cast<std::int16_t>(z)});
        }
        while (static_cast<int>(normals.size()) < vertex_count) {
            const int x = random.between(-63, 63), y = random.between(-63, 63), z = random.between(-63, 63);
            if (x * x + y * y + z * z <= 63 * 63)
                normals.push_back({static_cast<std::int8_t>(x), static_cast<std::int8_t>(y), static_cast<std::int8_t>(z)});
        }
        for (int i = random.between(1, 80); i > 0; --i)
            faces.push_back({static_cast<std::uint16_t>(random.below(vertex_count)),
                             static_cast<std::uint16_t>(random.below(vertex_count)),
                             static_cast<std::uint16_t>(random.below(vertex_count))});
        const auto record = make_mesh(vertices, faces, normals);
        select_mesh(renderer, record.data());

        for (int pose_index = 0; pose_index < 100; ++pose_index) {
            ObjectPose& pose = renderer.pose;
            const bool near_view = random.below(2) == 0;
            pose.x = static_cast<std::int16_t>(near_view ? random.between(-400, 400) : random.below(65536));
            pose.y = static_cast<std::int16_t>(near_view ? random.between(-300, 300) : random.below(65536));
            pose.z = static_cast<std::int16_t>(near_view ? random.between(-300, 1300) : random.below(65536));
            pose.angle_x = static_cast<std::uint8_t>(random.below(256));
            pose.angle_y = static_cast<std::uint8_t>(random.below(256));
            pose.angle_z = static_cast<std::uint8_t>(random.below(256));
            transform_vertices(renderer);
            shade_vertices(renderer);

            // Only faces with all three corners on the screen may leave pixels, inside
            // their joint box.
            Box box;
            bool some_skipped = false;
            for (const Face& face : faces) {
                bool visible = true;
                for (std::uint16_t v : face) visible = visible && on_screen(renderer.screen_vertices[v].x, renderer.screen_vertices[v].y);
                if (!visible) {
                    some_skipped = true;
                    continue;
                }
                for (std::uint16_t v : face) box.add(renderer.screen_vertices[v].x, renderer.screen_vertices[v].y);
            }
            const auto kept = all_but_edge_list(renderer);
            draw_faces(renderer, *trial.f.buffers);
            ASSERT_TRUE(all_but_edge_list(renderer) == kept) << "mesh " << mesh_index << ", pose " << pose_index;
            ASSERT_TRUE(trial.untouched_outside(box)) << "mesh " << mesh_index << ", pose " << pose_index;
            poses_with_skips += some_skipped;
            poses_drawn += box.right >= 0;
            trial.restore();
        }
    }
    EXPECT_GT(poses_with_skips, 500);
    EXPECT_GT(poses_drawn, 500);
}

}  // namespace
}  // namespace gloamwick::test
