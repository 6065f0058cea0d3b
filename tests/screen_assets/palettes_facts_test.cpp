// data/palettes.bin: six palettes of 64 entries, entry 0 black, every telling entry exact,
// and each palette with the character it is chosen for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "asset_file.h"

namespace gloamwick::facts {
namespace {

struct Colour {
    int r, g, b;
    bool operator==(const Colour&) const = default;
};

class Palettes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bytes = read_asset("palettes.bin"); }
    static Colour at(int palette, int entry) {
        const std::size_t i = 192 * static_cast<std::size_t>(palette - 1) + 3 * static_cast<std::size_t>(entry);
        return {bytes[i], bytes[i + 1], bytes[i + 2]};
    }
    static int brightness(int palette, int entry) {
        const Colour c = at(palette, entry);
        return c.r + c.g + c.b;
    }
    static inline std::vector<std::uint8_t> bytes;
};

TEST_F(Palettes, SixPalettesOfSixBitComponentsWithBlackEntryZero) {
    ASSERT_EQ(bytes.size(), 1152u);
    for (std::uint8_t v : bytes) ASSERT_LE(v, 63);
    for (int p = 1; p <= 6; ++p) EXPECT_EQ(at(p, 0), (Colour{0, 0, 0})) << "palette " << p;
}

TEST_F(Palettes, TellingEntries) {
    struct Entry {
        int palette, entry;
        Colour colour;
    };
    const Entry table[] = {
        {1, 0, {0, 0, 0}},    {1, 1, {0, 0, 0}},    {1, 8, {7, 0, 4}},    {1, 16, {14, 0, 9}},
        {1, 31, {29, 0, 19}}, {1, 32, {30, 0, 18}}, {1, 40, {38, 0, 6}},  {1, 44, {42, 0, 0}},
        {1, 48, {47, 9, 0}},  {1, 56, {55, 35, 0}}, {1, 63, {63, 63, 0}},
        {2, 0, {0, 0, 0}},    {2, 7, {24, 25, 39}}, {2, 15, {11, 11, 18}}, {2, 23, {31, 32, 34}},
        {2, 31, {19, 29, 39}}, {2, 35, {32, 33, 42}}, {2, 47, {19, 14, 28}}, {2, 55, {38, 34, 45}},
        {2, 63, {63, 63, 63}},
        {3, 0, {0, 0, 0}},    {3, 16, {5, 11, 0}},  {3, 31, {12, 22, 0}}, {3, 47, {36, 40, 0}},
        {3, 54, {2, 50, 0}},  {3, 55, {0, 51, 1}},  {3, 63, {0, 62, 63}},
        {4, 0, {0, 0, 0}},    {4, 16, {10, 7, 0}},  {4, 31, {21, 14, 0}}, {4, 52, {30, 26, 0}},
        {4, 56, {40, 37, 11}}, {4, 63, {63, 63, 63}},
        {5, 0, {0, 0, 0}},    {5, 14, {0, 9, 11}},  {5, 28, {1, 18, 24}}, {5, 30, {4, 16, 25}},
        {5, 39, {1, 29, 30}}, {5, 47, {19, 28, 39}}, {5, 55, {33, 39, 51}}, {5, 63, {63, 63, 63}},
        {6, 0, {0, 0, 0}},    {6, 2, {0, 0, 0}},    {6, 16, {4, 7, 0}},   {6, 32, {9, 15, 1}},
        {6, 48, {15, 23, 1}}, {6, 63, {20, 31, 2}},
    };
    for (const Entry& e : table) {
        const Colour c = at(e.palette, e.entry);
        EXPECT_EQ(c, e.colour) << "palette " << e.palette << " entry " << e.entry << " is " << c.r << "," << c.g << "," << c.b;
    }
}

// Palette 1, the fire ramp: red only rises; purple (red and blue, no green) up to 32, then
// the blue falls away to pure red at 44, then green rises through orange to yellow.
TEST_F(Palettes, FireRamp) {
    for (int i = 1; i < 64; ++i) EXPECT_GE(at(1, i).r, at(1, i - 1).r) << "entry " << i;
    for (int i = 2; i <= 32; ++i) {
        EXPECT_EQ(at(1, i).g, 0) << "entry " << i;
        EXPECT_GT(at(1, i).b, 0) << "entry " << i;
        EXPECT_GE(at(1, i).r, at(1, i).b) << "entry " << i << " is purple, red over blue";
    }
    for (int i = 33; i <= 44; ++i) EXPECT_LE(at(1, i).b, at(1, i - 1).b) << "entry " << i;
    for (int i = 44; i < 64; ++i) {
        EXPECT_EQ(at(1, i).b, 0) << "entry " << i;
        if (i > 44) {
            EXPECT_GE(at(1, i).g, at(1, i - 1).g) << "entry " << i;
        }
    }
}

// Palette 2: blue-grey throughout (blue never below red or green), in bands whose
// brightness rises and falls several times before the climb to white.
TEST_F(Palettes, SteelBandsEndingInWhite) {
    for (int i = 1; i < 64; ++i) {
        EXPECT_GE(at(2, i).b, at(2, i).r) << "entry " << i;
        EXPECT_GE(at(2, i).b, at(2, i).g) << "entry " << i;
    }
    int peaks = 0;
    for (int i = 1; i < 62; ++i)
        if (brightness(2, i) > brightness(2, i - 1) && brightness(2, i) >= brightness(2, i + 1)) ++peaks;
    EXPECT_GE(peaks, 3) << "the bands should rise and fall at least three times";
    for (int i = 56; i < 64; ++i) EXPECT_GT(brightness(2, i), brightness(2, i - 1)) << "entry " << i;
}

// Palette 3: no blue up to the olive-yellow, red and green together; then green with the
// red gone; then cyan.
TEST_F(Palettes, OliveThenGreenThenCyan) {
    for (int i = 1; i <= 47; ++i) {
        EXPECT_EQ(at(3, i).b, 0) << "entry " << i;
        EXPECT_GE(at(3, i).g, at(3, i).r) << "entry " << i;
        EXPECT_GE(brightness(3, i), brightness(3, i - 1)) << "entry " << i;
    }
    EXPECT_GT(at(3, 47).r, 30);  // olive-yellow: red close to green
    for (int i = 54; i <= 55; ++i) EXPECT_GT(at(3, i).g, 12 * (at(3, i).r + at(3, i).b)) << "entry " << i << " is green";
    EXPECT_GT(std::min(at(3, 63).g, at(3, 63).b), 60);
    EXPECT_EQ(at(3, 63).r, 0);
}

// Palette 4: warm throughout (red over green over blue), a slow climb to brown-orange and a
// far steeper one to white in the last entries.
TEST_F(Palettes, BrownOrangeThenSteepWhite) {
    for (int i = 1; i < 64; ++i) {
        EXPECT_GE(at(4, i).r, at(4, i).g) << "entry " << i;
        EXPECT_GE(at(4, i).g, at(4, i).b) << "entry " << i;
        EXPECT_GE(brightness(4, i), brightness(4, i - 1)) << "entry " << i;
    }
    const double slow = (brightness(4, 52) - brightness(4, 0)) / 52.0;
    const double steep = (brightness(4, 63) - brightness(4, 52)) / 11.0;
    EXPECT_GT(steep, 8 * slow);
}

// Palette 5: teal (green and blue, hardly any red) up to 39, a wobble where green falls back
// while blue goes on, then a rise to white.
TEST_F(Palettes, TealWobbleThenWhite) {
    for (int i = 1; i <= 39; ++i) {
        EXPECT_GT(at(5, i).g + at(5, i).b, 4 * at(5, i).r) << "entry " << i;
        EXPECT_GE(at(5, i).b, at(5, i).r) << "entry " << i;
    }
    bool wobble = false;
    for (int i = 15; i <= 47; ++i) wobble |= at(5, i).g < at(5, i - 1).g;
    EXPECT_TRUE(wobble);
    for (int i = 48; i < 64; ++i) EXPECT_GT(brightness(5, i), brightness(5, i - 1)) << "entry " << i;
}

// Palette 6, the flame: red about i x 20 / 63, green about i / 2, blue 2 at most.
TEST_F(Palettes, DimOliveFlameRamp) {
    for (int i = 0; i < 64; ++i) {
        const Colour c = at(6, i);
        EXPECT_LE(std::fabs(c.r - i * 20.0 / 63.0), 1.5) << "entry " << i;
        EXPECT_LE(std::fabs(c.g - i / 2.0), 1.5) << "entry " << i;
        EXPECT_LE(c.b, 2) << "entry " << i;
        if (i > 0) {
            EXPECT_GE(c.r + c.g + c.b, at(6, i - 1).r + at(6, i - 1).g + at(6, i - 1).b) << "entry " << i;
        }
    }
}

}  // namespace
}  // namespace gloamwick::facts
