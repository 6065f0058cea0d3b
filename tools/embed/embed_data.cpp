// Turns one binary data file into a C++ source that defines it as a byte array,
// so that the program carries its assets and reads no file at run time.
// Usage: embed_data INPUT OUTPUT SYMBOL EXPECTED_SIZE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: embed_data INPUT OUTPUT SYMBOL EXPECTED_SIZE\n");
        return 2;
    }
    const std::string input = argv[1], output = argv[2], symbol = argv[3];
    const unsigned long expected = std::strtoul(argv[4], nullptr, 10);

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "embed_data: cannot open %s\n", input.c_str());
        return 1;
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() != expected) {
        std::fprintf(stderr, "embed_data: %s holds %zu bytes, the program expects %lu\n",
                     input.c_str(), bytes.size(), expected);
        return 1;
    }

    std::string text = "// Generated from " + input + " by embed_data; do not edit.\n"
                       "#include \"data/embedded.h\"\n\n"
                       "namespace gloamwick::data {\n"
                       "alignas(16) const std::uint8_t " + symbol + "[" + std::to_string(expected) + "] = {";
    char cell[16];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, "%s%u,", i % 24 == 0 ? "\n    " : "", bytes[i]);
        text += cell;
    }
    text += "\n};\n}  // namespace gloamwick::data\n";

    std::ofstream out(output, std::ios::binary);
    out << text;
    if (!out) {
        std::fprintf(stderr, "embed_data: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
