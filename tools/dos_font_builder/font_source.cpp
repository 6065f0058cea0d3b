/*
 * Turns drawn glyphs into font bytes: a header with a hex code, then glyph_rows lines of eight
 * pixels. read_font_source() may be called for several texts with one font, where drawn_at records
 * the place of each finished glyph. That record exposes duplicates and lets
 * check_printable_drawn() find gaps once everything is read. Both return an empty string on
 * success; reading stops at the first problem, and glyphs finished before it stay in the font.
 */
#include "font_source.h"

#include <charconv>

#include "printable.h"
#include <vector>

namespace gloamwick::tools {
namespace {

// Removes the '\r' of CRLF files and trailing blanks, which would otherwise count as pixels.
// Leading blanks stay.
std::string_view trim_right(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

bool is_skippable(std::string_view line) { return line.empty() || line.front() == ';'; }

std::string hex2(int code) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {digits[code >> 4], digits[code & 15]};
}

// Parses "glyph HH [label]"; returns the code or -1.
int parse_header(std::string_view line) {
    constexpr std::string_view keyword = "glyph ";
    if (line.substr(0, keyword.size()) != keyword) return -1;
    const std::string_view code_text = line.substr(keyword.size(), 2);
    if (code_text.size() != 2) return -1;
    // Rejects "glyph 411" instead of reading it as 41 with a label.
    if (line.size() > keyword.size() + 2 && line[keyword.size() + 2] != ' ') return -1;
    int code = -1;
    const auto [end, error] = std::from_chars(code_text.data(), code_text.data() + 2, code, 16);
    // from_chars() stops at the first character that is no hex digit, so "4G" parses as 4 but ends
    // one character early.
    if (error != std::errc{} || end != code_text.data() + 2) return -1;
    return code;
}

}  // namespace

std::string read_font_source(std::string_view text, const std::string& file, DosFont& font) {
    std::vector<std::string_view> lines;
    // A last line without '\n' is still taken, and a final '\n' adds no empty line.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        lines.push_back(trim_right(text.substr(start, stop - start)));
        start = stop + 1;
    }

    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_skippable(lines[i])) continue;
        const std::string where = file + ":" + std::to_string(i + 1) + ": ";
        const int code = parse_header(lines[i]);
        if (code < 0)
            return where + "expected a glyph header \"glyph HH label\" with HH two hex digits, found \"" +
                   printable(lines[i]) + "\"";
        if (!font.drawn_at[code].empty())
            return where + "glyph " + hex2(code) + " is drawn a second time (first at " + font.drawn_at[code] + ")";

        for (int r = 0; r < glyph_rows; ++r) {
            // `i` is the header's index, so row r lies r + 1 lines below it; messages add one more
            // because they count lines from 1.
            const std::size_t row_line = i + 1 + r;
            const std::string row_where = file + ":" + std::to_string(row_line + 1) + ": ";
            // The glyph is too short if the text ends or a blank line or another header comes
            // first. A ';' line is not skipped here but checked as a row.
            if (row_line >= lines.size() || lines[row_line].empty() || parse_header(lines[row_line]) >= 0)
                return row_where + "glyph " + hex2(code) + " has " + std::to_string(r) + " rows, it needs " +
                       std::to_string(glyph_rows);
            const std::string_view row = lines[row_line];
            if (row.size() != 8)
                return row_where + "row " + std::to_string(r) + " of glyph " + hex2(code) + " has " +
                       std::to_string(row.size()) + " pixels, it needs 8";
            std::uint8_t bits = 0;
            for (int x = 0; x < 8; ++x) {
                if (row[x] == '#') {
                    // The leftmost pixel is the highest bit: "##.....#" gives 0xC1.
                    bits |= static_cast<std::uint8_t>(0x80 >> x);
                } else if (row[x] != '.') {
                    return row_where + "row " + std::to_string(r) + " of glyph " + hex2(code) + " has '" +
                           printable(row.substr(x, 1)) + "' at pixel " + std::to_string(x) +
                           "; pixels are '#' (set) or '.' (clear)";
                }
            }
            font.bytes[glyph_rows * code + r] = bits;
        }
        // Set only after the last row, so a glyph that failed halfway does not count as drawn.
        font.drawn_at[code] = file + ":" + std::to_string(i + 1);
        // Moves to the last row; the loop's own step then goes on to the line after the glyph.
        i += glyph_rows;
        if (i + 1 < lines.size() && !is_skippable(lines[i + 1]) && parse_header(lines[i + 1]) < 0)
            return file + ":" + std::to_string(i + 2) + ": glyph " + hex2(code) + " has more than " +
                   std::to_string(glyph_rows) + " rows";
    }
    return {};
}

std::string check_printable_drawn(const DosFont& font) {
    std::string missing;
    int count = 0;
    for (int code = 0x20; code <= 0x7E; ++code) {
        if (!font.drawn_at[code].empty()) continue;
        // Names the first eight codes only, while `count` runs on: ten missing glyphs give "10",
        // eight codes and " ...".
        if (count < 8) {
            if (!missing.empty()) missing += ' ';
            missing += hex2(code);
        }
        ++count;
    }
    if (count == 0) return {};
    return "every printable character 20-7E must be drawn; " + std::to_string(count) + " are missing: " +
           missing + (count > 8 ? " ..." : "");
}

}  // namespace gloamwick::tools
