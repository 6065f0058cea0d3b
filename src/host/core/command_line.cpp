/*
 * Turns option text into checked values and decides whether the program goes on. The size and
 * range parsers split their text at the first separator and give both halves to
 * parse_whole_number, so they share its strictness. An empty optional means refusal there, but in
 * finish_command_line it means carry on.
 */
#include "host/core/command_line.h"

#include <charconv>
#include <cstdio>

namespace gloamwick::host {

std::optional<std::uint64_t> parse_whole_number(const std::string& text, std::uint64_t low, std::uint64_t high) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars itself refuses leading spaces, signs and values beyond 64 bits; stop != end
    // refuses a tail, as in "12a".
    if (text.empty() || error != std::errc{} || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<PictureSize> parse_picture_size(const std::string& text) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    const auto width = parse_whole_number(text.substr(0, x), 16, 7680);
    const auto height = parse_whole_number(text.substr(x + 1), 16, 4320);
    // Text with a second separator fails too: "640x480x2" leaves "480x2" as the height.
    if (!width || !height || *width % 2 != 0 || *height % 2 != 0) return std::nullopt;
    return PictureSize{static_cast<int>(*width), static_cast<int>(*height)};
}

std::optional<FrameRange> parse_frame_range(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    constexpr std::uint64_t most = 100'000'000;
    const auto first = parse_whole_number(text.substr(0, colon), 0, most);
    const auto last = parse_whole_number(text.substr(colon + 1), 0, most);
    if (!first || !last || *first > *last) return std::nullopt;
    return FrameRange{*first, *last};
}

std::string escape_controls(const std::string& text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Through unsigned char, bytes from 0x80 up count as large, not negative, and pass
        // unchanged. Escape, 0x1B, becomes \x1B from digits[1] and digits[11].
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<int> finish_command_line(const char* program, const std::string& problem, bool help,
                                       bool version, const char* usage_text) {
    // A problem outranks --help, and --help outranks --version.
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, escape_controls(problem).c_str());
        return exit_bad_usage;
    }
    if (help) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (version) {
        std::printf("%s %s\n", program, GLOAMWICK_VERSION);
        return 0;
    }
    return std::nullopt;
}

}  // namespace gloamwick::host
