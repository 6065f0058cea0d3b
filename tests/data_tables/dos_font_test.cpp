// The DOS text font: what the drawn glyphs must be like, and how the builder reads and
// rejects its source text.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "data/embedded.h"
#include "font_source.h"

namespace gloamwick {
namespace {

// Glyph c occupies the eight bytes from 8 * c, one per row. The explicit length keeps zero rows in
// the string, so two glyphs compare equal only if all eight rows agree.
std::string glyph(int c) { return std::string(reinterpret_cast<const char*>(data::dos_font + 8 * c), 8); }

// Adds up the one bits of the eight row bytes, so 0 means a wholly blank cell.
int set_pixels(int c) {
    int n = 0;
    for (int r = 0; r < 8; ++r) n += __builtin_popcount(data::dos_font[8 * c + r]);
    return n;
}

TEST(DosFont, PrintableCharactersAreDrawnAndDistinct) {
    EXPECT_EQ(set_pixels(' '), 0) << "space is blank";
    std::set<std::string> seen;
    // Space is left out because it must be blank. The set holds the glyphs seen so far, and a
    // failed insert means that this character has the same eight rows as an earlier one.
    for (int c = 0x21; c <= 0x7E; ++c) {
        EXPECT_GE(set_pixels(c), 4) << "character " << char(c) << " is drawn";
        EXPECT_TRUE(seen.insert(glyph(c)).second) << "character " << char(c) << " looks like another one";
    }
    EXPECT_EQ(set_pixels(0), 0) << "code 0 stays blank";
}

TEST(DosFont, LettersAndDigitsSitOnTheBaselineAndDescendersGoBelow) {
    const std::string with_descender = "gjpqy";
    for (int c = 0x21; c <= 0x7E; ++c) {
        // Punctuation is skipped: only letters and digits are held to the baseline rule.
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum) continue;
        const bool descends = with_descender.find(char(c)) != std::string::npos;
        // The test works both ways: the five descenders must have a pixel in row 7, and every
        // other letter or digit must leave it empty. For 'g' (0x67) that is byte 8 * 103 + 7 =
        // 831.
        EXPECT_EQ(data::dos_font[8 * c + 7] != 0, descends) << "row 7 of " << char(c);
        EXPECT_NE(data::dos_font[8 * c + 6], 0) << "row 6, the baseline, of " << char(c);
    }
    for (const char c : std::string("AHMX0")) EXPECT_NE(data::dos_font[8 * c], 0) << "capitals and digits reach row 0: " << c;
    for (const char c : std::string("acemnorsuvwxz")) EXPECT_EQ(data::dos_font[8 * c], 0) << "lower case starts lower: " << c;
}

TEST(DosFont, LinesAndBlocksRunToTheCellEdges) {
    struct Case {
        int code;
        std::uint8_t rows[8];
        const char* why;
    };
    // With the top bit leftmost, 0x10 is column 3 and 0x28 is columns 2 and 4, one on each side of
    // it. The single cross is the vertical with row 3 filled, so it meets both single lines at the
    // cell edges.
    const Case cases[] = {
        {0xB3, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10}, "single vertical"},
        {0xC4, {0, 0, 0, 0xFF, 0, 0, 0, 0}, "single horizontal"},
        {0xC5, {0x10, 0x10, 0x10, 0xFF, 0x10, 0x10, 0x10, 0x10}, "single cross"},
        {0xBA, {0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28}, "double vertical"},
        {0xCD, {0, 0, 0xFF, 0, 0xFF, 0, 0, 0}, "double horizontal"},
        {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "full block"},
        {0xDC, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "lower half"},
        {0xDD, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}, "left half"},
    };
    for (const Case& c : cases)
        for (int r = 0; r < 8; ++r) EXPECT_EQ(data::dos_font[8 * c.code + r], c.rows[r]) << c.why << " row " << r;
}

// ---- The builder's reading of its source.

TEST(DosFontSource, ReadsGlyphsRowByRowMostSignificantBitLeftmost) {
    // The source mixes both line endings, a header with and without a label, hex digits in lower
    // case and blanks after a row; all of these must be accepted.
    tools::DosFont font;
    const std::string text =
        "; a comment\r\n"
        "\r\n"
        "glyph 41 letter A\r\n"
        "#.......\r\n"
        ".......#\r\n"
        "...#...#\r\n"
        "########\r\n"
        "........\r\n"
        "........\r\n"
        "........\r\n"
        "#.#.#.#.   \r\n"
        "glyph ff\n"
        "........\n........\n........\n........\n........\n........\n........\n.......#\n";
    ASSERT_NO_THROW(tools::read_font_source(text, "t.txt", font));
    // Row 2, "...#...#", sets bits 4 and 0, giving 0x10 + 0x01 = 0x11. The last row gives 0xAA,
    // its trailing blanks ignored.
    const std::uint8_t a[8] = {0x80, 0x01, 0x11, 0xFF, 0, 0, 0, 0xAA};
    for (int r = 0; r < 8; ++r) EXPECT_EQ(font.bytes[8 * 0x41 + r], a[r]) << "row " << r;
    EXPECT_EQ(font.bytes[8 * 0xFF + 7], 0x01);
    EXPECT_EQ(font.drawn_at[0x41].file, "t.txt");
    EXPECT_EQ(font.drawn_at[0x41].line, 3);
    EXPECT_EQ(font.drawn_at[0xFF].line, 12);
    EXPECT_EQ(font.drawn_at[0x42].line, 0);
}

// The sentence a source is refused with, or "" if it is read.
std::string refusal(const std::string& text) {
    // Each call starts with an empty font, so a glyph drawn by one case cannot count as a
    // duplicate in the next.
    tools::DosFont font;
    try {
        tools::read_font_source(text, "t.txt", font);
    } catch (const tools::SourceFault& fault) {
        return fault.message();
    }
    return "";
}

TEST(DosFontSource, RejectsMalformedSourceWithWhereAndWhat) {
    const std::string rows8 = "........\n........\n........\n........\n........\n........\n........\n........\n";
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"hello\n", "t.txt:1: expected a glyph header \"glyph HH label\" with HH two hex digits, found \"hello\""},
        {"glyph 4G\n" + rows8, "t.txt:1: expected a glyph header"},
        {"glyph 4\n" + rows8, "t.txt:1: expected a glyph header"},
        {"glyph 410\n" + rows8, "t.txt:1: expected a glyph header"},
        {"\n; c\nglyph 41\n.......\n", "t.txt:4: row 0 of glyph 41 has 7 pixels, it needs 8"},
        {"glyph 41\n.........\n", "t.txt:2: row 0 of glyph 41 has 9 pixels, it needs 8"},
        {"glyph 41\n........\n...x....\n", "t.txt:3: row 1 of glyph 41 has 'x' at pixel 3; pixels are '#' (set) or '.' (clear)"},
        {"glyph 41\n........\n........\n", "t.txt:4: glyph 41 has 2 rows, it needs 8"},
        {"glyph 41\n........\n\n........\n", "t.txt:3: glyph 41 has 1 rows, it needs 8"},
        {"glyph 41\n........\nglyph 42\n", "t.txt:3: glyph 41 has 1 rows, it needs 8"},
        {"glyph 41\n" + rows8 + "........\n", "t.txt:10: glyph 41 has more than 8 rows"},
        {"glyph 41\n" + rows8 + "\nglyph 41\n" + rows8, "t.txt:11: glyph 41 is drawn a second time (first at t.txt:1)"},
    };
    for (const Case& c : cases) {
        // Only the beginning is compared, so a case may give just the start of a long message.
        // Source that is wrongly accepted yields "" and fails, since no expected message is empty.
        EXPECT_EQ(refusal(c.text).substr(0, c.message.size()), c.message) << "source:\n" << c.text;
    }
}

// The missing characters are reported at the glyph the first of them would follow, or
// where the font's sources end.
std::string missing(const tools::DosFont& font) {
    try {
        tools::check_printable_drawn(font, "z.txt", 40);
    } catch (const tools::SourceFault& fault) {
        return fault.message();
    }
    return "";
}

TEST(DosFontSource, RequiresEveryPrintableCharacter) {
    tools::DosFont font;
    // 0x20 to 0x7E is 95 codes. Just the first eight are listed before the dots.
    EXPECT_EQ(missing(font), "z.txt:40: every printable character 20-7E must be drawn; 95 are missing: 20 21 22 23 24 25 26 27 ...");
    // Each glyph gets its own code as its line number, so the line in a message tells which glyph
    // was chosen: 125 is 0x7D, the one before the missing 7E.
    for (int c = 0x20; c <= 0x7E; ++c) font.drawn_at[c] = {"a.txt", c};
    font.drawn_at[0x7E] = {};
    EXPECT_EQ(missing(font), "a.txt:125: every printable character 20-7E must be drawn; 1 is missing: 7E "
                             "(7E would follow this glyph, 7D)");
    font.drawn_at[0x41] = {};
    EXPECT_EQ(missing(font), "a.txt:64: every printable character 20-7E must be drawn; 2 are missing: 41 7E "
                             "(41 would follow this glyph, 40)");
    font.drawn_at[0x41] = font.drawn_at[0x7E] = {"a.txt", 1};
    EXPECT_EQ(missing(font), "");
}

}  // namespace
}  // namespace gloamwick
