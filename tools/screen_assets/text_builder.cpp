// Builds data/credit_lines.bin and data/closing_lines.bin from data/src/text/ (see
// text_lines.cpp); both are written, or neither.
#include "screen_assets.h"

// Builds both text lists from their own sources, each under its own rules, and returns them to
// run_builder as one set. The list is complete only once both builds succeed, so a refused source
// yields neither.
int main(int argc, char** argv) {
    using namespace gloamwick::tools;
    return run_builder("text_builder", argc, argv, [](const BuilderPaths& paths) {
        const std::string credit = paths.source + "/text/credit_lines.txt";
        const std::string closing = paths.source + "/text/closing_lines.txt";
        return AssetFiles{
            {paths.out + "/credit_lines.bin", build_text_list(read_source_text(credit), credit, credit_line_rules)},
            {paths.out + "/closing_lines.bin", build_text_list(read_source_text(closing), closing, closing_line_rules)}};
    });
}
