// The edge walker, the edge interpolation and the span fill, row by row and pixel by
// pixel, against the cases worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mesh_fixture.h"
#include "render3d/arithmetic.h"

namespace gloamwick::test {
namespace {

// Exercises the rasteriser one stage at a time, so that a failure points at a single stage. The
// arithmetic tests hold the fast division to the truncating division of C++. The edge tests call
// walk_edge, interpolate_edge and lay_edge and read the EdgeList they fill, and the span tests
// write EdgeList rows directly and read the pixels fill_spans leaves. The EdgeList joins the two
// halves: an edge fills the long or the short slot of its rows, and a span runs from the long slot
// to the short one. Small tables hold hand-worked cases, while the sweeps compare with a plain
// rule or a second route.
constexpr std::uint16_t untouched = 0xBEEF;

TEST(ExactInterpolation, EqualsThe16BitAccumulatorDividedByN) {
    // Every step an interpolation can have, every count of rows or pixels, every k: the
    // value must be start + accumulator / n with the accumulator wrapping at 16 bits as it
    // grows, including the long, steep cases where it does wrap.
    long wrapped = 0;
    // Two bytes differ by at most 255 and a step is that difference taken one further from zero,
    // so -256 to 256 covers the steps two bytes can give.
    for (int step = -256; step <= 256; ++step) {
        for (int n = 1; n <= max_interpolation_count; ++n) {
            // The start changes with step and count, so sums that run past 0 or 255 and wrap as a
            // byte are compared too.
            const std::uint8_t start = static_cast<std::uint8_t>(step * 7 + n);
            ExactInterpolation value(start, static_cast<std::int16_t>(step), n);
            std::int16_t accumulator = 0;
            int mismatches = 0;
            for (int k = 0; k < n; ++k) {
                mismatches += value.value() != static_cast<std::uint8_t>(start + accumulator / n);
                // A wrapped accumulator has the opposite sign to its step. With step 256 it climbs
                // to 32512 at k = 127 and becomes -32768 at k = 128, so a count below 129 cannot
                // show a wrap. Zero is left out because it would otherwise count as a wrap for a
                // negative step at k = 0.
                wrapped += (accumulator < 0) != (step < 0) && accumulator != 0;
                accumulator = static_cast<std::int16_t>(accumulator + step);
                value.advance();
            }
            ASSERT_EQ(mismatches, 0) << "step " << step << ", count " << n;
        }
    }
    // Fails if the ranges above shrink until no accumulator wraps, which would leave the hardest
    // cases unchecked without a sign of it.
    EXPECT_GT(wrapped, 0) << "the wrapping accumulators were among the cases";
}

TEST(DivideByCount, EqualsTruncatingDivisionForEveryAccumulatorAndCount) {
    // Every 16-bit accumulator over every count of rows or pixels the rasteriser can meet.
    for (int n = 1; n <= max_interpolation_count; ++n) {
        const std::uint64_t reciprocal = interpolation_reciprocals[n];
        int mismatches = 0;
        // The counter is an int because a 16-bit one could not pass 32767 to end the loop. The
        // negative half matters: -7 / 2 truncates to -3, while shifting -7 right by one gives -4.
        for (int a = -32768; a <= 32767; ++a)
            mismatches += divide_by_count(static_cast<std::int16_t>(a), reciprocal) != a / n;
        // Mismatches are summed and asserted once for each count, which keeps 65,536 separate
        // assertions out of the inner loop.
        ASSERT_EQ(mismatches, 0) << "count " << n;
    }
}

struct WalkCase {
    std::uint16_t x0, y0, x1, y1;
    // Needs y1 - y0 + 1 entries, since the test indexes it with y - y0 on the rows from y0 to y1.
    std::vector<std::uint16_t> xs;  // x stored on rows y0, y0 + 1, ...
    const char* why;
};

TEST(WalkEdge, StoresOneXPerRow) {
    // The flat rows can be worked by hand. From (0, 0) to (10, 3), start an error at 10 / 2 = 5
    // and add 3 for each column; on reaching 10, take 10 off and go down a row. Row 0 then holds
    // columns 0 and 1, row 1 holds 2 to 4, row 2 holds 5 to 8 and row 3 holds 9 and 10. The last
    // column on each row is the one kept: 1, 4, 8, 10.
    const WalkCase cases[] = {
        {10, 0, 13, 10, {10, 10, 11, 11, 11, 12, 12, 12, 12, 13, 13}, "steep edge"},
        {0, 0, 4, 4, {0, 1, 2, 3, 4}, "exact diagonal walks as steep"},
        {0, 0, 10, 3, {1, 4, 8, 10}, "flat edge: a row keeps the x at which the walk leaves it"},
        {10, 0, 0, 3, {9, 6, 2, 0}, "flat edge walked leftwards"},
        {7, 5, 7, 5, {7}, "single point"},
        {319, 190, 300, 199, {318, 316, 314, 312, 310, 308, 306, 304, 302, 300}, "flat, leftwards, to the last row"},
        {5, 20, 5, 24, {5, 5, 5, 5, 5}, "vertical"},
        {3, 9, 0, 9, {0}, "horizontal: the whole edge on one row ends at x1"},
    };
    for (const WalkCase& c : cases) {
        for (EdgeSlot slot : {EdgeSlot::long_slot, EdgeSlot::short_slot}) {
            RenderFixture f;
            // The marker, 48879, lies far beyond the last column, so no expected x can be mistaken
            // for a row that was not written.
            for (EdgeEntry& e : f.renderer->edge_list) e.x_long = e.x_short = untouched;
            const std::uint16_t dy = walk_edge(*f.renderer, c.x0, c.y0, c.x1, c.y1, slot);
            EXPECT_EQ(dy, c.y1 - c.y0) << c.why;
            for (int y = 0; y < static_cast<int>(screen_height); ++y) {
                const EdgeEntry& e = f.renderer->edge_list[y];
                const std::uint16_t written = slot == EdgeSlot::long_slot ? e.x_long : e.x_short;
                const std::uint16_t other = slot == EdgeSlot::long_slot ? e.x_short : e.x_long;
                const bool inside = y >= c.y0 && y <= c.y1;
                // The condition also guards the lookup: xs is indexed only on rows the edge
                // covers.
                EXPECT_EQ(written, inside ? c.xs[y - c.y0] : untouched) << c.why << ", row " << y;
                EXPECT_EQ(other, untouched) << c.why << ": the other slot, row " << y;
            }
        }
    }
}

struct InterpolateCase {
    std::uint8_t from, to;
    int rows;
    // One value for each row from the upper end down, worked for the depth. The shade is checked
    // through the case that runs the other way.
    std::vector<std::uint8_t> values;
    const char* why;
};

TEST(InterpolateEdge, ExactStartPlusAccumulatorOverN) {
    // The step is the difference taken one further from zero, and row k gets from + k * step /
    // rows. From 10 to 14 the step is 5: over 5 rows the quotients are 0, 1, 2, 3, 4 and the end
    // is reached, but over 3 rows they are 0, 5 / 3 = 1 and 10 / 3 = 3, which stops at 13.
    const InterpolateCase cases[] = {
        {0, 3, 8, {0, 0, 1, 1, 2, 2, 3, 3}, "rising over 8 rows"},
        {3, 0, 8, {3, 3, 2, 2, 1, 1, 0, 0}, "falling: the division truncates towards zero"},
        {10, 14, 5, {10, 11, 12, 13, 14}, "just long enough to reach the lower end"},
        {10, 14, 3, {10, 11, 13}, "too short: the last row falls short"},
        {7, 7, 8, {7, 7, 7, 7, 7, 7, 7, 7}, "equal ends"},
        {200, 40, 1, {200}, "a single row takes the upper end"},
        {63, 0, 2, {63, 31}, "falling by more than the rows: -64 / 2"},
    };
    for (const InterpolateCase& c : cases) {
        for (EdgeSlot slot : {EdgeSlot::long_slot, EdgeSlot::short_slot}) {
            RenderFixture f;
            for (EdgeEntry& e : f.renderer->edge_list) e.depth_long = e.depth_short = e.shade_long = e.shade_short = 0xAA;
            // Starting at row 50 leaves room in the EdgeList for the row above and the row below
            // that are checked at the end.
            const std::uint16_t y0 = 50;
            // Depth and shade run the opposite ways to show the two are kept apart.
            interpolate_edge(*f.renderer, y0, static_cast<std::uint16_t>(c.rows - 1), c.from, c.to, c.to, c.from,
                             slot);
            // Shade runs from c.to to c.from, so its expected values are those of the case with
            // swapped ends and the same row count. The 0 to 3 and 3 to 0 cases serve each other
            // and the equal ends serve themselves; the others have no partner and check depth
            // alone.
            const InterpolateCase* reverse = nullptr;
            for (const InterpolateCase& r : cases)
                if (r.from == c.to && r.to == c.from && r.rows == c.rows) reverse = &r;
            for (int k = 0; k < c.rows; ++k) {
                const EdgeEntry& e = f.renderer->edge_list[y0 + k];
                const std::uint8_t depth = slot == EdgeSlot::long_slot ? e.depth_long : e.depth_short;
                const std::uint8_t shade = slot == EdgeSlot::long_slot ? e.shade_long : e.shade_short;
                const std::uint8_t other_depth = slot == EdgeSlot::long_slot ? e.depth_short : e.depth_long;
                EXPECT_EQ(depth, c.values[k]) << c.why << ", row " << k;
                if (reverse) {
                    EXPECT_EQ(shade, reverse->values[k]) << c.why << ", shade row " << k;
                }
                EXPECT_EQ(other_depth, 0xAA) << c.why << ": the other slot";
            }
            EXPECT_EQ(f.renderer->edge_list[y0 - 1].depth_long, 0xAA) << c.why << ": row above";
            EXPECT_EQ(f.renderer->edge_list[y0 + c.rows].depth_long, 0xAA) << c.why << ": row below";
            EXPECT_EQ(f.renderer->edge_list[y0 + c.rows].depth_short, 0xAA) << c.why << ": row below";
        }
    }
}

TEST(LayEdge, SameRowsAsWalkThenInterpolateForEveryEdge) {
    // Every edge shape a triangle on the screen can have (|dx| 0 to 319, dy 0 to 199, both
    // directions) into both slots, with ends that rise, fall and wrap the accumulator: the
    // one-pass edge must leave the EdgeList exactly as walk_edge and interpolate_edge do,
    // the other slot and the rows outside the edge untouched.
    RenderFixture walked, laid;
    // From 0 to 255 the step is 256, which wraps once an edge has 129 rows. From 200 to 17 it is
    // -184, which first wraps at k = 179, so falling ends wrap as well.
    const struct {
        std::uint8_t depth0, depth1, shade0, shade1;
    } ends[] = {{0, 255, 63, 0}, {200, 17, 5, 40}};
    constexpr int columns = 320;
    long compared = 0;
    for (int adx = 0; adx < columns; ++adx)
        for (int dy = 0; dy < static_cast<int>(screen_height); ++dy)
            for (int direction : {1, -1}) {
                // Starting in the first column when going right and in the last when going left
                // keeps x1 on the screen for widths up to 319.
                const std::uint16_t x0 = direction > 0 ? 0 : columns - 1;
                const std::uint16_t x1 = static_cast<std::uint16_t>(x0 + direction * adx);
                // Spreads the edges over the rows while keeping y1 at 199 or less. For adx 101 and
                // dy 150, 707 % 50 = 7, so the edge covers rows 7 to 157.
                const std::uint16_t y0 = static_cast<std::uint16_t>((adx * 7) % (static_cast<int>(screen_height) - dy));
                const std::uint16_t y1 = static_cast<std::uint16_t>(y0 + dy);
                for (const auto& e : ends)
                    for (EdgeSlot slot : {EdgeSlot::long_slot, EdgeSlot::short_slot}) {
                        const FaceCorner upper{x0, y0, e.depth0, e.shade0}, lower{x1, y1, e.depth1, e.shade1};
                        // The returned row difference goes straight into interpolate_edge, so the
                        // two calls must stay in this order.
                        const std::uint16_t walked_dy = walk_edge(*walked.renderer, x0, y0, x1, y1, slot);
                        interpolate_edge(*walked.renderer, y0, walked_dy, e.depth0, e.depth1, e.shade0, e.shade1, slot);
                        lay_edge(*laid.renderer, upper, lower, slot);
                        // Neither list is reset between edges, so both carry the same history and
                        // the whole 200 rows are compared each time. A write outside the edge by
                        // one route alone shows up as a difference wherever it changes a value.
                        const bool same = std::memcmp(walked.renderer->edge_list.data(), laid.renderer->edge_list.data(),
                                                      sizeof(EdgeEntry) * static_cast<int>(screen_height)) == 0;
                        ASSERT_TRUE(same) << "edge (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
                        ++compared;
                    }
            }
    // Widths times heights times directions times sets of ends times slots, so a narrowed loop is
    // noticed.
    EXPECT_EQ(compared, 320L * 200 * 2 * 2 * 2);
}

// Spans set directly in the EdgeList, one row each, over a clear buffer.
TEST(FillSpans, RunsFromTheLongSlotTowardsTheShortSlot) {
    // An entry reads x_long, x_short, depth_long, depth_short, shade_long, shade_short. In the
    // short span from 0 to 2, depth 10 to 14 has step 5 over 3 pixels and gives 10, 11, 13; shade
    // 20 to 0 has step -21 and gives 20, 13, 6.
    const struct {
        EdgeEntry entry;
        std::vector<std::uint8_t> depths, colours;  // from x_long towards x_short
        const char* why;
    } cases[] = {
        {{5, 5, 90, 10, 33, 0}, {90}, {33}, "one pixel takes the long slot's values"},
        {{2, 6, 10, 14, 0, 4}, {10, 11, 12, 13, 14}, {0, 1, 2, 3, 4}, "rightwards"},
        {{6, 2, 10, 14, 0, 4}, {10, 11, 12, 13, 14}, {0, 1, 2, 3, 4}, "leftwards from x_long"},
        {{0, 2, 10, 14, 20, 0}, {10, 11, 13}, {20, 13, 6}, "short span falls short at the short end"},
        {{317, 319, 1, 1, 63, 63}, {1, 1, 1}, {63, 63, 63}, "up to the last column"},
    };
    for (const auto& c : cases) {
        RenderFixture f;
        const int y = 37;
        f.renderer->edge_list[y] = c.entry;
        fill_spans(*f.renderer, *f.buffers, y, y);
        const int direction = c.entry.x_short >= c.entry.x_long ? 1 : -1;
        int written = 0;
        for (std::size_t k = 0; k < c.depths.size(); ++k) {
            const int x = c.entry.x_long + direction * static_cast<int>(k);
            EXPECT_EQ(f.depth(x, y), c.depths[k]) << c.why << ", pixel " << k;
            EXPECT_EQ(f.colour(x, y), c.colours[k]) << c.why << ", pixel " << k;
        }
        // Counting nonzero depths finds stray pixels because the buffer starts clear and the
        // depths in the table are all above 0.
        for (std::uint32_t offset = 0; offset < screen_bytes; ++offset) written += f.buffers->depth_buffer[offset] != 0;
        EXPECT_EQ(written, static_cast<int>(c.depths.size())) << c.why << ": nothing else is written";
    }
}

TEST(FillSpans, ShortSpansTakeThePlainQuotientForEveryPairOfEnds) {
    // Spans of one to four pixels, both directions, every pair of end depths and shades
    // against the plain rule: start + accumulator / n with the 16-bit accumulator, and
    // nothing written beyond either end. Spans of up to three pixels take their own
    // written-out paths; four takes the general loop.
    RenderFixture f;
    const int y = 60, x_long = 100;
    int mismatches = 0;
    for (int n = 1; n <= 4; ++n)
        for (int direction : {1, -1})
            for (int from = 0; from < 256; ++from)
                for (int to = 0; to < 256; ++to) {
                    const std::uint16_t x_short = static_cast<std::uint16_t>(x_long + direction * (n - 1));
                    // Shade runs opposite to depth, so a path that mixed up the two would be
                    // caught wherever the ends differ.
                    const std::uint8_t shade_from = static_cast<std::uint8_t>(to), shade_to = static_cast<std::uint8_t>(from);
                    // Depths left by the previous pair would hide farther pixels, so the row is
                    // cleared around the span. Five columns each way cover a span of four and the
                    // neighbour checked past its end.
                    for (int x = x_long - 5; x <= x_long + 5; ++x) f.buffers->depth_buffer[screen_offset(x, y)] = 0;
                    f.renderer->edge_list[y] = {x_long, x_short, static_cast<std::uint8_t>(from),
                                                static_cast<std::uint8_t>(to), shade_from, shade_to};
                    fill_spans(*f.renderer, *f.buffers, y, y);
                    const int depth_step = to >= from ? to - from + 1 : to - from - 1;
                    const int shade_step = shade_to >= shade_from ? shade_to - shade_from + 1 : shade_to - shade_from - 1;
                    std::int16_t depth_accumulator = 0, shade_accumulator = 0;
                    for (int k = 0; k < n; ++k) {
                        const std::uint8_t d = static_cast<std::uint8_t>(from + depth_accumulator / n);
                        const std::uint8_t c = static_cast<std::uint8_t>(shade_from + shade_accumulator / n);
                        const int x = x_long + direction * k;
                        mismatches += f.depth(x, y) != d;
                        // Colours are not cleared between pairs, so where the depth is 0 the
                        // buffer still holds an older colour that says nothing about this span.
                        mismatches += d != 0 && f.colour(x, y) != c;  // a depth of 0 is never drawn
                        depth_accumulator = static_cast<std::int16_t>(depth_accumulator + depth_step);
                        shade_accumulator = static_cast<std::int16_t>(shade_accumulator + shade_step);
                    }
                    mismatches += f.depth(x_long - direction, y) != 0;  // nothing beyond either end
                    mismatches += f.depth(x_long + direction * n, y) != 0;
                }
    EXPECT_EQ(mismatches, 0);
}

TEST(FillSpans, StrictDepthTest) {
    const struct {
        std::uint8_t stored, drawn;
        bool written;
        const char* why;
    } cases[] = {
        {100, 101, true, "nearer wins"},
        {100, 100, false, "a tie keeps what is there"},
        {100, 99, false, "farther loses"},
        {0, 0, false, "after a clear, depth 0 (Z 1020 and more) is never drawn"},
        {0, 1, true, "depth 1 is drawn over a clear buffer"},
        {254, 255, true, "the nearest depth"},
    };
    for (const auto& c : cases) {
        RenderFixture f;
        const int y = 120;
        f.buffers->depth_buffer[screen_offset(10, y)] = c.stored;
        f.buffers->colour_buffer[screen_offset(10, y)] = 5;
        // Both slots share column 10, which makes a span of one pixel whose depth is exactly
        // c.drawn.
        f.renderer->edge_list[y] = {10, 10, c.drawn, c.drawn, 40, 40};
        fill_spans(*f.renderer, *f.buffers, y, y);
        EXPECT_EQ(f.depth(10, y), c.written ? c.drawn : c.stored) << c.why;
        EXPECT_EQ(f.colour(10, y), c.written ? 40 : 5) << c.why;
    }
}

TEST(FillSpans, AccumulatorsAdvanceOverHiddenPixels) {
    // The middle pixel is hidden; the pixels after it still get their own exact values.
    RenderFixture f;
    const int y = 3;
    f.buffers->depth_buffer[screen_offset(1, y)] = 250;
    // Depth has step 3 over 3 pixels, giving 100, 101, 102. The 101 loses to the stored 250, and
    // if the accumulators paused there the last pixel would get 101 instead of 102.
    f.renderer->edge_list[y] = {0, 2, 100, 102, 0, 2};
    fill_spans(*f.renderer, *f.buffers, y, y);
    EXPECT_EQ(f.depth(0, y), 100);
    EXPECT_EQ(f.depth(1, y), 250);
    EXPECT_EQ(f.colour(1, y), 0);
    EXPECT_EQ(f.depth(2, y), 102);
    EXPECT_EQ(f.colour(2, y), 2);
}

}  // namespace
}  // namespace gloamwick::test
