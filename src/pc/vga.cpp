/*
 * Keeps the video memory and the colour DAC, and turns byte accesses on the DAC ports into reads
 * and writes of palette entries. Reading and writing each have their own index and component
 * counter, so one sequence does not disturb the other. A program sets an index first, then moves
 * three data bytes per entry. A 16-bit write to the write index port arrives as two byte writes,
 * so its high byte becomes the first colour component.
 */
#include "pc/vga.h"

namespace gloamwick::pc {
namespace {

// The documented values of the VGA BIOS default palette, 6-bit: sixteen EGA colours,
// sixteen greys, then nine blocks of 24 hues at three intensities and three saturations,
// then eight black entries.
std::array<std::uint8_t, vga::dac_bytes> build_default_palette() {
    static constexpr std::uint8_t ega[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
        {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
        {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
        {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
    static constexpr std::uint8_t greys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                               0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    // Three rows for each intensity, the brightest first. Within an intensity the lowest level
    // rises from row to row, which makes the hues paler.
    static constexpr std::uint8_t block_levels[9][5] = {
        {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
        {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
        {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
    // Level indices (red, green, blue) of hue 0-23 within a block: blue through magenta,
    // red, yellow, green and cyan back towards blue.
    static constexpr std::uint8_t hues[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};

    std::array<std::uint8_t, vga::dac_bytes> palette{};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) palette[3 * i + c] = ega[i][c];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) palette[3 * (16 + i) + c] = greys[i];
    for (int block = 0; block < 9; ++block)
        for (int hue = 0; hue < 24; ++hue)
            for (int c = 0; c < 3; ++c)
                palette[3 * (32 + 24 * block + hue) + c] = block_levels[block][hues[hue][c]];
    return palette;  // 248-255 stay black
}

}  // namespace

const std::array<std::uint8_t, vga::dac_bytes>& Vga::default_palette() {
    // Built once, on the first call. Callers copy it into their state, so DAC writes leave it
    // unchanged.
    static const std::array<std::uint8_t, vga::dac_bytes> palette = build_default_palette();
    return palette;
}

Vga::Vga() { state_.dac = default_palette(); }

void Vga::set_mode(std::uint8_t mode) {
    state_.mode = mode;
    state_.memory.fill(0);
    state_.dac = default_palette();
    state_.write_index = state_.read_index = 0;
    // Clearing the components as well keeps a half-finished triplet from shifting the colours that
    // follow the mode set.
    state_.write_component = state_.read_component = 0;
}

std::uint8_t Vga::read8(std::uint16_t port) {
    switch (port) {
    case vga::dac_write_index_port:
        return state_.write_index;
    case vga::dac_data_port: {
        // Three bytes per entry: index 5, component 2 is byte 17.
        const std::uint8_t value = state_.dac[3 * state_.read_index + state_.read_component];
        if (++state_.read_component == 3) {
            state_.read_component = 0;
            ++state_.read_index;  // wraps from 255 to 0
        }
        return value;
    }
    default:
        return 0xFF;
    }
}

void Vga::write8(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case vga::dac_read_index_port:
        state_.read_index = value;
        state_.read_component = 0;
        break;
    case vga::dac_write_index_port:
        state_.write_index = value;
        // The next data byte is red again, even if the previous triplet was cut short.
        state_.write_component = 0;
        break;
    case vga::dac_data_port:
        // Each component is stored at once, so an unfinished triplet leaves its entry partly
        // changed.
        state_.dac[3 * state_.write_index + state_.write_component] = value & vga::dac_component_mask;
        if (++state_.write_component == 3) {
            state_.write_component = 0;
            ++state_.write_index;  // wraps from 255 to 0
        }
        break;
    default:
        break;
    }
}

}  // namespace gloamwick::pc
