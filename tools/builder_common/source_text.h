// What every builder does with its sources: reads each whole (a regular file, bounded in
// size), takes it line by line, and refuses it with one fault naming the file and line.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gloamwick::tools {

// A source a builder refuses, or a file it cannot read or write: where, and what is wrong.
// Parts of a builder that do not know the file throw it with `file` empty; whoever knows
// the place fills it in.
struct SourceFault {
    std::string file;  // the path at fault
    int line = 0;      // its line, from 1; 0 for the file as a whole
    std::string what;  // the sentence, without the place

    // "FILE:LINE: what" ("FILE: what" without a line, `what` alone without a file), one
    // line, with control characters written as \xNN.
    std::string message() const;
};

// Throws SourceFault{file, line, what}.
[[noreturn]] void fail_at(const std::string& file, int line, const std::string& what);

// No source of ours comes near this (the largest, a pattern, holds 11 KB); a file larger
// than this is refused as it is read, so that a mistaken or endless source ends the build
// at once.
inline constexpr std::size_t max_source_bytes = std::size_t{1} << 20;

// The whole file, or a SourceFault "PATH: cannot read: why". Only a regular file is read
// (a folder, a named pipe or a device is refused without waiting on it), and only up to
// `limit` bytes.
std::string read_source_file(const std::string& path, std::size_t limit = max_source_bytes);

// Nothing, or a SourceFault "PATH: cannot read: why" where the path is no regular file
// (for a file read in place rather than whole, such as a capture's raw frames).
void require_regular_file(const std::string& path);

struct SourceLine {
    int number = 0;         // from 1
    std::string_view text;  // without its line end; a CR before the LF is dropped too
};

// The lines of a source text, taken one at a time, so that a reader that stops at its
// first fault never looks at what follows. The text must outlive the reader.
class SourceLines {
public:
    explicit SourceLines(std::string_view text) : text_(text) {}
    // The next line, false after the last. "a\nb" and "a\nb\n" are both two lines.
    bool next(SourceLine& line);
    // The next line without taking it.
    bool peek(SourceLine& line) const;

private:
    std::string_view text_;
    std::size_t at_ = 0;
    int number_ = 0;
};

// The number of the text's last line (1 for an empty text): where a fault of the whole
// file, such as a missing entry, is reported.
int last_line_number(std::string_view text);

// The words of a line, split at white space (space, tab, CR, vertical tab, form feed).
std::vector<std::string> split_words(std::string_view text);

}  // namespace gloamwick::tools
