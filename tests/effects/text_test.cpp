// draw_text and draw_flame_text with the embedded font and lines: what lands where, what
// is left alone, the widths of letters, I and spaces, and the upside-down flame stamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "data/embedded.h"
#include "effects/effects.h"

namespace gloamwick {
namespace {

constexpr std::uint32_t colour_row = screen_width;
constexpr std::uint32_t flame_row = 128;

// The position of line n (from 1) in a list of TextLines.
std::uint16_t line_position(const std::uint8_t* lines, int n) {
    std::uint16_t p = 0;
    for (int i = 1; i < n; ++i) p = static_cast<std::uint16_t>(p + lines[p] + 1);
    return p;
}

std::string line_text(const std::uint8_t* lines, std::uint16_t p) {
    return std::string(reinterpret_cast<const char*>(lines + p + 1), lines[p]);
}

std::uint8_t glyph_pixel(char c, int row, int column) { return data::font[128 * (c - 'A') + 8 * row + column]; }

struct TextFixture : ::testing::Test {
    std::unique_ptr<FrameBuffers> buffers = std::make_unique<FrameBuffers>();
    TextState text;

    // The first and last columns (relative to `left`) in which rows top..top+15 of a
    // buffer with `row_bytes` per row hold anything but `background`.
    static std::pair<int, int> ink_span(const std::uint8_t* buffer, std::uint32_t row_bytes, std::uint32_t top,
                                        std::uint32_t rows, std::uint32_t left, std::uint8_t background) {
        int first = -1, last = -1;
        for (std::uint32_t x = 0; x < row_bytes; ++x)
            for (std::uint32_t y = top; y < top + rows; ++y)
                if (buffer[row_bytes * y + x] != background) {
                    if (first < 0) first = static_cast<int>(x) - static_cast<int>(left);
                    last = static_cast<int>(x) - static_cast<int>(left);
                }
        return {first, last};
    }
};

// Every ink pixel v of the glyphs lands as 64 + v at its place; every other byte keeps
// the background, and nothing outside the line's 16 rows changes.
TEST_F(TextFixture, DrawTextWritesOverlayColoursOnlyWhereTheGlyphHasInk) {
    constexpr std::uint8_t background = 0x5A;  // a value draw_text never writes
    buffers->colour_buffer.fill(background);
    text.text_line = line_position(data::credit_lines, 1);  // MORVANTS
    const std::string word = line_text(data::credit_lines, text.text_line);
    ASSERT_EQ(word, "MORVANTS");
    constexpr std::uint32_t x0 = 128, y0 = 140;
    draw_text(text, *buffers, static_cast<std::uint16_t>(colour_row * y0 + x0));
    int ink = 0;
    for (std::uint32_t y = 0; y < screen_height; ++y)
        for (std::uint32_t x = 0; x < colour_row; ++x) {
            const std::uint8_t got = buffers->colour_buffer[colour_row * y + x];
            std::uint8_t expected = background;
            if (y >= y0 && y < y0 + 16 && x >= x0 && x < x0 + 8 * word.size()) {
                const std::uint8_t v = glyph_pixel(word[(x - x0) / 8], static_cast<int>(y - y0), static_cast<int>((x - x0) % 8));
                if (v & 63) expected = static_cast<std::uint8_t>(64 + v);
            }
            ASSERT_EQ(got, expected) << "x " << x << " y " << y;
            if (got != background) {
                ASSERT_GE(got, 64);
                ASSERT_LE(got, 127);
                ++ink;
            }
        }
    EXPECT_GT(ink, 8 * 16 * 4) << "the line should be mostly ink";
}

TEST_F(TextFixture, DrawingTwiceLooksLikeDrawingOnce) {
    for (std::uint32_t i = 0; i < buffers->colour_buffer.size(); ++i)
        buffers->colour_buffer[i] = static_cast<std::uint8_t>(i * 7);
    text.text_line = line_position(data::credit_lines, 9);  // DESIGN
    draw_text(text, *buffers, 35338);
    const auto once = buffers->colour_buffer;
    draw_text(text, *buffers, 35338);
    EXPECT_TRUE(once == buffers->colour_buffer);
}

// Widths: 8 columns a letter, 4 for I; neighbours touch, so the ink runs without a gap
// from the first column of the line to its last.
TEST_F(TextFixture, CreditLineWidths) {
    struct Case {
        int line;
        const char* word;
        int width;
    };
    const Case cases[] = {
        {7, "MUSIC", 36},   // four letters of 8 and an I of 4
        {2, "BY", 16},      // B's column 7 directly before Y's column 0
        {1, "MORVANTS", 64},
        {11, "DETAIN", 44},
    };
    for (const Case& c : cases) {
        buffers->colour_buffer.fill(0);
        text.text_line = line_position(data::credit_lines, c.line);
        ASSERT_EQ(line_text(data::credit_lines, text.text_line), c.word);
        constexpr std::uint32_t x0 = 100, y0 = 60;
        draw_text(text, *buffers, static_cast<std::uint16_t>(colour_row * y0 + x0));
        const auto [first, last] = ink_span(buffers->colour_buffer.data(), colour_row, y0, 16, x0, 0);
        EXPECT_EQ(first, 0) << c.word;
        EXPECT_EQ(last, c.width - 1) << c.word;
        for (int x = 0; x < c.width; ++x) {
            bool column_has_ink = false;
            for (std::uint32_t y = y0; y < y0 + 16; ++y)
                column_has_ink |= buffers->colour_buffer[colour_row * y + x0 + x] != 0;
            EXPECT_TRUE(column_has_ink) << c.word << ": column " << x << " is empty, the letters do not touch";
        }
    }
}

// In the flame glyph row r lands r rows above the target row, with the raw ink value.
TEST_F(TextFixture, FlameTextIsStampedUpsideDownWithRawInk) {
    text.text_line = line_position(data::closing_lines, 1);  // MORVANTS
    ASSERT_EQ(line_text(data::closing_lines, text.text_line), "MORVANTS");
    constexpr std::uint32_t row0 = 20, column0 = 20;
    draw_flame_text(text, *buffers, static_cast<std::uint16_t>(flame_row * row0 + column0));
    for (std::uint32_t row = 0; row < 66; ++row)
        for (std::uint32_t column = 0; column < flame_row; ++column) {
            std::uint8_t expected = 0;
            if (row <= row0 && row + 16 > row0 && column >= column0 && column < column0 + 64) {
                const std::uint8_t v = glyph_pixel("MORVANTS"[(column - column0) / 8], static_cast<int>(row0 - row),
                                                   static_cast<int>((column - column0) % 8));
                if (v & 63) expected = v;
            }
            ASSERT_EQ(buffers->flame_buffer[flame_row * row + column], expected) << "row " << row << " column " << column;
        }
    EXPECT_EQ(text.next_text_line, text.text_line + 9);
}

// "BY MORVANTS": two letters, a space of 9, eight letters: 89 columns.
TEST_F(TextFixture, FlameSpaceAdvancesNineColumns) {
    text.text_line = line_position(data::closing_lines, 51);
    ASSERT_EQ(line_text(data::closing_lines, text.text_line), "BY MORVANTS");
    constexpr std::uint32_t row0 = 25, column0 = 28;
    draw_flame_text(text, *buffers, static_cast<std::uint16_t>(flame_row * row0 + column0));
    const auto [first, last] = ink_span(buffers->flame_buffer.data(), flame_row, row0 - 15, 16, column0, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 88);
    // The M starts right after the 16 columns of BY and the 9 of the space.
    for (int r = 0; r < 16; ++r)
        for (int k = 0; k < 8; ++k) {
            const std::uint8_t v = glyph_pixel('M', r, k);
            if (v & 63) {
                EXPECT_EQ(buffers->flame_buffer[flame_row * (row0 - r) + column0 + 25 + k], v);
            }
        }
}

// A target too near the top of the buffer for the glyph's 16 rows: the rows that would
// land before FlameBuffer are dropped, the rows inside it are stamped as usual.
TEST_F(TextFixture, FlameRowsBeforeTheBufferAreDropped) {
    text.text_line = line_position(data::closing_lines, 50);
    ASSERT_EQ(line_text(data::closing_lines, text.text_line), "GLOAMWICK");
    constexpr std::uint32_t row0 = 3, column0 = 10;
    draw_flame_text(text, *buffers, static_cast<std::uint16_t>(flame_row * row0 + column0));
    for (std::uint32_t row = 0; row < 66; ++row)
        for (std::uint32_t column = 0; column < flame_row; ++column) {
            std::uint8_t expected = 0;
            if (row <= row0 && column >= column0 && column < column0 + 8) {
                const std::uint8_t v = glyph_pixel('G', static_cast<int>(row0 - row), static_cast<int>(column - column0));
                if (v & 63) expected = v;
            }
            if (column >= column0 + 8) continue;  // the other letters, not looked at here
            ASSERT_EQ(buffers->flame_buffer[flame_row * row + column], expected) << "row " << row << " column " << column;
        }
}

TEST_F(TextFixture, BlankFlameLineOnlyMovesToTheNextLine) {
    for (std::uint32_t i = 0; i < buffers->flame_buffer.size(); ++i)
        buffers->flame_buffer[i] = static_cast<std::uint8_t>(i * 13);
    const auto before = buffers->flame_buffer;
    const std::uint16_t blank = line_position(data::closing_lines, 6);
    ASSERT_EQ(line_text(data::closing_lines, blank), " ");
    text.text_line = blank;
    text.next_text_line = 0;
    draw_flame_text(text, *buffers, 2580);
    EXPECT_TRUE(before == buffers->flame_buffer);
    EXPECT_EQ(text.next_text_line, blank + 2);
    EXPECT_EQ(text.text_line, blank);
}

// Walking next_text_line from the first line visits all 67 lines and ends exactly at
// the end of the list.
TEST_F(TextFixture, NextTextLineWalksTheClosingLines) {
    text.text_line = 0;
    for (int line = 1; line <= 67; ++line) {
        ASSERT_EQ(text.text_line, line_position(data::closing_lines, line));
        draw_flame_text(text, *buffers, 2580);
        text.text_line = text.next_text_line;
    }
    EXPECT_EQ(text.text_line, sizeof data::closing_lines);
}

}  // namespace
}  // namespace gloamwick
