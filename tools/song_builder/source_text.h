// Reading the song's plain-text sources: lines without comments (from a '#' that starts
// the line or follows white space), split into words, with errors that name file and line.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace gloamwick::song {

struct SourceLine {
    int number = 0;                  // 1-based line number in its file
    std::vector<std::string> words;  // the line up to a comment, split at white space
    std::string text;                // the same part of the line, unsplit
};

struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole file; throws SourceError if it cannot be read.
std::string read_source_file(const std::string& path);

// The text's non-empty lines.
std::vector<SourceLine> split_source_lines(const std::string& text);

// The number of the text's last line (1 for an empty text): where a fault of the whole
// file, such as a missing setting, is reported.
int last_line_number(const std::string& text);

// Throws SourceError("PATH:LINE: message"), control characters written as \\xNN.
[[noreturn]] void fail_at(const std::string& path, int line, const std::string& message);

// Decimal number with up to three decimals, as thousandths ("1.25" -> 1250).
std::int64_t parse_milli(const std::string& path, int line, const std::string& word);
// Decimal or 0x-prefixed hexadecimal integer.
std::int64_t parse_integer(const std::string& path, int line, const std::string& word);

}  // namespace gloamwick::song
