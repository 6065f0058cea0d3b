// Builds data/sine_table.bin, the SineTable: 256 signed bytes, one full period of sine
// with amplitude 127, entry k = 127 sin(2 pi k / 256) rounded to the nearest integer.
// Usage: sine_table_builder [--source DIR] --out DIR (the table has no source file).
#include <cmath>
#include <cstdio>
#include <string>

#include "builder_main.h"

int main(int argc, char** argv) {
    using namespace gloamwick::tools;
    return run_builder("sine_table_builder", argc, argv, {.needs_source = false}, [](const BuilderCommand& command) {
        std::vector<std::uint8_t> table(256);
        const double pi = std::acos(-1.0);
        for (int k = 0; k < 256; ++k) {
            const double value = 127.0 * std::sin(2.0 * pi * k / 256.0);
            // No entry lies near a half, so the rounding cannot depend on the last bit of sin().
            const double fraction = std::fabs(value - std::trunc(value));
            if (std::fabs(fraction - 0.5) < 1e-6) {
                char entry[96];
                std::snprintf(entry, sizeof entry, "entry %d (%.9f) is too close to a half to round safely", k, value);
                throw SourceFault{"", 0, entry};
            }
            table[k] = static_cast<std::uint8_t>(static_cast<signed char>(std::lround(value)));
        }
        return OutputFiles{{command.out + "/sine_table.bin", table}};
    });
}
