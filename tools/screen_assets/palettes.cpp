// Builds data/palettes.bin, the six 64-entry palettes (192 bytes each: red, green, blue
// per entry, 0-63), from data/src/palettes/palettes.txt.
//
// The source lists each palette as a line "palette N" followed by anchor entries
// "I: R G B" in rising order of I, the first at 0 and the last at 63. The entries between
// two anchors are interpolated linearly per component and rounded to the nearest value
// (halves away from zero), so every anchor lands exactly as written. '#' starts a comment.
#include <sstream>
#include <string>
#include <vector>

#include "screen_assets.h"

namespace gloamwick::tools {

namespace {

constexpr int palette_count = 6;
constexpr int entries = 64;

struct Anchor {
    int entry;
    int rgb[3];
};

// a + (b - a) t / span rounded to the nearest integer, halves away from zero.
int interpolate(int a, int b, int t, int span) {
    const int numerator = 2 * (b - a) * t;
    const int rounded = numerator >= 0 ? (numerator + span) / (2 * span) : -((-numerator + span) / (2 * span));
    return a + rounded;
}

std::string strip_comment(std::string_view text) { return std::string(text.substr(0, text.find('#'))); }

}  // namespace

std::vector<std::uint8_t> build_palettes(const std::string& text, const std::string& path) {
    std::vector<std::vector<Anchor>> palettes;
    std::vector<int> palette_lines;
    SourceLines lines(text);
    for (SourceLine line; lines.next(line);) {
        std::istringstream fields(strip_comment(line.text));
        std::string first;
        if (!(fields >> first)) continue;
        if (first == "palette") {
            int n = 0;
            if (palettes.size() == palette_count)
                fail_at(path, line.number, "a palette too many: there are " + std::to_string(palette_count));
            if (!(fields >> n) || n != static_cast<int>(palettes.size()) + 1)
                fail_at(path, line.number, "expected \"palette " + std::to_string(palettes.size() + 1) + "\": palettes are numbered from 1 in order");
            palettes.emplace_back();
            palette_lines.push_back(line.number);
            continue;
        }
        if (palettes.empty()) fail_at(path, line.number, "an entry before the first \"palette N\" line");
        if (first.back() != ':') fail_at(path, line.number, "expected an entry \"I: R G B\", found \"" + first + "\"");
        Anchor anchor{};
        try {
            std::size_t used = 0;
            anchor.entry = std::stoi(first, &used);
            if (used + 1 != first.size()) throw std::invalid_argument(first);
        } catch (const std::exception&) {
            fail_at(path, line.number, "the entry number \"" + first + "\" is not a number");
        }
        if (!(fields >> anchor.rgb[0] >> anchor.rgb[1] >> anchor.rgb[2]))
            fail_at(path, line.number, "expected three components R G B after the entry number");
        std::string extra;
        if (fields >> extra) fail_at(path, line.number, "unexpected \"" + extra + "\" after the three components");
        if (anchor.entry < 0 || anchor.entry >= entries)
            fail_at(path, line.number, "entry " + std::to_string(anchor.entry) + " is outside 0-63");
        for (int c : anchor.rgb)
            if (c < 0 || c > 63) fail_at(path, line.number, "component " + std::to_string(c) + " is outside the DAC's 0-63");
        auto& anchors = palettes.back();
        if (!anchors.empty() && anchor.entry <= anchors.back().entry)
            fail_at(path, line.number, "entry " + std::to_string(anchor.entry) + " does not follow entry " + std::to_string(anchors.back().entry) + ": entries must rise");
        anchors.push_back(anchor);
    }

    std::vector<std::uint8_t> bytes;
    for (std::size_t p = 0; p < palettes.size(); ++p) {
        const auto& anchors = palettes[p];
        if (anchors.empty() || anchors.front().entry != 0 || anchors.back().entry != entries - 1)
            fail_at(path, palette_lines[p], "palette " + std::to_string(p + 1) + " must list entries 0 and 63");
        if (anchors.front().rgb[0] || anchors.front().rgb[1] || anchors.front().rgb[2])
            fail_at(path, palette_lines[p], "entry 0 of palette " + std::to_string(p + 1) + " must be black (0 0 0), the cleared background");
        for (std::size_t a = 0; a + 1 < anchors.size(); ++a) {
            const Anchor& from = anchors[a];
            const Anchor& to = anchors[a + 1];
            const int span = to.entry - from.entry;
            for (int i = from.entry; i < to.entry; ++i)
                for (int c = 0; c < 3; ++c)
                    bytes.push_back(static_cast<std::uint8_t>(interpolate(from.rgb[c], to.rgb[c], i - from.entry, span)));
        }
        for (int c = 0; c < 3; ++c) bytes.push_back(static_cast<std::uint8_t>(anchors.back().rgb[c]));
    }
    if (palettes.size() != palette_count)
        fail_at(path, last_line_number(text), "found " + std::to_string(palettes.size()) + " palettes, expected 6");
    return bytes;
}

}  // namespace gloamwick::tools
