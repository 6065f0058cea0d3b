// Builds data/font.bin from data/src/font/font.txt (see font.cpp).
#include "screen_assets.h"

// Passes run_builder a callback that reads the glyph source and encodes it; path goes along so
// faults name the file.
int main(int argc, char** argv) {
    using namespace gloamwick::tools;
    return run_builder("font_builder", argc, argv, [](const BuilderPaths& paths) {
        const std::string path = paths.source + "/font/font.txt";
        return AssetFiles{{paths.out + "/font.bin", build_font(read_source_text(path), path)}};
    });
}
