// Builds data/font.bin, the 26 glyphs A-Z of 16 rows x 8 bytes (128 bytes each), from
// the ASCII-art source data/src/font/font.txt. Each symbol stands for one intensity:
// '.' 0 (transparent), '-' 11, ':' 23, '+' 35, 'o' 46, 'O' 58, '#' 63.
//
// The builder checks what the text routines rely on: the letters in order A to Z, 16 rows
// of 8 symbols each, every glyph but I with ink in column 0 and in column 7 (so that
// letters drawn side by side touch), and I with no ink right of column 3.
#include <string>
#include <vector>

#include "screen_assets.h"

namespace gloamwick::tools {

namespace {

constexpr int rows = 16;
constexpr int columns = 8;

int intensity(char symbol) {
    switch (symbol) {
        case '.': return 0;
        case '-': return 11;
        case ':': return 23;
        case '+': return 35;
        case 'o': return 46;
        case 'O': return 58;
        case '#': return 63;
        default: return -1;
    }
}

}  // namespace

std::vector<std::uint8_t> build_font(const std::string& text, const std::string& path) {
    std::vector<std::uint8_t> bytes;
    char expected = 'A';
    SourceLines lines(text);
    for (SourceLine line; lines.next(line);) {
        if (line.text.empty() || line.text[0] == '#') continue;
        if (expected > 'Z') fail_at(path, line.number, "text after the glyph of Z");
        if (line.text != std::string("glyph ") + expected)
            fail_at(path, line.number, std::string("expected \"glyph ") + expected + "\": the glyphs run from A to Z in order");
        const int glyph_line = line.number;
        bool ink_in_column[columns] = {};
        for (int r = 0; r < rows; ++r) {
            SourceLine row;
            if (!lines.next(row) || row.text.empty())
                fail_at(path, glyph_line, std::string("glyph ") + expected + " has " + std::to_string(r) + " rows, expected 16");
            if (row.text.size() != columns)
                fail_at(path, row.number, "a glyph row holds " + std::to_string(row.text.size()) + " symbols, expected 8");
            for (int k = 0; k < columns; ++k) {
                const int v = intensity(row.text[static_cast<std::size_t>(k)]);
                if (v < 0) fail_at(path, row.number, std::string("unknown symbol '") + row.text[static_cast<std::size_t>(k)] + "' (use . - : + o O #)");
                if (v) ink_in_column[k] = true;
                bytes.push_back(static_cast<std::uint8_t>(v));
            }
        }
        if (SourceLine after; lines.peek(after) && !after.text.empty() && after.text[0] != '#' && after.text.rfind("glyph", 0) != 0)
            fail_at(path, after.number, std::string("glyph ") + expected + " has more than 16 rows");
        if (expected == 'I') {
            for (int k = 4; k < columns; ++k)
                if (ink_in_column[k]) fail_at(path, glyph_line, "the glyph of I is drawn 4 columns wide: columns 4-7 must be '.'");
            if (!ink_in_column[0] || !ink_in_column[3])
                fail_at(path, glyph_line, "the glyph of I must have ink in columns 0 and 3, to touch its neighbours");
        } else if (!ink_in_column[0] || !ink_in_column[columns - 1]) {
            fail_at(path, glyph_line, std::string("glyph ") + expected + " must have ink in column 0 and column 7, so that letters touch");
        }
        ++expected;
    }
    if (expected != 'Z' + 1) fail_at(path, last_line_number(text), std::string("the font ends before the glyph of ") + expected);
    return bytes;
}

}  // namespace gloamwick::tools
