// Reading the hand-drawn DOS font: text files of glyphs, each a header line
// "glyph HH label" and eight rows of eight pixels ('#' set, '.' clear), into the
// 2,048 bytes of data/dos_font.bin (byte 8c + r is row r of character c, MSB leftmost).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "source_text.h"

namespace gloamwick::tools {

inline constexpr int font_characters = 256;
inline constexpr int glyph_rows = 8;

// Where a glyph was drawn: its header line.
struct GlyphPlace {
    std::string file;
    int line = 0;  // 0 while the character is not drawn
};

struct DosFont {
    std::array<std::uint8_t, font_characters * glyph_rows> bytes{};
    std::array<GlyphPlace, font_characters> drawn_at{};
};

// Adds the glyphs of one source text, named `file` in messages; throws a SourceFault at
// the first line at fault.
void read_font_source(std::string_view text, const std::string& file, DosFont& font);

// Returns when every printable ASCII character (20h-7Eh) has been drawn; otherwise throws
// a SourceFault naming the first missing ones, placed where the first of them would
// follow: at the glyph drawn just before it, or, with none before it, at `file`:`line`,
// where the font's sources end.
void check_printable_drawn(const DosFont& font, const std::string& file, int line);

}  // namespace gloamwick::tools
