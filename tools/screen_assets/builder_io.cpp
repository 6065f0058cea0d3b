// The shared command line, source reading and asset writing of the screen-asset builders.
#include "builder_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace gloamwick::tools {

BuilderPaths parse_builder_arguments(const char* tool, int argc, char** argv) {
    BuilderPaths paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--source") == 0 && i + 1 < argc) {
            paths.source = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            paths.out = argv[++i];
        } else {
            std::fprintf(stderr, "%s: unknown option %s (usage: %s --source DIR --out DIR)\n", tool, argv[i], tool);
            std::exit(2);
        }
    }
    if (paths.source.empty() || paths.out.empty()) {
        std::fprintf(stderr, "%s: both --source DIR and --out DIR are required\n", tool);
        std::exit(2);
    }
    return paths;
}

void fail(const char* tool, const std::string& path, int line, const std::string& message) {
    if (line > 0)
        std::fprintf(stderr, "%s: %s:%d: %s\n", tool, path.c_str(), line, message.c_str());
    else
        std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), message.c_str());
    std::exit(1);
}

std::vector<SourceLine> read_source_lines(const char* tool, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) fail(tool, path, 0, "cannot open the file for reading");
    std::vector<SourceLine> lines;
    std::string text;
    int number = 0;
    while (std::getline(file, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        lines.push_back({number, text});
    }
    if (file.bad()) fail(tool, path, 0, "cannot read the file");
    return lines;
}

void write_asset(const char* tool, const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) fail(tool, path, 0, "cannot open the file for writing");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) fail(tool, path, 0, "cannot write the file");
}

}  // namespace gloamwick::tools
