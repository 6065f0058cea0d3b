// The screen assets built from their sources: each function takes the source text and the
// name to give it in messages, returns the asset's bytes, and throws a SourceFault naming
// the line at fault for a source it refuses (it stops at the first).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "source_text.h"

namespace gloamwick::tools {

// data/palettes.bin from data/src/palettes/palettes.txt.
std::vector<std::uint8_t> build_palettes(const std::string& text, const std::string& path);

// data/font.bin from data/src/font/font.txt.
std::vector<std::uint8_t> build_font(const std::string& text, const std::string& path);

// The two lists of text lines: data/credit_lines.bin and data/closing_lines.bin.
struct TextListRules {
    const char* name;
    std::size_t lines;
    bool spaces;  // closing lines: single spaces between words, an empty line is one space
};
inline constexpr TextListRules credit_line_rules{"credit lines", 12, false};
inline constexpr TextListRules closing_line_rules{"closing lines", 67, true};
std::vector<std::uint8_t> build_text_list(const std::string& text, const std::string& path, const TextListRules& rules);

// data/logo.bin from data/src/logo/logo.txt; `brush_scale` receives the scale found. The
// drawings of the brush search may visit `work_budget` fine cells in all (the logo takes
// about 1.1e9, two seconds); a drawing that needs more is refused.
inline constexpr long long logo_work_budget = 2'000'000'000;
std::vector<std::uint8_t> build_logo(const std::string& text, const std::string& path, double* brush_scale = nullptr,
                                     long long work_budget = logo_work_budget);

}  // namespace gloamwick::tools
