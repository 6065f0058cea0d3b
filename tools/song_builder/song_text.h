// The song's plain-text sources as the builders' shared reader gives them, with the song's
// own comments (from a '#' that starts the line or follows white space, so that sharps in
// note names stay part of their word) and numbers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "source_text.h"

namespace gloamwick::song {

using tools::fail_at;
using tools::SourceFault;

struct SourceLine {
    int number = 0;                  // 1-based line number in its file
    std::vector<std::string> words;  // the line up to a comment, split at white space
    std::string text;                // the same part of the line, unsplit
};

// The next line that holds a word; false at the end of the text.
bool next_source_line(tools::SourceLines& lines, SourceLine& line);

// Decimal number with up to three decimals, as thousandths ("1.25" -> 1250).
std::int64_t parse_milli(const std::string& path, int line, const std::string& word);
// Decimal or 0x-prefixed hexadecimal integer.
std::int64_t parse_integer(const std::string& path, int line, const std::string& word);

}  // namespace gloamwick::song
