// Builds data/palettes.bin from data/src/palettes/palettes.txt (see palettes.cpp).
#include "screen_assets.h"

// Hands run_builder one output, the palette bytes built from the source text; path is passed along
// to be named in messages.
int main(int argc, char** argv) {
    using namespace gloamwick::tools;
    return run_builder("palette_builder", argc, argv, [](const BuilderPaths& paths) {
        const std::string path = paths.source + "/palettes/palettes.txt";
        return AssetFiles{{paths.out + "/palettes.bin", build_palettes(read_source_text(path), path)}};
    });
}
