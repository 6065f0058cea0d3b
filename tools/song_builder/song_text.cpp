// Lines and numbers of the song's sources.
#include "tools/song_builder/song_text.h"


namespace gloamwick::song {

// Returns true with the next line that still has words once its comment is cut, passing over the
// others. On false, the contents of line are not a source line to use.
bool next_source_line(tools::SourceLines& lines, SourceLine& line) {
    for (tools::SourceLine raw; lines.next(raw);) {
        std::string_view text = raw.text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) {
                text = text.substr(0, i);
                break;
            }
        }
        // The number comes from the raw line, so skipped lines still count and messages point at
        // the right place.
        line.number = raw.number;
        line.words = tools::split_words(text);
        line.text = text;
        if (!line.words.empty()) return true;
    }
    return false;
}

std::int64_t parse_milli(const std::string& path, int line, const std::string& word) {
    std::size_t i = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (negative) ++i;
    std::int64_t whole = 0, fraction = 0;
    int decimals = 0;
    bool digits = false, point = false;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9' && whole < 100000000) {
            // The test on whole comes before the digit is added, so whole stays below 10^9 and the
            // thousandths below 10^12.
            digits = true;
            if (!point) {
                whole = whole * 10 + (c - '0');
            } else if (decimals < 3) {
                fraction = fraction * 10 + (c - '0');
                ++decimals;
            } else {
                fail_at(path, line, "more than three decimals in \"" + word + "\"");
            }
        } else {
            fail_at(path, line, "\"" + word + "\" is not a number");
        }
    }
    // Refuses an empty word, "-" and "."; "5." and ".5" pass.
    if (!digits) fail_at(path, line, "\"" + word + "\" is not a number");
    // Pads to thousandths: "1.05" leaves fraction 5 after two decimals, which becomes 50, giving
    // 1050.
    for (; decimals < 3; ++decimals) fraction *= 10;
    const std::int64_t value = whole * 1000 + fraction;
    // The sign goes on last, so "-0.5" gives -500 although its whole part is 0.
    return negative ? -value : value;
}

std::int64_t parse_integer(const std::string& path, int line, const std::string& word) {
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const std::string digits = hex ? word.substr(2) : word;
    // Nine hex digits can reach 2^36 - 1, so callers must check the range before narrowing. A
    // minus sign is refused below as a non-digit.
    if (digits.empty() || digits.size() > 9) fail_at(path, line, "\"" + word + "\" is not an integer");
    std::int64_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) fail_at(path, line, "\"" + word + "\" is not an integer");
        value = value * (hex ? 16 : 10) + digit;
    }
    return value;
}

}  // namespace gloamwick::song
