// Builds data/palettes.bin from data/src/palettes/palettes.txt (see palettes.cpp).
#include "builder_main.h"
#include "screen_assets.h"

// Gives run_builder a callback that returns one output, the 1152 bytes of six palettes.
int main(int argc, char** argv) {
    using namespace gloamwick::tools;
    return run_builder("palette_builder", argc, argv, {}, [](const BuilderCommand& command) {
        // build_palettes uses this path only in its messages.
        const std::string path = command.source + "/palettes/palettes.txt";
        return OutputFiles{{command.out + "/palettes.bin", build_palettes(read_source_file(path), path)}};
    });
}
