// The shared command line, source reading and asset writing of the screen-asset builders.
#include "builder_io.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "printable.h"
#include "staged_file.h"

namespace gloamwick::tools {

// Takes a builder from its command line to its written files. run_builder calls the builder's
// callback, which can load text with read_source_text, number it with split_source_lines and
// refuse it through fail. The SourceFault thrown there unwinds to run_builder before write_files
// is reached, so run_builder writes nothing for a refused source.
std::vector<SourceLine> split_source_lines(const std::string& text) {
    std::vector<SourceLine> lines;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, stop - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back({++number, std::move(line)});
        start = stop + 1;
    }
    return lines;
}

int last_line_number(const std::vector<SourceLine>& lines) { return lines.empty() ? 1 : lines.back().number; }

void fail(const std::string& path, int line, const std::string& message) {
    // The whole text goes through printable because messages can quote symbols straight from the
    // source.
    throw SourceFault{printable(path + ":" + std::to_string(line) + ": " + message)};
}

std::string read_source_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw SourceFault{printable(path) + ": cannot open the file for reading"};
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw SourceFault{printable(path) + ": cannot read the file"};
    return text;
}

int run_builder(const char* tool, int argc, char** argv, const std::function<AssetFiles(const BuilderPaths&)>& build) {
    BuilderPaths paths;
    for (int i = 1; i < argc; ++i) {
        // An option given last, without its value, falls through to the usage error; a repeated
        // option keeps its last value.
        if (std::strcmp(argv[i], "--source") == 0 && i + 1 < argc) {
            paths.source = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            paths.out = argv[++i];
        } else {
            std::fprintf(stderr, "%s: unknown option %s (usage: %s --source DIR --out DIR)\n", tool, argv[i], tool);
            return 2;
        }
    }
    if (paths.source.empty() || paths.out.empty()) {
        std::fprintf(stderr, "%s: both --source DIR and --out DIR are required\n", tool);
        return 2;
    }
    try {
        const AssetFiles files = build(paths);
        // write_files reports a failure as text, so an empty string means success.
        if (const std::string problem = write_files(files); !problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", tool, problem.c_str());
            return 1;
        }
    } catch (const SourceFault& fault) {
        std::fprintf(stderr, "%s: %s\n", tool, fault.message.c_str());
        return 1;
    }
    return 0;
}

}  // namespace gloamwick::tools
