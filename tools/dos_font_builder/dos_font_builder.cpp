// Builds data/dos_font.bin, the 8x8 font of the DOS text output, from the glyphs drawn
// in data/src/dos_font/*.txt (read in the order of their names).
// Usage: dos_font_builder --source DIR --out DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "font_source.h"
#include "staged_file.h"

namespace fs = std::filesystem;
using gloamwick::tools::DosFont;

namespace {

// Returns the exit status so that main() can report and leave in one statement: 2 for a bad
// command line, 1 for the rest.
int fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "dos_font_builder: %s\n", message.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string source_dir, out_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option in last place has no value to take and falls through to the final branch. If
        // an option is repeated, the last value counts.
        if (arg == "--source" && i + 1 < argc) source_dir = argv[++i];
        else if (arg == "--out" && i + 1 < argc) out_dir = argv[++i];
        else return fail("unknown option " + arg + " (usage: --source DIR --out DIR)", 2);
    }
    if (source_dir.empty() || out_dir.empty()) return fail("both --source DIR and --out DIR are required", 2);

    const fs::path glyph_dir = fs::path(source_dir) / "dos_font";
    std::error_code error;
    std::vector<fs::path> files;
    // With an error code the iterator does not throw: a failed open or step ends the loop, and the
    // check after it catches both.
    for (fs::directory_iterator it(glyph_dir, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".txt") files.push_back(it->path());
    if (error) return fail("cannot read the folder " + glyph_dir.string() + ": " + error.message());
    if (files.empty()) return fail("no glyph files (*.txt) in " + glyph_dir.string());
    // A folder is listed in no fixed order. Sorting makes the same sources give the same first
    // error, and decides which of two drawings counts as the second.
    std::sort(files.begin(), files.end());

    // Shared by all the files, so a glyph drawn in two of them is noticed.
    DosFont font;
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // A file that can't be opened has failbit set without eofbit and is caught here.
        if (!in && !in.eof()) return fail("cannot read " + path.string());
        const std::string problem = gloamwick::tools::read_font_source(text, path.string(), font);
        if (!problem.empty()) return fail(problem);
    }
    // Waits for the last file, because the printable glyphs may be spread over several.
    if (const std::string problem = gloamwick::tools::check_printable_drawn(font); !problem.empty())
        return fail(glyph_dir.string() + ": " + problem);

    const fs::path out_path = fs::path(out_dir) / "dos_font.bin";
    // Reached only when all sources have passed, so a faulty drawing leaves the previous font in
    // place.
    const std::string problem =
        gloamwick::tools::write_files({{out_path.string(), {font.bytes.begin(), font.bytes.end()}}});
    if (!problem.empty()) return fail(problem);
    return 0;
}
