// Presentation copies the active area of ColourBuffer to video memory; clearing and
// fading prepare the buffers for the next frame. Only rows 10-189 take part.
#include <cstring>

#include "effects/effects.h"

namespace gloamwick {
namespace {
constexpr std::uint8_t colour_decay = 3;
constexpr std::uint8_t depth_decay = 2;

// Copies and clears move double words over the contiguous area: 14,400 for the active
// area, 11,040 below the logo. Each move goes through memcpy, the defined way to read
// a byte buffer as 32-bit words.
void copy_double_words(std::uint8_t* to, const std::uint8_t* from, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t word;
        std::memcpy(&word, from + 4 * i, 4);
        std::memcpy(to + 4 * i, &word, 4);
    }
}

void clear_double_words(std::uint8_t* to, std::uint32_t count) {
    const std::uint32_t zero = 0;
    for (std::uint32_t i = 0; i < count; ++i) std::memcpy(to + 4 * i, &zero, 4);
}

// v becomes v - decay, or 0 if v is not above decay; unsigned, never below 0. A byte
// already 0 gets 0 again, which leaves it as it was.
void decay_bytes(std::uint8_t* bytes, std::uint32_t count, std::uint8_t decay) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t v = bytes[i];
        bytes[i] = static_cast<std::uint8_t>(v > decay ? v - decay : 0);
    }
}
}  // namespace

void present_frame(Machine& machine, const FrameBuffers& buffers) {
    if (!buffers.picture_wanted) return;
    copy_double_words(video_memory(machine) + active_first, buffers.colour_buffer.data() + active_first,
                      (active_end - active_first) / 4);
}

void present_below_logo(Machine& machine, const FrameBuffers& buffers) {
    if (!buffers.picture_wanted) return;
    copy_double_words(video_memory(machine) + below_logo_first, buffers.colour_buffer.data() + below_logo_first,
                      (active_end - below_logo_first) / 4);
}

void clear_buffers(FrameBuffers& buffers) {
    if (!buffers.picture_wanted) return;
    clear_double_words(buffers.depth_buffer.data() + active_first, (active_end - active_first) / 4);
    clear_double_words(buffers.colour_buffer.data() + active_first, (active_end - active_first) / 4);
}

void fade_buffers(FrameBuffers& buffers) {
    if (!buffers.picture_wanted) return;
    decay_bytes(buffers.colour_buffer.data() + active_first, active_end - active_first, colour_decay);
    decay_bytes(buffers.depth_buffer.data() + active_first, active_end - active_first, depth_decay);
}

}  // namespace gloamwick
