// Builds data/logo.bin from data/src/logo/logo.txt (see logo.cpp).
#include <cstdio>

#include "builder_main.h"
#include "screen_assets.h"

// Runs build_logo inside run_builder's callback and reports the brush scale and black pixel count.
int main(int argc, char** argv) {
    using namespace gloamwick::tools;
    return run_builder("logo_builder", argc, argv, {}, [](const BuilderCommand& command) {
        const std::string path = command.source + "/logo/logo.txt";
        double scale = 0;
        // A refused source throws here, so the report below is printed only for a finished logo.
        OutputFiles files{{command.out + "/logo.bin", build_logo(read_source_file(path), path, &scale)}};
        int black = 0;
        // Counted from the bytes returned, where 0 is black.
        for (const std::uint8_t value : files[0].second) black += value == 0;
        std::printf("logo_builder: brush scale %.4f, %d black pixels\n", scale, black);
        return files;
    });
}
