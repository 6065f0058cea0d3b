// The flame effect on a buffer the test fills: sources on and off, the spread's halving,
// leaning and edge leaks, the spill, and the window it shows.
#include <gtest/gtest.h>

#include <memory>

#include "effects/effects.h"
#include "hardware/hardware.h"
#include "pc/pc.h"

namespace gloamwick {
namespace {

constexpr std::uint32_t row_bytes = 128;

struct FlameFixture : ::testing::Test {
    std::unique_ptr<pc::Pc> machine = std::make_unique<pc::Pc>();
    std::unique_ptr<FrameBuffers> buffers = std::make_unique<FrameBuffers>();
    FlameState state;

    std::uint8_t& at(std::uint32_t row, std::uint32_t column) {
        return buffers->flame_buffer[row_bytes * row + column];
    }
    std::uint8_t screen(std::uint32_t x, std::uint32_t y) { return machine->video_memory()[mode13h::width * y + x]; }
    void fill_screen(std::uint8_t value) {
        std::fill(machine->video_memory(), machine->video_memory() + mode13h::screen_bytes, value);
    }
    bool buffer_all_zero(std::uint32_t first_row, std::uint32_t last_row) {
        for (std::uint32_t i = row_bytes * first_row; i < row_bytes * (last_row + 1); ++i)
            if (buffers->flame_buffer[i] != 0) return false;
        return true;
    }
};

TEST_F(FlameFixture, SourcesOffOnAnEmptyBufferStayEmptyAndShowColour64) {
    fill_screen(0xAA);
    state.flame_sources_off = 1;
    state.flame_count = 5;
    flame_step(*machine, *buffers, state);
    EXPECT_TRUE(buffer_all_zero(0, 64));
    for (std::uint32_t y = 0; y < mode13h::height; ++y)
        for (std::uint32_t x = 0; x < mode13h::width; ++x) {
            const bool in_window = y >= 2 && y <= 64 && x >= 96 && x <= 223;
            ASSERT_EQ(screen(x, y), in_window ? 64 : 0xAA) << "x " << x << " y " << y;
        }
}

// With c = 0 both swings are 0: the sources start at columns 40, 50, 50, 40, 40, 40 and
// combine by maximum, their pairs lining up. The source row is not touched by the spread
// when pass 0 does not lean (d = 0 at c = 0).
TEST_F(FlameFixture, SourceRowAtCountZero) {
    state.flame_count = 0;
    flame_step(*machine, *buffers, state);
    const std::uint8_t expected_pairs_from_40[] = {
        6, 8, 10, 14, 16,                                   // columns 40-49: the first source alone
        22, 26, 28, 26, 24, 22, 26, 28, 26, 24, 22,         // columns 50-71: both overlap
        20, 16, 14, 10, 8};                                 // columns 72-81: the second alone
    for (std::uint32_t column = 0; column < row_bytes; ++column) {
        std::uint8_t expected = 0;
        if (column >= 40 && column <= 81) expected = expected_pairs_from_40[(column - 40) / 2];
        EXPECT_EQ(at(1, column), expected) << "column " << column;
    }
    EXPECT_EQ(at(1, 54), 28);  // the profile's peak
}

// On an empty buffer new heat halves with every row it passes on its way up, within the
// same step, and leans one column left where the shift is 1.
TEST_F(FlameFixture, HeatHalvesRowByRowWithinOneStep) {
    state.flame_count = 0;  // shifts of passes 0, 1, 2: 0, 0, 1
    flame_step(*machine, *buffers, state);
    EXPECT_EQ(at(2, 54), 14);
    EXPECT_EQ(at(3, 54), 7);
    EXPECT_EQ(at(4, 53), 3);  // pass 2 leans left: column 54 of row 3 lands on column 53
    EXPECT_EQ(at(4, 54), 3);  // from column 55 of row 3, also 7
}

TEST_F(FlameFixture, FaintIsolatedPixelsVanishInOneStep) {
    state.flame_sources_off = 1;
    at(10, 60) = 1;
    at(30, 0) = 1;
    at(63, 127) = 1;
    flame_step(*machine, *buffers, state);
    EXPECT_TRUE(buffer_all_zero(0, 63));
}

// A pass with shift -1 writes past the end of its destination row into column 0 of the
// next row: column 127 of the source row climbs two rows.
TEST_F(FlameFixture, LeftShiftLeaksColumn127IntoColumn0OfTheRowAbove) {
    state.flame_sources_off = 1;
    state.flame_count = 6;  // shifts of passes 0-9: 1, 0, 0, 0, -1, -1, -1, -1, -1, 0
    at(5, 127) = 40;
    flame_step(*machine, *buffers, state);
    EXPECT_EQ(at(5, 127), 20);  // pass 3 (no shift) averages it with the zero row below
    EXPECT_EQ(at(6, 127), 0);   // not where an unshifted column would go
    EXPECT_EQ(at(7, 0), 10);    // pass 4's last destination byte
    EXPECT_EQ(at(8, 1), 5);     // and from there it leans right as usual
    EXPECT_EQ(at(9, 2), 2);
}

// A pass with shift 1 first writes column 127 of its own source row, and reads that
// changed byte again at the end of the same pass.
TEST_F(FlameFixture, RightShiftRewritesColumn127OfItsSourceRowFirst) {
    state.flame_sources_off = 1;
    state.flame_count = 14;  // shifts of passes 0-4: -1, 0, 0, 0, 1
    at(5, 127) = 40;
    flame_step(*machine, *buffers, state);
    EXPECT_EQ(at(5, 127), 10);  // 40 halved by pass 3, halved again by pass 4's first pair
    EXPECT_EQ(at(6, 126), 5);   // pass 4 carried the already changed 10, not 20
}

// The last pass writes the spill (row 64 and the first byte of row 65) and nothing
// beyond; row 0 is never written.
TEST_F(FlameFixture, SpillEndsAtTheFirstByteOfRow65AndRow0IsNeverWritten) {
    for (std::uint32_t i = row_bytes * 65; i < buffers->flame_buffer.size(); ++i) buffers->flame_buffer[i] = 0xEE;
    for (std::uint32_t column = 0; column < row_bytes; ++column) at(0, column) = 0x3F;
    std::uint32_t spill_written = 0;
    for (std::uint16_t count = 1; count <= 64; ++count) {
        state.flame_count = count;
        flame_step(*machine, *buffers, state);
        if (at(65, 0) != 0xEE) ++spill_written;
        for (std::uint32_t column = 1; column < row_bytes; ++column) ASSERT_EQ(at(65, column), 0xEE);
        for (std::uint32_t column = 0; column < row_bytes; ++column) ASSERT_EQ(at(0, column), 0x3F);
        for (std::uint32_t row = 1; row <= 64; ++row)
            for (std::uint32_t column = 0; column < row_bytes; ++column) ASSERT_LE(at(row, column), 63);
    }
    EXPECT_GT(spill_written, 0u);  // the shift -1 of the last pass does reach it
}

TEST_F(FlameFixture, WindowShowsRowsUpsideDownInTheOverlayColours) {
    fill_screen(0x11);
    for (std::uint32_t row = 0; row < 66; ++row)
        for (std::uint32_t column = 0; column < row_bytes; ++column)
            at(row, column) = static_cast<std::uint8_t>((7 * row + column) & 63);
    show_flame(*machine, *buffers);
    for (std::uint32_t y = 0; y < mode13h::height; ++y)
        for (std::uint32_t x = 0; x < mode13h::width; ++x) {
            std::uint8_t expected = 0x11;
            if (y >= 2 && y <= 64 && x >= 96 && x <= 223) expected = static_cast<std::uint8_t>(at(65 - y, x - 96) | 64);
            ASSERT_EQ(screen(x, y), expected) << "x " << x << " y " << y;
        }
    EXPECT_EQ(screen(96, 64), at(1, 0) | 64);     // the source row is the window's bottom row
    EXPECT_EQ(screen(223, 2), at(63, 127) | 64);  // row 63 its top row
}

// The second byte of each pair is overwritten, never compared: a source laid one column
// off the pairs of an earlier one replaces its odd bytes.
TEST_F(FlameFixture, SourcesCombineByMaximumOnFirstBytesOnly) {
    add_flame_source(*buffers, 128 + 40);
    add_flame_source(*buffers, 128 + 41);
    EXPECT_EQ(at(1, 40), 6);   // untouched by the second source
    EXPECT_EQ(at(1, 42), 6);   // was 8: the second byte of the second source's pair 0
    EXPECT_EQ(at(1, 54), 26);  // was the peak 28: overwritten by the second byte of pair 6
    EXPECT_EQ(at(1, 55), 28);  // max(28, 28) at the first byte of pair 7
    EXPECT_EQ(at(1, 72), 8);   // the second source runs one column further
    EXPECT_EQ(at(1, 73), 0);
}

}  // namespace
}  // namespace gloamwick
