// Reading the hosts' command lines: option values and the sentences that say what is
// wrong with one. A bad command line ends the program with status 2.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace gloamwick::host {

inline constexpr int exit_bad_usage = 2;

// A whole decimal number from `low` to `high`, nothing else around it.
std::optional<std::uint64_t> parse_whole_number(const std::string& text, std::uint64_t low, std::uint64_t high);

struct PictureSize {
    int width = 0;
    int height = 0;
};
// "WxH" with both even (the video's colour planes are halved), 16 to 7680 by 16 to 4320.
std::optional<PictureSize> parse_picture_size(const std::string& text);

struct FrameRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
};
// "A:B" with A <= B, frames counted from 0.
std::optional<FrameRange> parse_frame_range(const std::string& text);

// The text with control characters written as \xNN, so that a sentence quoting what was
// typed stays one line and sends the terminal nothing but text.
std::string escape_controls(const std::string& text);

// What both programs do alike once their command line is read: a problem with it is said
// in one sentence (status 2; control characters as escape_controls() writes them), --help
// prints the usage and --version the version (status 0). Returns the status to end with,
// or nothing when the program goes on.
std::optional<int> finish_command_line(const char* program, const std::string& problem, bool help,
                                       bool version, const char* usage_text);

// Walks argv: each call to next() moves to the following argument; value() takes the
// argument after an option and says whether there was one.
class ArgumentReader {
public:
    ArgumentReader(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool next() { return ++index_ < argc_; }
    std::string current() const { return argv_[index_]; }
    bool value(std::string& out) {
        if (index_ + 1 >= argc_) return false;
        out = argv_[++index_];
        return true;
    }

private:
    int argc_;
    char** argv_;
    int index_ = 0;
};

}  // namespace gloamwick::host
