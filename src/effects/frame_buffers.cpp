// Presentation copies the active area of ColourBuffer to video memory; clearing and
// fading prepare the buffers for the next frame. Only rows 10-189 take part.
#include <cstring>

#include "effects/effects.h"

namespace gloamwick {
namespace {
constexpr std::uint8_t colour_decay = 3;
constexpr std::uint8_t depth_decay = 2;

// Copies and clears are one block move or store each over the contiguous area, 14,400
// double words for the active area and 11,040 below the logo (the real PC's memcpy and
// memset move double words).
void copy_double_words(std::uint8_t* to, const std::uint8_t* from, std::uint32_t count) {
    std::memcpy(to, from, 4 * count);
}

void clear_double_words(std::uint8_t* to, std::uint32_t count) { std::memset(to, 0, 4 * count); }

// v becomes v - decay, or 0 if v is not above decay (decay below 128), in the four bytes
// of a word at once. Each byte is first given its top bit, so that subtracting the decay
// never borrows from the next byte: u = 128 + (v & 127) - decay. A byte whose top bit
// was set ends as v - decay; one whose top bit was clear ends as u - 128 where u kept its
// top bit (v at least decay), else 0.
constexpr std::uint32_t top_bits = 0x80808080u;

constexpr std::uint32_t decay_word(std::uint32_t word, std::uint32_t decays) {
    const std::uint32_t top = word & top_bits;
    const std::uint32_t u = (word | top_bits) - decays;
    const std::uint32_t kept = (u & top_bits) | top;  // bit 7 of each byte that stays above 0
    return (u ^ top ^ top_bits) & ((kept - (kept >> 7)) | kept);
}
static_assert(decay_word(0x00010203u, 0x03030303u) == 0 && decay_word(0x04FF4280u, 0x03030303u) == 0x01FC3F7Du);

// A word of four zeros stays as it is and is not stored (most of the area in the scenes
// that fade). Words are read and written through the builtin memcpy, which the compiler
// turns into one load or store even where library calls are not builtins.
void decay_bytes(std::uint8_t* bytes, std::uint32_t count, std::uint8_t decay) {
    const std::uint32_t decays = decay * 0x01010101u;
    for (std::uint32_t i = 0; i < count; i += 4) {
        std::uint32_t word;
        __builtin_memcpy(&word, bytes + i, 4);
        if (word == 0) continue;
        word = decay_word(word, decays);
        __builtin_memcpy(bytes + i, &word, 4);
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
