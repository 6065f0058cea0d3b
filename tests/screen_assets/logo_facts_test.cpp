// data/logo.bin: the 256 x 32 title on black. Values 0-63, every one of them used, 4,030
// black pixels, nine tall letters side by side that lean to the right and fill almost the
// whole area, no pixel standing apart from the letters, the whole fire ramp in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "asset_file.h"

namespace gloamwick::facts {
namespace {

constexpr int width = 256, height = 32;

struct Letter {
    int left = width, right = -1, top = height, bottom = -1, pixels = 0;
};

class Logo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bytes = read_asset("logo.bin");
        if (bytes.size() != width * height) return;
        // The letters are the 8-connected parts of the ink, from left to right.
        std::vector<int> part(bytes.size(), -1);
        for (int start = 0; start < width * height; ++start) {
            if (!bytes[static_cast<std::size_t>(start)] || part[static_cast<std::size_t>(start)] >= 0) continue;
            const int id = static_cast<int>(letters.size());
            Letter letter;
            std::vector<int> stack = {start};
            part[static_cast<std::size_t>(start)] = id;
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                const int x = p % width, y = p / width;
                letter.left = std::min(letter.left, x);
                letter.right = std::max(letter.right, x);
                letter.top = std::min(letter.top, y);
                letter.bottom = std::max(letter.bottom, y);
                ++letter.pixels;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                        const auto q = static_cast<std::size_t>(ny * width + nx);
                        if (bytes[q] && part[q] < 0) {
                            part[q] = id;
                            stack.push_back(static_cast<int>(q));
                        }
                    }
            }
            letters.push_back(letter);
        }
        std::sort(letters.begin(), letters.end(), [](const Letter& a, const Letter& b) { return a.left < b.left; });
    }
    static inline std::vector<std::uint8_t> bytes;
    static inline std::vector<Letter> letters;
};

TEST_F(Logo, SizeValuesAndBlackCount) {
    ASSERT_EQ(bytes.size(), 8192u);
    std::array<int, 256> uses{};
    for (std::uint8_t v : bytes) ++uses[v];
    for (int v = 0; v < 64; ++v) EXPECT_GT(uses[static_cast<std::size_t>(v)], 0) << "value " << v << " is not used";
    for (int v = 64; v < 256; ++v) EXPECT_EQ(uses[static_cast<std::size_t>(v)], 0) << "value " << v << " is outside the shade range";
    EXPECT_EQ(uses[0], 4030) << "about half the pixels are the black background";
}

// GLOAMWICK: nine letters, none touching the next, each standing the full height.
TEST_F(Logo, NineTallLettersAndNoStrayPixels) {
    ASSERT_EQ(bytes.size(), 8192u);
    ASSERT_EQ(letters.size(), 9u) << "the ink should form exactly the nine letters, nothing apart from them";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const Letter& l = letters[i];
        EXPECT_GE(l.bottom - l.top + 1, 30) << "letter " << i + 1 << " is not tall";
        EXPECT_GE(l.pixels, 200) << "letter " << i + 1;
        if (i > 0) {
            EXPECT_GT(l.left, letters[i - 1].left) << "letter " << i + 1;
        }
    }
    // The I (the seventh letter) is the narrowest; M and W (fifth and sixth) the widest.
    auto span = [](const Letter& l) { return l.right - l.left + 1; };
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (i != 6) {
            EXPECT_LT(span(letters[6]), span(letters[i])) << "letter " << i + 1;
        }
        if (i != 4 && i != 5) {
            EXPECT_GT(std::min(span(letters[4]), span(letters[5])), span(letters[i])) << "letter " << i + 1;
        }
    }
}

// The letters lean right: where a letter stands on a straight stem (L, M, I, K), the left
// edge of its ink lies further right in its top rows than at its foot.
TEST_F(Logo, LettersLeanRight) {
    ASSERT_EQ(letters.size(), 9u);
    auto left_edge = [](const Letter& l, int first_row, int last_row) {
        double sum = 0;
        int rows = 0;
        for (int y = first_row; y <= last_row; ++y)
            for (int x = l.left; x <= l.right; ++x)
                if (bytes[static_cast<std::size_t>(y * width + x)]) {
                    sum += x;
                    ++rows;
                    break;
                }
        return rows ? sum / rows : 0.0;
    };
    for (std::size_t i : {1u, 4u, 6u, 8u})
        EXPECT_GT(left_edge(letters[i], 4, 9), left_edge(letters[i], 22, 27) + 3) << "letter " << i + 1;
}

// The title fills almost the whole area and stands on black: ink spans nearly every row
// and column, the outermost columns and the corners stay black.
TEST_F(Logo, FillsTheAreaOnBlack) {
    ASSERT_EQ(bytes.size(), 8192u);
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (bytes[static_cast<std::size_t>(y * width + x)]) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_GE(right - left + 1, 240);
    EXPECT_GE(bottom - top + 1, 31);
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(bytes[static_cast<std::size_t>(y * width)], 0) << "row " << y;
        EXPECT_EQ(bytes[static_cast<std::size_t>(y * width + width - 1)], 0) << "row " << y;
    }
    for (int y : {0, height - 1})
        for (int x : {0, 1, width - 2, width - 1}) EXPECT_EQ(bytes[static_cast<std::size_t>(y * width + x)], 0);
}

// Shaded through the whole fire ramp: purples (1-31), reds (32-44), oranges (45-55) and
// yellows (56-63) each make up a fair share of the ink.
TEST_F(Logo, InsidesUseTheWholeRamp) {
    ASSERT_EQ(bytes.size(), 8192u);
    int bands[4] = {}, ink = 0;
    for (std::uint8_t v : bytes) {
        if (!v) continue;
        ++ink;
        ++bands[v <= 31 ? 0 : v <= 44 ? 1 : v <= 55 ? 2 : 3];
    }
    const char* names[] = {"purples", "reds", "oranges", "yellows"};
    for (int b = 0; b < 4; ++b) EXPECT_GE(bands[b] * 100, ink * 3) << names[b] << " are less than 3% of the ink";
}

}  // namespace
}  // namespace gloamwick::facts
