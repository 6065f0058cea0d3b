// The SineTable: one period of 127 sin(2 pi k / 256), rounded to the nearest integer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "data/embedded.h"

namespace gloamwick {
namespace {

// The mask wraps any index into the period, negative ones too: -1 reads entry 255. The cast reads
// the stored byte as signed, so 0xFD is -3.
int sine(int k) { return static_cast<std::int8_t>(data::sine_table[k & 255]); }

TEST(SineTable, KnownEntries) {
    struct Case {
        int k, value;
        const char* why;
    };
    // Entries 43 and 171 are half a turn apart (171 = 128 + 43), so they check that rounding
    // treats both signs alike.
    const Case cases[] = {
        {0, 0, "zero angle"},
        {1, 3, "127 sin(1.4 degrees) = 3.117"},
        {16, 49, "127 sin(22.5 degrees) = 48.60, rounded up"},
        {32, 90, "127 / sqrt 2 = 89.80"},
        {43, 111, "110.501: the entry nearest a half, still rounded up"},
        {64, 127, "a quarter turn: the amplitude"},
        {128, 0, "half a turn"},
        {171, -111, "the mirror of entry 43"},
        {192, -127, "three quarters: minus the amplitude"},
        {255, -3, "one step short of a full turn"},
    };
    for (const Case& c : cases) EXPECT_EQ(sine(c.k), c.value) << "entry " << c.k << ": " << c.why;
}

TEST(SineTable, HasTheSymmetriesOfSine) {
    for (int k = 0; k < 256; ++k) {
        // Indexes here run from -255 to 383 and rely on the wrap in sine().
        EXPECT_EQ(sine(128 + k), -sine(k)) << "sin(a + half turn) = -sin(a), k " << k;
        EXPECT_EQ(sine(64 - k), sine(64 + k)) << "symmetric about the quarter turn, k " << k;
        EXPECT_EQ(sine(-k), -sine(k)) << "odd, k " << k;
    }
    // Equality is allowed because neighbours near the crest round alike: entry 63 is 126.96, so it
    // is 127 like entry 64.
    for (int k = 0; k < 64; ++k) EXPECT_LE(sine(k), sine(k + 1)) << "rises through the first quarter, k " << k;
}

TEST(SineTable, EveryEntryIsTheNearestInteger) {
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int k = 0; k < 256; ++k) {
        const long double exact = 127.0L * std::sin(2.0L * pi * k / 256.0L);
        // An entry off by one would lie more than 0.5 from the exact value, except at an exact
        // tie.
        EXPECT_LE(std::fabs(exact - sine(k)), 0.5L) << "entry " << k << " is " << sine(k) << ", exact " << double(exact);
    }
}

}  // namespace
}  // namespace gloamwick
