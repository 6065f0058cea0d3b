// The quick triangle paths (the stepped one of every processor, those in 128-bit lanes
// where there are lanes: SSE2, WebAssembly SIMD) against the plain one, triangle by
// triangle: sort_corners, build_edges and fill_spans draw into one pair of buffers, a
// quick path into an identical pair, both filled with random depths and colours so that
// the strict depth test passes, fails and ties; afterwards both pairs must be the same to
// the byte.
#include <gtest/gtest.h>

#include "render3d/render3d.h"

// The fast paths exist where the processor has 128-bit lanes (unless the build asks for the
// plain renderer); a build for such a processor without them would silently drop every
// test below.
#if ((defined(__SSE2__) && defined(__x86_64__)) || defined(__wasm_simd128__)) && \
    !defined(GLOAMWICK_PLAIN_RENDERER) && !defined(GLOAMWICK_RENDER3D_LANES)
#error "render3d.h no longer declares the triangle paths in lanes under GLOAMWICK_RENDER3D_LANES"
#endif

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mesh_fixture.h"

// Under AddressSanitizer the bytes of both buffers past the screen's 64,000 are poisoned
// while the paths draw, all but the first eight: a row without a span of its own may take
// a block of no pixels there, stored back as it was read (the whole-buffer comparisons
// check that it was). Any other block beyond row 199, even one stored back unchanged, is
// reported.
#if defined(__SANITIZE_ADDRESS__)
#define GLOAMWICK_GUARD_PAST_SCREEN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLOAMWICK_GUARD_PAST_SCREEN 1
#endif
#endif
#if defined(GLOAMWICK_GUARD_PAST_SCREEN)
#include <sanitizer/asan_interface.h>
#endif

namespace gloamwick::test {
namespace {

const std::vector<std::uint8_t>& one_face_mesh() {
    static const std::vector<std::uint8_t> record = make_faces_only(3, {{0, 1, 2}});
    return record;
}

// A fast path, given the corners as stored and as sort_corners leaves them.
struct FastPath {
    std::string name;
    int most_rows;
    void (*draw)(const FastPath& path, RenderFixture& f, const Triangle& stored, const Triangle& sorted);
    void (*draw_faces)(Renderer& renderer, FrameBuffers& buffers) = nullptr;  // for the one-face mesh
};

const FastPath stepped_path{"draw_stepped_triangle", height,
                            [](const FastPath&, RenderFixture& f, const Triangle&, const Triangle& sorted) {
                                draw_stepped_triangle(*f.renderer, *f.buffers, sorted);
                            }};

// The one-face mesh through draw_faces: its sorting and its choice of path by height.
void draw_one_face(const FastPath& path, RenderFixture& f, const Triangle& stored, const Triangle&) {
    for (int k = 0; k < 3; ++k) f.set_corner(k, stored[k].x, stored[k].y, stored[k].depth, stored[k].shade);
    path.draw_faces(*f.renderer, *f.buffers);
}

// The paths besides the stepped one: the small and tall triangles in lanes, and draw_faces,
// in lanes once for each build of it the processor runs (SSE2 and AVX2 on x86-64).
std::vector<FastPath> make_other_paths() {
    std::vector<FastPath> paths;
#if defined(GLOAMWICK_RENDER3D_LANES)
    paths.push_back({"draw_small_triangle", small_triangle_rows,
                     [](const FastPath&, RenderFixture& f, const Triangle&, const Triangle& sorted) {
                         draw_small_triangle(*f.renderer, *f.buffers, sorted);
                     }});
    paths.push_back({"draw_tall_triangle", height,
                     [](const FastPath&, RenderFixture& f, const Triangle&, const Triangle& sorted) {
                         draw_tall_triangle(*f.renderer, *f.buffers, sorted);
                     }});
    for (const LanesBuild& build : lanes_builds())
        if (build.runs_here)
            paths.push_back({std::string("draw_faces in ") + build.name, height, draw_one_face, build.draw_faces});
#else
    paths.push_back({"draw_faces", height, draw_one_face, draw_faces});
#endif
    return paths;
}
const std::vector<FastPath> other_paths = make_other_paths();
const std::vector<const FastPath*> every_path = [] {
    std::vector<const FastPath*> every = {&stepped_path};
    for (const FastPath& path : other_paths) every.push_back(&path);
    return every;
}();
const int path_count = static_cast<int>(every_path.size());

FaceCorner corner(int x, int y, int depth, int shade) {
    return {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(depth),
            static_cast<std::uint8_t>(shade)};
}

std::string describe(const Triangle& corners) {
    std::ostringstream text;
    for (const FaceCorner& c : corners)
        text << "(x " << c.x << ", y " << c.y << ", depth " << int{c.depth} << ", shade " << int{c.shade} << ") ";
    return text.str();
}

// What the buffers under a triangle hold before it is drawn: any byte, or depths close
// together around the middle, for triangles whose depths lie there too, so that many
// pixels tie.
enum class Field { any_depth, close_depths };
constexpr int close_low = 120, close_high = 135;

// Two renderers with their buffers: `plain` drawn by the plain path, `fast` by a fast
// path, kept identical.
class Twins {
public:
    explicit Twins(std::uint32_t seed) : random_(seed), any_(pool_bytes), close_(pool_bytes) {
        for (std::uint8_t& b : any_) b = static_cast<std::uint8_t>(random_());
        for (std::uint8_t& b : close_) b = static_cast<std::uint8_t>(pick(close_low, close_high));
        std::memcpy(plain_.buffers->colour_buffer.data(), any_.data(), buffer_bytes);
        std::memcpy(plain_.buffers->depth_buffer.data(), any_.data() + buffer_bytes, buffer_bytes);
        *fast_.buffers = *plain_.buffers;
        select_mesh(*fast_.renderer, one_face_mesh().data());
        guard(true);
    }
    ~Twins() { guard(false); }
    Twins(const Twins&) = delete;
    Twins& operator=(const Twins&) = delete;

    // lo to hi inclusive; the modulo of the standard generator's output, the same on every
    // library, so that a failing triangle can be named by its seed and number.
    int pick(int lo, int hi) { return lo + static_cast<int>(random_() % static_cast<std::uint32_t>(hi - lo + 1)); }

    // Refills the triangle's surroundings from the field, draws it both ways and compares
    // its rows and the rows next to them. Returns what differs first, empty if nothing.
    std::string draw(const FastPath& path, const Triangle& stored, Field field) {
        Triangle sorted = stored;
        sort_corners(sorted);
        const int top = sorted[0].y, bottom = sorted[2].y;
        const auto [left, right] = std::minmax({sorted[0].x, sorted[1].x, sorted[2].x});
        refill(std::max(top - 1, 0), std::min(bottom + 1, height - 1), std::max(left - 8, 0),
               std::min(right + 8, width - 1), field);

        build_edges(*plain_.renderer, sorted);
        fill_spans(*plain_.renderer, *plain_.buffers, sorted[0].y, sorted[2].y);
        path.draw(path, fast_, stored, sorted);

        const int first = std::max(top - 1, 0) * width, end = (std::min(bottom + 1, height - 1) + 1) * width;
        std::string difference = compare(first, end);
        if (difference.empty() && bottom == height - 1) difference = compare_past_screen();
        if (difference.empty()) return difference;
        return path.name + ": " + difference + "; triangle " + describe(stored);
    }

    // Both buffers whole, all 65,536 bytes of each.
    std::string compare_all() {
        std::string difference = compare(0, static_cast<int>(screen_bytes));
        return difference.empty() ? compare_past_screen() : difference;
    }

private:
    static constexpr std::size_t pool_bytes = 4 * buffer_bytes;

    void refill(int top, int bottom, int left, int right, Field field) {
        const std::vector<std::uint8_t>& depths = field == Field::any_depth ? any_ : close_;
        const int depth_from = pick(0, static_cast<int>(pool_bytes - buffer_bytes));
        const int colour_from = pick(0, static_cast<int>(pool_bytes - buffer_bytes));
        for (int y = top; y <= bottom; ++y) {
            const int at = y * width + left, n = right - left + 1;
            std::memcpy(plain_.buffers->depth_buffer.data() + at, depths.data() + depth_from + at, n);
            std::memcpy(plain_.buffers->colour_buffer.data() + at, any_.data() + colour_from + at, n);
            std::memcpy(fast_.buffers->depth_buffer.data() + at, plain_.buffers->depth_buffer.data() + at, n);
            std::memcpy(fast_.buffers->colour_buffer.data() + at, plain_.buffers->colour_buffer.data() + at, n);
        }
    }

    std::string compare(int first, int end) const {
        for (const auto member : {&FrameBuffers::colour_buffer, &FrameBuffers::depth_buffer}) {
            const std::uint8_t* expected = ((*plain_.buffers).*member).data();
            const std::uint8_t* seen = ((*fast_.buffers).*member).data();
            if (std::memcmp(expected + first, seen + first, static_cast<std::size_t>(end - first)) == 0) continue;
            int at = first;
            while (expected[at] == seen[at]) ++at;
            std::ostringstream text;
            text << (member == &FrameBuffers::colour_buffer ? "colour" : "depth") << " at x " << at % width << ", y "
                 << at / width << " (byte " << at << ") is " << int{seen[at]} << ", the plain path's "
                 << int{expected[at]};
            return text.str();
        }
        return {};
    }

    std::string compare_past_screen() {
        guard(false);
        std::string difference = compare(static_cast<int>(screen_bytes), static_cast<int>(buffer_bytes));
        guard(true);
        return difference;
    }

    void guard([[maybe_unused]] bool on) {
#if defined(GLOAMWICK_GUARD_PAST_SCREEN)
        constexpr std::size_t spare = 8, guarded = buffer_bytes - screen_bytes - spare;
        for (RenderFixture* f : {&plain_, &fast_})
            for (std::uint8_t* buffer : {f->buffers->colour_buffer.data(), f->buffers->depth_buffer.data()}) {
                if (on)
                    ASAN_POISON_MEMORY_REGION(buffer + screen_bytes + spare, guarded);
                else
                    ASAN_UNPOISON_MEMORY_REGION(buffer + screen_bytes + spare, guarded);
            }
#endif
    }

    std::mt19937 random_;
    std::vector<std::uint8_t> any_, close_;
    RenderFixture plain_, fast_;
};

// The three corners given from top to bottom, stored in one of the six orders.
Triangle stored_in_order(const FaceCorner& top, const FaceCorner& middle, const FaceCorner& bottom, int order) {
    static constexpr int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const FaceCorner corners[3] = {top, middle, bottom};
    return {corners[orders[order][0]], corners[orders[order][1]], corners[orders[order][2]]};
}

// Every height up to `most_rows` and every row of the middle corner, with the corners' x
// taken in every combination from a few columns: spans of one to eight pixels and longer,
// both ways, long edge left and right, dy 0 edges, steep and flat ones; at the left edge
// on row 0, in the middle of the screen, and at the right edge (columns 312 to 319, where
// a block of eight from the span's first pixel would reach into the next row) on row 199.
// The corners come in all six stored orders, so those on one row reach the paths in each
// order sort_corners can leave them.
TEST(FastTriangles, EveryHeightMiddleRowAndSpanShape) {
    const struct {
        std::vector<int> xs;
        int top_y;  // -1: the bottom corner on row 199
        const char* where;
    } places[] = {
        {{0, 1, 2, 4, 7, 8, 9, 17}, 0, "left edge, row 0"},
        {{150, 151, 154, 157, 158, 159, 170}, 96, "middle"},
        {{300, 311, 312, 313, 315, 318, 319}, -1, "right edge, row 199"},
    };
    // Every middle row of the heights where the bands of eight rows begin and end.
    const std::vector<int> tall_heights = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17};
    const std::vector<int> small_heights = {1, 2, 3, 4, 5, 6, 7, 8};
    Twins twins(15);
    for (const FastPath* path : every_path) {
        long drawn = 0;
        for (const auto& place : places)
            for (int rows : path->most_rows < height ? small_heights : tall_heights)
                for (int middle_row = 0; middle_row < rows; ++middle_row) {
                    const int top_y = place.top_y >= 0 ? place.top_y : height - rows;
                    for (int a : place.xs)
                        for (int b : place.xs)
                            for (int c : place.xs) {
                                const int d = static_cast<int>(drawn * 37), s = static_cast<int>(drawn * 11);
                                const FaceCorner top = corner(a, top_y, d, s + 90);
                                const FaceCorner middle = corner(b, top_y + middle_row, d * 3, 255 - s);
                                const FaceCorner bottom = corner(c, top_y + rows - 1, 255 - d, s);
                                const Triangle stored = stored_in_order(top, middle, bottom, static_cast<int>(drawn % 6));
                                ASSERT_EQ(twins.draw(*path, stored, Field::any_depth), "") << place.where;
                                ++drawn;
                            }
                }
        ASSERT_EQ(twins.compare_all(), "") << path->name << ", whole buffers";
    }
}

// Every interpolation step from -256 to 256 on the long edge, and the short edges' and the
// spans' steps that follow from it, with the corner depths 0 and 255 among them: on
// triangles of one to eight rows, just over eight, and 200 rows, where an edge from depth
// 0 to 255 wraps its 16-bit accumulator (199 x 256 > 32767), as does a span across the
// whole screen. Shade runs the other way.
TEST(FastTriangles, EveryDepthAndShadeStep) {
    const struct {
        int top_x, middle_x, bottom_x, top_y, middle_row, rows;
        const char* why;
    } shapes[] = {
        {40, 40, 40, 10, 0, 1, "one row, one pixel"},
        {40, 44, 37, 20, 1, 2, "two rows, spans leftwards and rightwards"},
        {60, 67, 60, 30, 3, 8, "eight rows, long edge left, spans up to eight pixels"},
        {67, 60, 67, 40, 4, 8, "eight rows, long edge right"},
        {312, 319, 313, 192, 5, 8, "eight rows at the right edge on row 199"},
        {100, 190, 110, 50, 2, 5, "five rows, spans over eight pixels"},
        {80, 95, 70, 60, 4, 9, "nine rows"},
        {150, 170, 151, 0, 123, 200, "200 rows, edges wrapping the accumulator"},
        {0, 319, 0, 0, 0, 200, "200 rows, spans across the whole screen"},
    };
    Twins twins(256);
    for (const FastPath* path : every_path)
        for (const auto& shape : shapes) {
            if (shape.rows > path->most_rows) continue;
            const bool whole_screen = shape.middle_x - shape.top_x == 319;
            for (int difference = -255; difference <= 255; difference += whole_screen ? 15 : 1) {
                const int from = difference < 0 ? 255 : 0;
                const int upper = from, lower = from + difference, middle = from + difference / 2;
                const FaceCorner top = corner(shape.top_x, shape.top_y, upper, lower);
                const FaceCorner bottom = corner(shape.bottom_x, shape.top_y + shape.rows - 1, lower, upper);
                const int middle_y = shape.top_y + shape.middle_row;
                // The middle corner with either end's depth too, so that a short edge has equal ends.
                for (const FaceCorner& m : {corner(shape.middle_x, middle_y, middle, 255 - middle),
                                            corner(shape.middle_x, middle_y, upper, upper),
                                            corner(shape.middle_x, middle_y, lower, lower)})
                    ASSERT_EQ(twins.draw(*path, {top, m, bottom}, Field::any_depth), "")
                        << shape.why << ", depth difference " << difference;
            }
        }
    ASSERT_EQ(twins.compare_all(), "");
}

// Spans of every length from 1 to 320 pixels, both ways, that start at the left edge, end
// at the right edge or just short of it (where a last block of eight would reach past the
// row) or lie in between: the two-row triangle (from, y), (to, y), (from, y + 1) spans from
// `from` to `to` on row y. Depth ends 0 and 255 wrap the span's 16-bit accumulator from 129
// pixels on; shade runs the other way.
TEST(FastTriangles, EverySpanLengthAndEnd) {
    const std::uint8_t ends[][2] = {{0, 255}, {255, 0}, {9, 9}, {200, 13}, {close_low, close_high}};
    Twins twins(320);
    long drawn = 0;
    for (const FastPath* path : every_path)
        for (int n = 1; n <= width; ++n) {
            std::vector<int> lefts = {0, 1, 7, (width - n) / 2};
            for (int left = std::max(width - n - 9, 0); left <= width - n; ++left) lefts.push_back(left);
            for (int left : lefts)
                for (bool rightwards : {true, false}) {
                    if (left + n > width) continue;
                    const int from = rightwards ? left : left + n - 1, to = rightwards ? left + n - 1 : left;
                    constexpr int rows_used[] = {0, 100, height - 2};
                    const int y = rows_used[drawn % 3];
                    const auto& end = ends[drawn % 5];
                    const Field field = drawn % 5 == 4 ? Field::close_depths : Field::any_depth;
                    const Triangle corners = {corner(from, y, end[0], end[1]), corner(to, y, end[1], end[0]),
                                              corner(from, y + 1, end[0], end[1])};
                    ASSERT_EQ(twins.draw(*path, corners, field), "")
                        << "span of " << n << " from " << from << " to " << to;
                    ++drawn;
                }
        }
    ASSERT_EQ(twins.compare_all(), "");
}

// A random triangle of the given height: corners near one another or anywhere on the
// screen, pushed against its edges now and then; depths anywhere (0 and 255 often) or
// close together over a field of close depths, for many ties.
struct RandomTriangle {
    Triangle corners;
    Field field;
};

RandomTriangle random_triangle(Twins& twins, int rows) {
    const int top_y = twins.pick(0, height - rows);
    int ys[3] = {top_y, top_y + rows - 1, twins.pick(top_y, top_y + rows - 1)};
    std::swap(ys[0], ys[twins.pick(0, 2)]);
    std::swap(ys[1], ys[twins.pick(1, 2)]);

    constexpr int spreads[] = {2, 5, 9, 16, 40, 320};
    const int spread = spreads[twins.pick(0, 5)];
    const int centre = twins.pick(0, 1) == 0 ? twins.pick(0, 1) * (width - 1) : twins.pick(0, width - 1);
    const Field field = twins.pick(0, 2) == 0 ? Field::close_depths : Field::any_depth;
    Triangle corners;
    for (int k = 0; k < 3; ++k) {
        const int x = std::clamp(centre + twins.pick(-spread, spread), 0, width - 1);
        int depth = twins.pick(0, 255);
        if (field == Field::close_depths) depth = twins.pick(close_low - 2, close_high + 2);
        else if (twins.pick(0, 3) == 0) depth = twins.pick(0, 1) * 255;
        const int shade = twins.pick(0, 3) == 0 ? depth : twins.pick(0, 255);
        corners[k] = corner(x, ys[k], depth, shade);
    }
    return {corners, field};
}

// Many random triangles, the small ones by each path in turn, the tall ones by the paths
// that take them; the whole buffers compared every few thousand.
TEST(FastTriangles, RandomTriangles) {
    constexpr std::uint32_t seed = 20261224;
    constexpr int small_count = 300000, tall_count = 6000;
    Twins twins(seed);
    for (int n = 0; n < small_count + tall_count; ++n) {
        const bool tall = n >= small_count;
        const int rows = tall ? twins.pick(9, height) : twins.pick(1, 8);
        const FastPath* path = every_path[n % path_count];
        if (path->most_rows < rows) path = &stepped_path;  // a small path's turn at a tall triangle
        const RandomTriangle t = random_triangle(twins, rows);
        ASSERT_EQ(twins.draw(*path, t.corners, t.field), "") << "seed " << seed << ", triangle " << n;
        if (n % 5000 == 4999) {
            ASSERT_EQ(twins.compare_all(), "") << "seed " << seed << ", after triangle " << n;
        }
    }
    ASSERT_EQ(twins.compare_all(), "");
}

}  // namespace
}  // namespace gloamwick::test
