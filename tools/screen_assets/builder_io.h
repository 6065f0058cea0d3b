// What the screen-asset builders share: the common command line (--source DIR --out DIR),
// reading a source file as numbered lines, and writing an asset file. Every failure is
// reported in one sentence naming the file and line, and ends the builder with status 1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gloamwick::tools {

struct BuilderPaths {
    std::string source;  // data/src
    std::string out;     // where the data/ files are written
};

// Parses --source DIR --out DIR; on a bad command line prints usage and exits with 2.
BuilderPaths parse_builder_arguments(const char* tool, int argc, char** argv);

struct SourceLine {
    int number = 0;  // from 1
    std::string text;
};

// The lines of a text file, without line ends (a trailing CR is dropped as well).
std::vector<SourceLine> read_source_lines(const char* tool, const std::string& path);

// Prints "TOOL: PATH:LINE: message" (or without LINE when it is 0) and exits with 1.
[[noreturn]] void fail(const char* tool, const std::string& path, int line, const std::string& message);

void write_asset(const char* tool, const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace gloamwick::tools
