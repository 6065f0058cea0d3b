// data/font.bin: 26 glyphs of 16 x 8 with the six ink values, tall, condensed and heavy,
// a dim outline, 2-pixel vertical strokes, all 8 columns used by every letter but I, which
// keeps to columns 0-3.
#include <gtest/gtest.h>

#include <set>

#include "asset_file.h"

namespace gloamwick::facts {
namespace {

class Font : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bytes = read_asset("font.bin"); }
    static int at(char letter, int row, int column) {
        return bytes[128 * static_cast<std::size_t>(letter - 'A') + 8 * static_cast<std::size_t>(row) + static_cast<std::size_t>(column)];
    }
    static bool ink(char letter, int row, int column) { return (at(letter, row, column) & 63) != 0; }
    static inline std::vector<std::uint8_t> bytes;
};

TEST_F(Font, TwentySixGlyphsOfTheSixInkValues) {
    ASSERT_EQ(bytes.size(), 3328u);
    const std::set<int> inks = {11, 23, 35, 46, 58, 63};
    std::set<int> used;
    for (std::uint8_t v : bytes) {
        if (v == 0) continue;
        EXPECT_TRUE(inks.count(v)) << "ink value " << int(v);
        used.insert(v);
    }
    EXPECT_EQ(used, inks) << "every ink value is used";
}

// Letters touch: ink in column 0 and column 7 of every glyph but I; I keeps to columns
// 0-3 and touches both of its neighbours from there.
TEST_F(Font, WidthsMakeNeighboursTouch) {
    for (char c = 'A'; c <= 'Z'; ++c) {
        bool column[8] = {};
        for (int r = 0; r < 16; ++r)
            for (int k = 0; k < 8; ++k) column[k] |= ink(c, r, k);
        if (c == 'I') {
            for (int k = 4; k < 8; ++k) EXPECT_FALSE(column[k]) << "I has ink in column " << k;
            EXPECT_TRUE(column[0] && column[3]) << "I spans columns 0-3";
        } else {
            EXPECT_TRUE(column[0]) << c << " has no ink in column 0";
            EXPECT_TRUE(column[7]) << c << " has no ink in column 7";
        }
    }
}

// Tall and heavy: ink on all 16 rows, and strokes of at least 2 x 14 body pixels.
TEST_F(Font, TallAndHeavy) {
    for (char c = 'A'; c <= 'Z'; ++c) {
        int body = 0;
        for (int r = 0; r < 16; ++r) {
            bool row_ink = false;
            for (int k = 0; k < 8; ++k) {
                row_ink |= ink(c, r, k);
                body += at(c, r, k) == 63;
            }
            EXPECT_TRUE(row_ink) << c << " row " << r;
        }
        EXPECT_GE(body, 28) << c;
    }
}

// The outline is dim: the first and last ink pixel of every row and of every column is
// the edge value 11.
TEST_F(Font, DimOutline) {
    for (char c = 'A'; c <= 'Z'; ++c) {
        const int width = c == 'I' ? 4 : 8;
        for (int r = 0; r < 16; ++r) {
            int first = -1, last = -1;
            for (int k = 0; k < width; ++k)
                if (ink(c, r, k)) {
                    if (first < 0) first = k;
                    last = k;
                }
            if (first < 0) continue;
            EXPECT_EQ(at(c, r, first), 11) << c << " row " << r;
            EXPECT_EQ(at(c, r, last), 11) << c << " row " << r;
        }
        for (int k = 0; k < width; ++k) {
            int first = -1, last = -1;
            for (int r = 0; r < 16; ++r)
                if (ink(c, r, k)) {
                    if (first < 0) first = r;
                    last = r;
                }
            if (first < 0) continue;
            EXPECT_EQ(at(c, first, k), 11) << c << " column " << k;
            EXPECT_EQ(at(c, last, k), 11) << c << " column " << k;
        }
    }
}

// Vertical strokes are 2 pixels wide: across row 11 each run of body pixels is exactly 2
// long, in every letter that stands on vertical stems there (not V and X, diagonal at that
// height, nor R, whose leg is diagonal, nor W, whose strokes meet there).
TEST_F(Font, VerticalStrokesAreTwoPixelsWide) {
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (c == 'V' || c == 'X' || c == 'R' || c == 'W') continue;
        int run = 0, runs = 0;
        for (int k = 0; k <= 8; ++k) {
            if (k < 8 && at(c, 11, k) == 63) {
                ++run;
                continue;
            }
            if (run) {
                EXPECT_EQ(run, 2) << c << ": a stroke " << run << " pixels wide ending at column " << k - 1;
                ++runs;
            }
            run = 0;
        }
        EXPECT_GE(runs, 1) << c;
    }
}

}  // namespace
}  // namespace gloamwick::facts
