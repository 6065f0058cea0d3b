// Builds data/credit_lines.bin and data/closing_lines.bin, the two lists of TextLines
// (a length byte, then the characters; back to back, no terminator), from the plain text
// files data/src/text/credit_lines.txt and closing_lines.txt, one line per TextLine.
//
// Lines starting with '#' are comments. In the closing lines an empty source line is a
// line holding one space. The builder checks what the drawing routines rely on: 12 credit
// lines of letters A-Z only, 67 closing lines of letters and single spaces, lengths 1 to
// 13, and every closing line narrow enough to end at column 126 of the flame or before
// when drawn at the rightmost of the finale's four starting columns.
#include <string>
#include <vector>

#include "screen_assets.h"

namespace gloamwick::tools {

namespace {

constexpr std::size_t longest_line = 13;
constexpr int rightmost_flame_column = 28;  // of the four positions the finale draws at
constexpr int last_flame_column = 126;

// Columns a line covers in the flame: 8 a letter, 4 for I, 9 a space.
int flame_width(const std::string& text) {
    int width = 0;
    for (char c : text) width += c == ' ' ? 9 : c == 'I' ? 4 : 8;
    return width;
}

}  // namespace

std::vector<std::uint8_t> build_text_list(const std::string& source, const std::string& path, const TextListRules& rules) {
    std::vector<std::uint8_t> bytes;
    std::size_t count = 0;
    SourceLines lines(source);
    for (SourceLine line; lines.next(line);) {
        if (!line.text.empty() && line.text[0] == '#') continue;
        if (count == rules.lines)
            fail_at(path, line.number, "one line too many: there are " + std::to_string(rules.lines) + " " + rules.name);
        std::string text(line.text);
        if (text.empty()) {
            if (!rules.spaces) fail_at(path, line.number, "an empty line: credit lines hold letters only");
            text.assign(1, ' ');
        } else {
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char c = text[i];
                if (c >= 'A' && c <= 'Z') continue;
                if (c == ' ' && rules.spaces) {
                    if (i == 0 || i + 1 == text.size() || text[i + 1] == ' ')
                        fail_at(path, line.number, "spaces go singly between words, not at either end");
                    continue;
                }
                std::string message = "character '";
                message += c;
                message += rules.spaces ? "' is not allowed (upper-case letters and spaces)"
                                        : "' is not allowed (upper-case letters only)";
                fail_at(path, line.number, message);
            }
        }
        if (text.size() > longest_line)
            fail_at(path, line.number, "\"" + text + "\" has " + std::to_string(text.size()) + " characters, at most 13 fit");
        if (rules.spaces && rightmost_flame_column + flame_width(text) - 1 > last_flame_column)
            fail_at(path, line.number, "\"" + text + "\" is " + std::to_string(flame_width(text)) +
                                              " columns wide and runs past column 126 of the flame (99 at most)");
        bytes.push_back(static_cast<std::uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        ++count;
    }
    if (count != rules.lines)
        fail_at(path, last_line_number(source), "found " + std::to_string(count) + " " + rules.name + ", expected " + std::to_string(rules.lines));
    return bytes;
}

}  // namespace gloamwick::tools
