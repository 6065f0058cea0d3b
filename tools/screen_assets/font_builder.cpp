// Builds data/font.bin from data/src/font/font.txt (see font.cpp).
#include "builder_main.h"
#include "screen_assets.h"

// Gives run_builder a callback that returns one output path paired with the font's bytes.
int main(int argc, char** argv) {
    using namespace gloamwick::tools;
    return run_builder("font_builder", argc, argv, {}, [](const BuilderCommand& command) {
        // Used twice: to read the text and to name the file in build_font's messages.
        const std::string path = command.source + "/font/font.txt";
        return OutputFiles{{command.out + "/font.bin", build_font(read_source_file(path), path)}};
    });
}
