// Reading a source: the regular-file check and the size bound before and while reading,
// then lines and words.
#include "source_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "printable.h"

namespace gloamwick::tools {

// Reads a whole source into memory and serves it as numbered lines and words, with refusals thrown
// as a SourceFault whose place is formatted here. read_source_file checks kind and size and
// returns an owned string; SourceLines walks such a text by offset and hands out views into it,
// while split_words copies its words. next() builds on peek(), so both cut a line the same way,
// and last_line_number counts by calling next().
std::string SourceFault::message() const {
    if (file.empty()) return printable(what);
    if (line <= 0) return printable(file + ": " + what);
    return printable(file + ":" + std::to_string(line) + ": " + what);
}

void fail_at(const std::string& file, int line, const std::string& what) { throw SourceFault{file, line, what}; }

namespace {

[[noreturn]] void cannot_read(const std::string& path, const std::string& why) {
    throw SourceFault{path, 0, "cannot read: " + why};
}

// Returns only for a regular file. cannot_read throws, so each test below is reached only when
// those above it did not match.
void refuse_unless_regular(const std::string& path, mode_t mode) {
    if (S_ISREG(mode)) return;
    if (S_ISDIR(mode)) cannot_read(path, "it is a folder, not a file");
    if (S_ISFIFO(mode)) cannot_read(path, "it is a named pipe, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode)) cannot_read(path, "it is a device, not a regular file");
    cannot_read(path, "it is not a regular file");
}

[[noreturn]] void too_large(const std::string& path, std::size_t limit) {
    cannot_read(path, "it holds more than " + std::to_string(limit) + " bytes, the most a source may hold");
}

}  // namespace

void require_regular_file(const std::string& path) {
    struct stat status{};
    if (stat(path.c_str(), &status) != 0) cannot_read(path, std::strerror(errno));
    refuse_unless_regular(path, status.st_mode);
}

std::string read_source_file(const std::string& path, std::size_t limit) {
    // The kind is asked before opening, so that a named pipe is not opened at all, and
    // again of what was opened (O_NONBLOCK: should a pipe take the file's place between
    // the two, opening it does not wait for a writer).
    struct stat before{};
    if (stat(path.c_str(), &before) != 0) cannot_read(path, std::strerror(errno));
    refuse_unless_regular(path, before.st_mode);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) cannot_read(path, std::strerror(errno));
    // Closes the descriptor on every way out, the throws below included.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat opened{};
    if (fstat(fd, &opened) != 0) cannot_read(path, std::strerror(errno));
    refuse_unless_regular(path, opened.st_mode);
    // A size already past the bound is refused before any memory is taken for it.
    if (opened.st_size < 0 || static_cast<unsigned long long>(opened.st_size) > limit) too_large(path, limit);

    // The file may grow while it is read: no more than one byte past the bound is taken.
    std::string text(static_cast<std::size_t>(opened.st_size) + 1, '\0');
    // The spare byte leaves room for the read that reports the end: a file of 100 bytes gets a
    // buffer of 101, so it is finished without growing.
    std::size_t done = 0;
    for (;;) {
        // A full buffer means the file holds more than its reported size. With a limit of 1000, a
        // full buffer of 601 grows to 1001 rather than 1202; if that fills too, the file is over
        // the bound and is refused.
        if (done == text.size()) {
            if (text.size() > limit) too_large(path, limit);
            text.resize(std::min(limit + 1, 2 * text.size()));
        }
        const ssize_t n = read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) cannot_read(path, std::strerror(errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > limit) too_large(path, limit);
    // Cuts off the unfilled tail, whose zero bytes would otherwise pass for source text.
    text.resize(done);
    return text;
}

bool SourceLines::next(SourceLine& line) {
    if (!peek(line)) return false;
    const std::size_t end = text_.find('\n', at_);
    // For "a\nb\n" the offset goes 0, 2, 4, and 4 is the size, so the final newline does not open
    // an empty third line.
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
    ++number_;
    return true;
}

bool SourceLines::peek(SourceLine& line) const {
    if (at_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', at_);
    std::string_view text = text_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_);
    // Just one CR goes; an earlier one stays in the text.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line = {number_ + 1, text};
    return true;
}

int last_line_number(std::string_view text) {
    SourceLines reader(text);
    SourceLine line;
    int lines = 0;
    while (reader.next(line)) ++lines;
    return lines == 0 ? 1 : lines;
}

std::vector<std::string> split_words(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; };
    std::vector<std::string> words;
    // Each pass skips a run of white space and takes the word after it. White space at the end
    // leaves i equal to start, so no empty word is added.
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !space(text[i])) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace gloamwick::tools
