// The one DAC loader: every palette change of the demo goes through it.
#include "screen/screen.h"

namespace gloamwick {

void load_dac_range(Machine& machine, std::uint8_t first, int count, const std::uint8_t* colours) {
    for (int i = 0; i < count; ++i) {
        out8(machine, vga::dac_write_index_port, static_cast<std::uint8_t>(first + i));
        for (int c = 0; c < 3; ++c) out8(machine, vga::dac_data_port, colours[3 * i + c]);
    }
}

}  // namespace gloamwick
