// Reading the hand-drawn DOS font: text files of glyphs, each a header line
// "glyph HH label" and eight rows of eight pixels ('#' set, '.' clear), into the
// 2,048 bytes of data/dos_font.bin (byte 8c + r is row r of character c, MSB leftmost).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace gloamwick::tools {

inline constexpr int font_characters = 256;
inline constexpr int glyph_rows = 8;

struct DosFont {
    std::array<std::uint8_t, font_characters * glyph_rows> bytes{};
    // Where each character was drawn ("file:line"), empty while it is not.
    std::array<std::string, font_characters> drawn_at{};
};

// Adds the glyphs of one source text, named `file` in messages. Returns "" on success,
// otherwise one sentence starting "file:line:" that says what is wrong.
std::string read_font_source(std::string_view text, const std::string& file, DosFont& font);

// Returns "" when every printable ASCII character (20h-7Eh) has been drawn, otherwise a
// sentence naming the first missing ones.
std::string check_printable_drawn(const DosFont& font);

}  // namespace gloamwick::tools
