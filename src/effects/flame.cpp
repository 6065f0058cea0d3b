// The flame of the finale: FlameBuffer rows of 128 bytes, row 1 the source row, rows 2-63
// recomputed every step by averaging each row with the new value of the row beneath it,
// shifted sideways by a travelling wave, then shown upside down in the window at the top
// centre of the screen (rows 2-64, columns 96-223) in the overlay colours 64-127.
#include <cstring>

#include "data/embedded.h"
#include "effects/effects.h"

namespace gloamwick {
namespace {

constexpr std::uint32_t source_row = 1;
constexpr std::uint32_t spread_passes = 63;        // source rows 1 to 63
constexpr std::uint32_t window_left = 96;          // screen column of buffer column 0
constexpr std::uint32_t window_bottom_row = 64;    // screen row of buffer row 1

// The six sources of one step, placed by two sine swings of the step count.
void add_flame_sources(FrameBuffers& buffers, std::uint16_t count) {
    // Arithmetic shifts of the signed table entries: s1 lies in -16..15, s2 in -8..7.
    const int s1 = data::sine(8u * count) >> 3;
    const int s2 = data::sine(16u * count) >> 4;
    const int first = static_cast<int>(flame_row_bytes * source_row) + 40;  // offset 168
    const int second = first + 10;                                           // offset 178
    add_flame_source(buffers, static_cast<std::uint16_t>(first + s1));
    add_flame_source(buffers, static_cast<std::uint16_t>(second + s1));
    add_flame_source(buffers, static_cast<std::uint16_t>(second - s1));
    add_flame_source(buffers, static_cast<std::uint16_t>(first - s1));
    add_flame_source(buffers, static_cast<std::uint16_t>(first + s2));
    add_flame_source(buffers, static_cast<std::uint16_t>(first - s2));
}

// Heat rises: pass r averages source row r + 1 into the row above it, shifted by d
// columns. The passes work in place in ascending order, so each row meets the value the
// previous pass has just written beneath it, and the edge columns of neighbouring rows
// leak into each other where the shifted destination overlaps them. Pass 62 writes the
// spill after row 63.
void spread_flame(FrameBuffers& buffers, std::uint16_t count) {
    std::uint8_t* flame = buffers.flame_buffer.data();
    for (std::uint32_t r = 0; r < spread_passes; ++r) {
        const std::uint32_t source = flame_row_bytes * (r + 1);
        const int d = flame_shift_table[(count + r) & 15u];
        const std::uint32_t destination = static_cast<std::uint32_t>(
            static_cast<int>(flame_row_bytes * (r + 2)) - d);
        for (std::uint32_t j = 0; j < flame_row_bytes; j += 2) {
            const std::uint8_t source0 = flame[source + j];
            const std::uint8_t source1 = flame[source + j + 1];
            const std::uint8_t destination0 = flame[destination + j];
            const std::uint8_t destination1 = flame[destination + j + 1];
            // Each byte of the pair is summed modulo 256 and halved on its own.
            flame[destination + j] = static_cast<std::uint8_t>(source0 + destination0) >> 1;
            flame[destination + j + 1] = static_cast<std::uint8_t>(source1 + destination1) >> 1;
        }
    }
}

}  // namespace

void add_flame_source(FrameBuffers& buffers, std::uint16_t offset) {
    std::uint8_t* flame = buffers.flame_buffer.data();
    for (std::uint32_t i = 0; i < flame_source_profile.size(); ++i) {
        // Only the first byte of each pair takes part in the maximum; the second follows it.
        const std::uint32_t at = offset + 2u * i;
        const std::uint8_t heat = flame[at] > flame_source_profile[i] ? flame[at] : flame_source_profile[i];
        flame[at] = heat;
        flame[at + 1] = heat;
    }
}

void show_flame(Machine& machine, const FrameBuffers& buffers) {
    std::uint8_t* screen = video_memory(machine);
    const std::uint8_t* flame = buffers.flame_buffer.data();
    for (std::uint32_t k = source_row; k <= spread_passes; ++k) {
        const std::uint8_t* row = flame + flame_row_bytes * k;
        std::uint8_t* target = screen + screen_width * (window_bottom_row + 1 - k) + window_left;
        for (std::uint32_t j = 0; j < flame_row_bytes; ++j)
            target[j] = static_cast<std::uint8_t>(row[j] | overlay_colours);
    }
}

void flame_step(Machine& machine, FrameBuffers& buffers, const FlameState& state) {
    std::memset(buffers.flame_buffer.data() + flame_row_bytes * source_row, 0, flame_row_bytes);
    if (state.flame_sources_off == 0) add_flame_sources(buffers, state.flame_count);
    spread_flame(buffers, state.flame_count);
    show_flame(machine, buffers);
}

}  // namespace gloamwick
