// What the screen-asset builders share: the common command line (--source DIR --out DIR),
// source text as numbered lines, faults as one sentence naming the file and line, and
// writing the asset files all or nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gloamwick::tools {

struct BuilderPaths {
    std::string source;  // data/src
    std::string out;     // where the data/ files are written
};

struct SourceLine {
    int number = 0;  // from 1
    std::string text;
};

// A refused source: "PATH:LINE: what is wrong", one sentence.
struct SourceFault {
    std::string message;
};

// The lines of a source text, without line ends (a trailing CR is dropped as well).
std::vector<SourceLine> split_source_lines(const std::string& text);

// The number of the file's last line (1 for an empty file): where a fault of the whole file,
// such as a missing entry, is reported.
int last_line_number(const std::vector<SourceLine>& lines);

// Throws SourceFault{"PATH:LINE: message"}, made printable.
[[noreturn]] void fail(const std::string& path, int line, const std::string& message);

// The whole file, or a SourceFault naming it.
std::string read_source_text(const std::string& path);

using AssetFiles = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// A builder's main: parses the command line (status 2 and the usage on a bad one), calls
// `build` with the paths, and writes the files it returns, all or none. A SourceFault or
// a failed write is printed as "TOOL: message" and ends with status 1.
int run_builder(const char* tool, int argc, char** argv, const std::function<AssetFiles(const BuilderPaths&)>& build);

}  // namespace gloamwick::tools
