// Builds data/dos_font.bin, the 8x8 font of the DOS text output, from the glyphs drawn
// in data/src/dos_font/*.txt (read in the order of their names).
// Usage: dos_font_builder --source DIR --out DIR
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "builder_main.h"
#include "font_source.h"

namespace fs = std::filesystem;
using namespace gloamwick::tools;

int main(int argc, char** argv) {
    return run_builder("dos_font_builder", argc, argv, {}, [](const BuilderCommand& command) {
        const std::string glyph_dir = command.source + "/dos_font";
        std::error_code error;
        std::vector<std::string> files;
        // Every *.txt is a glyph file: one that is not a regular file is refused as it is read.
        for (fs::directory_iterator it(glyph_dir, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".txt") files.push_back(it->path().string());
        if (error) throw SourceFault{glyph_dir, 0, "cannot read the folder: " + error.message()};
        if (files.empty()) throw SourceFault{glyph_dir, 0, "no glyph files (*.txt) in the folder"};
        std::sort(files.begin(), files.end());

        DosFont font;
        std::string text;
        for (const std::string& path : files) {
            text = read_source_file(path);
            read_font_source(text, path, font);
        }
        check_printable_drawn(font, files.back(), last_line_number(text));
        return OutputFiles{{command.out + "/dos_font.bin", {font.bytes.begin(), font.bytes.end()}}};
    });
}
