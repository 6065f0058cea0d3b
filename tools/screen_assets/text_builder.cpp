// Builds data/credit_lines.bin and data/closing_lines.bin from data/src/text/ (see
// text_lines.cpp); both are written, or neither (see write_files).
#include "builder_main.h"
#include "screen_assets.h"

int main(int argc, char** argv) {
    using namespace gloamwick::tools;
    return run_builder("text_builder", argc, argv, {}, [](const BuilderCommand& command) {
        const std::string credit = command.source + "/text/credit_lines.txt";
        const std::string closing = command.source + "/text/closing_lines.txt";
        return OutputFiles{
            {command.out + "/credit_lines.bin", build_text_list(read_source_file(credit), credit, credit_line_rules)},
            {command.out + "/closing_lines.bin", build_text_list(read_source_file(closing), closing, closing_line_rules)}};
    });
}
