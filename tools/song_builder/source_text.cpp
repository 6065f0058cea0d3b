// Line reading and number parsing shared by the song's source readers.
#include "tools/song_builder/source_text.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "printable.h"

namespace gloamwick::song {

// Binary mode hands over the bytes as stored, so a CRLF file keeps its carriage returns. They
// count as white space when split_source_lines cuts words, but stay in SourceLine::text.
std::string read_source_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SourceError("cannot read " + tools::printable(path));
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw SourceError("cannot read " + tools::printable(path));
    return text;
}

// Counts the way std::getline does in split_source_lines: a final newline opens no further line,
// so "a\nb" and "a\nb\n" both give 2.
int last_line_number(const std::string& text) {
    int lines = 0;
    for (std::size_t at = 0; at < text.size(); ++lines) {
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines == 0 ? 1 : lines;
}

std::vector<SourceLine> split_source_lines(const std::string& source) {
    std::istringstream in(source);
    std::vector<SourceLine> lines;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Counted before blank and comment-only lines are dropped, so the numbers in messages
        // still match the file.
        ++number;
        // A comment starts with a '#' at the start of the line or after white space, so
        // that sharps in note names ("A#3") stay part of their word.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) {
                // Cuts from the '#' on but leaves the white space before it, so "a #b" keeps "a "
                // as its text.
                text.erase(i);
                break;
            }
        }
        std::istringstream words(text);
        SourceLine line{number, {}, text};
        for (std::string word; words >> word;) line.words.push_back(word);
        if (!line.words.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

void fail_at(const std::string& path, int line, const std::string& message) {
    // Escapes the finished message, since both the path and the quoted source words may hold
    // control characters.
    throw SourceError(tools::printable(path + ":" + std::to_string(line) + ": " + message));
}

std::int64_t parse_milli(const std::string& path, int line, const std::string& word) {
    std::size_t i = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (negative) ++i;
    std::int64_t whole = 0, fraction = 0;
    int decimals = 0;
    bool digits = false, point = false;
    // The sum stays far inside 64 bits: once the whole part reaches 100000000, any further digit
    // is refused, even a decimal.
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9' && whole < 100000000) {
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
    // Zero is a valid value, so a flag tells it from "", "-" and ".", which have no digit. ".5"
    // and "5." pass.
    if (!digits) fail_at(path, line, "\"" + word + "\" is not a number");
    // Pads to thousandths: "-1.25" has fraction 25 after two decimals, which becomes 250, giving
    // 1250 and then -1250.
    for (; decimals < 3; ++decimals) fraction *= 10;
    const std::int64_t value = whole * 1000 + fraction;
    // The sign waits until here because "-0.5" has a whole part of 0, which cannot carry it.
    return negative ? -value : value;
}

std::int64_t parse_integer(const std::string& path, int line, const std::string& word) {
    // A bare "0x" is too short to count as hexadecimal, so its 'x' is refused below as a decimal
    // digit.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const std::string digits = hex ? word.substr(2) : word;
    // Nine digits, leading zeros included, fit easily in 64 bits even in hexadecimal. There is no
    // sign handling, so "-1" is refused.
    if (digits.empty() || digits.size() > 9) fail_at(path, line, "\"" + word + "\" is not an integer");
    std::int64_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) fail_at(path, line, "\"" + word + "\" is not an integer");
        // "0x1F" runs 1, then 1 * 16 + 15 = 31.
        value = value * (hex ? 16 : 10) + digit;
    }
    return value;
}

}  // namespace gloamwick::song
