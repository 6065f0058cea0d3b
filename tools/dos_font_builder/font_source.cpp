// The glyph files read line by line: a header, eight rows, and nothing else but comments.
#include "font_source.h"

#include <charconv>

namespace gloamwick::tools {
namespace {

// Fills a DosFont from drawn glyph text and then checks that the printable range is complete.
// read_font_source may run over several texts with the same font; drawn_at, kept across those
// calls, catches a glyph drawn twice and tells check_printable_drawn what is missing and where to
// point. parse_header finds the start of a glyph, and also shows whether its rows were cut short
// by the next header or run on past the eighth. Lines are trimmed on the right before they are
// judged, so trailing blanks do not count but leading ones do.
std::string_view trim_right(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

// Expects a trimmed line, so one of blanks alone counts as empty. An indented ';' does not start a
// comment.
bool is_skippable(std::string_view line) { return line.empty() || line.front() == ';'; }

// The code must lie in 0 to 255, or the first index runs past the digits. 74 gives digits 4 and
// 10, "4A".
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
    // Without this test "glyph 410" would pass as glyph 41.
    if (line.size() > keyword.size() + 2 && line[keyword.size() + 2] != ' ') return -1;
    int code = -1;
    const auto [end, error] = std::from_chars(code_text.data(), code_text.data() + 2, code, 16);
    // from_chars stops at the first character it cannot use: "4G" yields 4 without an error, and
    // only the end pointer shows that a character was left over.
    if (error != std::errc{} || end != code_text.data() + 2) return -1;
    return code;
}

}  // namespace

void read_font_source(std::string_view text, const std::string& file, DosFont& font) {
    SourceLines lines(text);
    for (SourceLine line; lines.next(line);) {
        const std::string_view header = trim_right(line.text);
        if (is_skippable(header)) continue;
        const int code = parse_header(header);
        if (code < 0)
            fail_at(file, line.number,
                    "expected a glyph header \"glyph HH label\" with HH two hex digits, found \"" + std::string(header) + "\"");
        // Line numbers start at 1, so 0 can mark a character not yet drawn. The first drawing may
        // be in an earlier file.
        if (const GlyphPlace& first = font.drawn_at[code]; first.line != 0)
            fail_at(file, line.number, "glyph " + hex2(code) + " is drawn a second time (first at " + first.file + ":" +
                                           std::to_string(first.line) + ")");

        // The rows must follow the header directly; a blank or comment line among them is refused.
        for (int r = 0; r < glyph_rows; ++r) {
            SourceLine row_line;
            const bool found = lines.next(row_line);
            const int number = found ? row_line.number : line.number + 1 + r;
            const std::string_view row = found ? trim_right(row_line.text) : std::string_view{};
            // Tested before the width, so that a glyph cut short is reported by its row count and
            // not as a row of the wrong length.
            if (row.empty() || parse_header(row) >= 0)
                fail_at(file, number, "glyph " + hex2(code) + " has " + std::to_string(r) + " rows, it needs " +
                                          std::to_string(glyph_rows));
            if (row.size() != 8)
                fail_at(file, number, "row " + std::to_string(r) + " of glyph " + hex2(code) + " has " +
                                          std::to_string(row.size()) + " pixels, it needs 8");
            std::uint8_t bits = 0;
            for (int x = 0; x < 8; ++x) {
                if (row[x] == '#') {
                    // Pixel 0 is the highest bit: "#......#" gives 0x80 | 0x01 = 0x81.
                    bits |= static_cast<std::uint8_t>(0x80 >> x);
                } else if (row[x] != '.') {
                    fail_at(file, number, "row " + std::to_string(r) + " of glyph " + hex2(code) + " has '" +
                                              std::string(row.substr(x, 1)) + "' at pixel " + std::to_string(x) +
                                              "; pixels are '#' (set) or '.' (clear)");
                }
            }
            font.bytes[glyph_rows * code + r] = bits;
        }
        font.drawn_at[code] = {file, line.number};
        // Only peeked at, so that a following header is still there for the outer loop.
        if (SourceLine after; lines.peek(after)) {
            const std::string_view next = trim_right(after.text);
            if (!is_skippable(next) && parse_header(next) < 0)
                fail_at(file, after.number, "glyph " + hex2(code) + " has more than " + std::to_string(glyph_rows) + " rows");
        }
    }
}

void check_printable_drawn(const DosFont& font, const std::string& file, int line) {
    std::string missing;
    int count = 0, first = 0;
    for (int code = 0x20; code <= 0x7E; ++code) {
        if (font.drawn_at[code].line != 0) continue;
        if (count == 0) first = code;
        // Names the first eight missing codes, while count goes on over them all.
        if (count < 8) {
            if (!missing.empty()) missing += ' ';
            missing += hex2(code);
        }
        ++count;
    }
    if (count == 0) return;
    std::string sentence = "every printable character 20-7E must be drawn; " + std::to_string(count) +
                           (count == 1 ? " is missing: " : " are missing: ") + missing + (count > 8 ? " ..." : "");
    // Looks down from the first gap for the nearest drawn glyph, below 20 if need be. With 41
    // missing and 40 drawn, the fault points at the header of 40.
    for (int code = first - 1; code >= 0; --code) {
        if (const GlyphPlace& before = font.drawn_at[code]; before.line != 0)
            fail_at(before.file, before.line, sentence + " (" + hex2(first) + " would follow this glyph, " + hex2(code) + ")");
    }
    fail_at(file, line, sentence);
}

}  // namespace gloamwick::tools
