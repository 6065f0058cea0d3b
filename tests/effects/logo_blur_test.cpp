// The logo melt on rows of the logo area that the test fills: flat runs, run edges, a
// single bright pixel, empty rows and the untouched columns beside the logo.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/effects.h"
#include "pc/pc.h"

namespace gloamwick {
namespace {

constexpr std::uint32_t row_bytes = screen_width;
constexpr std::uint32_t left = 32, right = 287, top = 10, bottom = 41;

struct BlurFixture : ::testing::Test {
    std::unique_ptr<pc::Pc> machine = std::make_unique<pc::Pc>();
    std::uint8_t& pixel(std::uint32_t x, std::uint32_t y) { return machine->video_memory()[row_bytes * y + x]; }
    // Puts `values` into row y of the logo from column x on.
    void put(std::uint32_t x, std::uint32_t y, const std::vector<std::uint8_t>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) pixel(x + static_cast<std::uint32_t>(i), y) = values[i];
    }
    std::vector<std::uint8_t> get(std::uint32_t x, std::uint32_t y, std::size_t n) {
        std::vector<std::uint8_t> values;
        for (std::size_t i = 0; i < n; ++i) values.push_back(pixel(x + static_cast<std::uint32_t>(i), y));
        return values;
    }
};

// Hand-worked passes over a short stretch of one row, the rest of the row 0. At column 32
// the left neighbour is column 31, which stays 0; inside the row the zero before a run
// picks up a quarter of the run's first value and hands half of that on.
TEST_F(BlurFixture, OnePassOnShortRows) {
    struct Case {
        std::uint32_t x;
        std::vector<std::uint8_t> before, after;
        const char* why;
    };
    const Case cases[] = {
        {left, {63, 0, 0, 0, 0, 0}, {15, 7, 3, 1, 0, 0},
         "a single 63 becomes 15 and is carried right as 7, 3, 1, then 0"},
        {left, {40, 40, 40, 40, 40, 40, 40}, {20, 30, 35, 37, 38, 39},
         "the first pixel of a run after a 0 halves; the change travels right within the pass"},
        {100, {0, 63, 0, 0, 0, 0, 0, 0}, {15, 23, 11, 5, 2, 1, 0, 0},
         "inside the row the zero before the 63 takes a quarter of it first"},
        {100, {0, 40, 40, 40, 40, 40, 40, 40}, {10, 25, 32, 36, 38, 39, 39, 29},
         "a run inside the row: its left edge darkens, the value creeps one pixel left"},
        {left, {63, 63, 63, 0, 0}, {31, 47, 39, 19, 9}, "the right end of a run spreads into the black"},
        {100, {0, 0, 0, 0}, {0, 0, 0, 0}, "zeros stay zero"},
    };
    constexpr std::uint32_t y = 20;
    for (const Case& c : cases) {
        put(c.x, y, c.before);
        blur_logo(*machine);
        EXPECT_EQ(get(c.x, y, c.after.size()), c.after) << c.why;
        for (std::uint32_t x = left; x <= right; ++x) pixel(x, y) = 0;
    }
}

// Inside a flat run (right neighbour v, left neighbour already v) the value stays v, so
// a whole row of one value changes only at its left end, where column 31 reads as 0.
TEST_F(BlurFixture, FlatRunsKeepTheirValueAwayFromTheirEnds) {
    for (std::uint32_t x = left; x <= right; ++x) pixel(x, top) = 36;
    blur_logo(*machine);
    EXPECT_EQ(pixel(left, top), 18);       // (36 + 36) / 2 = 36, (36 + 0) / 2 = 18
    EXPECT_EQ(pixel(left + 1, top), 27);   // (36 + 18) / 2
    EXPECT_EQ(pixel(left + 2, top), 31);
    // The run's right end sees column 288, which is 0: (0 + 36) / 2 = 18, (18 + 35) / 2.
    EXPECT_EQ(pixel(right, top), 26);
    EXPECT_EQ(pixel(right - 1, top), 35);  // carried from the left: stays just below 36
    // Where the left neighbour has just become the run's value, the run keeps it exactly
    // up to its right end: 30 at column 32 becomes (10 + 30) / 2 / 2 = 10.
    put(left, top + 1, {30, 10, 10, 10, 10, 10, 10, 0});
    blur_logo(*machine);
    EXPECT_EQ(get(left, top + 1, 8), (std::vector<std::uint8_t>{10, 10, 10, 10, 10, 10, 7, 3}));
}

// Only the logo area is written: columns 31 and 288 (read as neighbours) and the rows
// above and below keep their values; rows do not influence each other.
TEST_F(BlurFixture, TouchesOnlyTheLogoArea) {
    for (std::uint32_t y = 0; y < screen_height; ++y)
        for (std::uint32_t x = 0; x < row_bytes; ++x) pixel(x, y) = (y >= top && y <= bottom && x >= left && x <= right) ? 50 : 0;
    for (std::uint32_t x = left; x <= right; ++x) pixel(x, 25) = 0;  // one empty row inside
    blur_logo(*machine);
    for (std::uint32_t y = 0; y < screen_height; ++y) {
        EXPECT_EQ(pixel(31, y), 0) << "row " << y;
        EXPECT_EQ(pixel(288, y), 0) << "row " << y;
        if (y < top || y > bottom || y == 25) {
            for (std::uint32_t x = 0; x < row_bytes; ++x) ASSERT_EQ(pixel(x, y), 0) << "x " << x << " y " << y;
        }
    }
    for (std::uint32_t y = top; y <= bottom; ++y)
        if (y != 25) {
            EXPECT_EQ(pixel(left, y), 25) << "row " << y;
        }
}

// Every value stays within 0-63 however often the pass runs, and the picture only
// darkens: the sum of the logo's values never grows.
TEST_F(BlurFixture, RepeatedPassesDarkenWithinRange) {
    for (std::uint32_t y = top; y <= bottom; ++y)
        for (std::uint32_t x = left; x <= right; ++x) pixel(x, y) = static_cast<std::uint8_t>((x * 7 + y * 13) % 64);
    auto total = [&] {
        std::uint64_t sum = 0;
        for (std::uint32_t y = top; y <= bottom; ++y)
            for (std::uint32_t x = left; x <= right; ++x) sum += pixel(x, y);
        return sum;
    };
    std::uint64_t last = total();
    for (int pass = 0; pass < 40; ++pass) {
        blur_logo(*machine);
        for (std::uint32_t y = top; y <= bottom; ++y)
            for (std::uint32_t x = left; x <= right; ++x) ASSERT_LE(pixel(x, y), 63);
        const std::uint64_t now = total();
        EXPECT_LE(now, last) << "pass " << pass;
        last = now;
    }
}

}  // namespace
}  // namespace gloamwick
