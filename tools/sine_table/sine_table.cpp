// Builds data/sine_table.bin, the SineTable: 256 signed bytes, one full period of sine
// with amplitude 127, entry k = 127 sin(2 pi k / 256) rounded to the nearest integer.
// Usage: sine_table_builder --source DIR --out DIR (the table has no source file).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "staged_file.h"

int main(int argc, char** argv) {
    std::string out_dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--source") == 0 && i + 1 < argc) {
            ++i;  // accepted for the common builder interface; nothing is read
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out_dir = argv[++i];
        } else {
            std::fprintf(stderr, "sine_table_builder: unknown option %s (usage: --source DIR --out DIR)\n", argv[i]);
            return 2;
        }
    }
    if (out_dir.empty()) {
        std::fprintf(stderr, "sine_table_builder: --out DIR is required\n");
        return 2;
    }

    unsigned char table[256];
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 256; ++k) {
        const double value = 127.0 * std::sin(2.0 * pi * k / 256.0);
        // No entry lies near a half, so the rounding cannot depend on the last bit of sin().
        const double fraction = std::fabs(value - std::trunc(value));
        if (std::fabs(fraction - 0.5) < 1e-6) {
            std::fprintf(stderr, "sine_table_builder: entry %d (%.9f) is too close to a half to round safely\n", k, value);
            return 1;
        }
        table[k] = static_cast<unsigned char>(static_cast<signed char>(std::lround(value)));
    }

    const std::string path = out_dir + "/sine_table.bin";
    const std::string problem = gloamwick::tools::write_files({{path, {table, table + sizeof table}}});
    if (!problem.empty()) {
        std::fprintf(stderr, "sine_table_builder: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
