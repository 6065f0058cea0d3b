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
// of a word at once, for the 386, which has no lanes (the i386 assembly below). Each byte
// is first given its top bit, so that subtracting the decay never borrows from the next
// byte: u = 128 + (v & 127) - decay. A byte whose top bit was set ends as v - decay; one
// whose top bit was clear ends as u - 128 where u kept its top bit (v at least decay),
// else 0.
constexpr std::uint32_t top_bits = 0x80808080u;

constexpr std::uint32_t decay_word(std::uint32_t word, std::uint32_t decays) {
    const std::uint32_t top = word & top_bits;
    const std::uint32_t u = (word | top_bits) - decays;
    const std::uint32_t kept = (u & top_bits) | top;  // bit 7 of each byte that stays above 0
    return (u ^ top ^ top_bits) & ((kept - (kept >> 7)) | kept);
}
static_assert(decay_word(0x00010203u, 0x03030303u) == 0 && decay_word(0x04FF4280u, 0x03030303u) == 0x01FC3F7Du);

// Both buffers in one pass. Where the processor has 128-bit lanes (x86-64, the page's
// WebAssembly) the compiler makes the plain byte loop sixteen bytes at a time, with no
// jumps: a jump over words of 0, which a trail's edges make as good as random, cost more
// than the fade itself in the heaviest frames. `count` is a multiple of 16.
void decay_buffers(std::uint8_t* colour, std::uint8_t* depth, std::uint32_t count) {
#if defined(__i386__) && defined(__GNUC__)
    constexpr std::uint32_t colour_decays = colour_decay * 0x01010101u;
    constexpr std::uint32_t depth_decays = depth_decay * 0x01010101u;
    // A word of each buffer at a time by decay_word's rule, in i386 assembly, where the
    // compiler spends half again as many instructions on a word. A word whose bytes are
    // all at least the decay (most of a trail's depths) is the word less the decays, with
    // no borrow between its bytes: a byte below the decay would leave the top bit set in
    // (word - decays) & ~word (the lowest such byte at least, as no borrow reaches it),
    // which is then tested. Any other word takes the rule: u = (word | 80808080h) - decays,
    // kept = (word | u) & 80808080h, the value u ^ (~word & 80808080h), and each kept
    // byte's mask of ones as kept x 2 - kept >> 7.
    // A word of 0 stays 0 untouched (most of a trail's colours are 0 before its depths),
    // and four words of each buffer are tested at once, so that the zero area, most of
    // the buffers, costs three instructions a word, the loop's included.
    static_assert(colour_decays == 0x03030303u && depth_decays == 0x02020202u);
    const std::ptrdiff_t to_depth = depth - colour;
    std::uint8_t* const end = colour + count;
    asm volatile(
        ".intel_syntax noprefix\n"
        ".macro decay_word word, decays\n"  // the four bytes of the word at WORD, in eax, less DECAYS
        "lea edx, [eax-\\decays]\n"
        "mov ecx, eax\n"
        "not ecx\n"
        "and ecx, edx\n"
        "test ecx, 0x80808080\n"
        "jz 4f\n"
        "mov edx, eax\n"
        "or edx, 0x80808080\n"
        "sub edx, \\decays\n"
        "mov ecx, eax\n"
        "and ecx, 0x80808080\n"
        "xor ecx, 0x80808080\n"
        "or eax, edx\n"
        "and eax, 0x80808080\n"
        "xor edx, ecx\n"
        "lea ecx, [eax+eax]\n"
        "shr eax, 7\n"
        "sub ecx, eax\n"
        "and edx, ecx\n"
        "4:\n"
        "mov \\word, edx\n"
        ".endm\n"
        ".macro decay_pair at\n"  // the words at AT in both buffers, each unless it is 0
        "mov eax, [esi+\\at]\n"
        "test eax, eax\n"
        "jz 2f\n"
        "decay_word [esi+\\at], 0x03030303\n"  // colour
        "2:\n"
        "mov eax, [esi+edi+\\at]\n"
        "test eax, eax\n"
        "jz 8f\n"
        "decay_word [esi+edi+\\at], 0x02020202\n"  // depth
        "8:\n"
        ".endm\n"
        "1:\n"
        "mov eax, [esi]\n"
        "or eax, [esi+4]\n"
        "or eax, [esi+8]\n"
        "or eax, [esi+12]\n"
        "or eax, [esi+edi]\n"
        "or eax, [esi+edi+4]\n"
        "or eax, [esi+edi+8]\n"
        "or eax, [esi+edi+12]\n"
        "jz 9f\n"
        "decay_pair 0\n"
        "decay_pair 4\n"
        "decay_pair 8\n"
        "decay_pair 12\n"
        "9:\n"
        "add esi, 16\n"
        ".att_syntax prefix\n"  // the operand is written the compiler's way
        "cmpl %[end], %%esi\n"
        ".intel_syntax noprefix\n"
        "jb 1b\n"
        ".purgem decay_word\n"
        ".purgem decay_pair\n"
        ".att_syntax prefix\n"
        : "+S"(colour)
        : "D"(to_depth), [end] "m"(end)
        : "eax", "ecx", "edx", "memory", "cc");
#else
    for (std::uint32_t i = 0; i < count; ++i) {
        colour[i] = static_cast<std::uint8_t>(colour[i] > colour_decay ? colour[i] - colour_decay : 0);
        depth[i] = static_cast<std::uint8_t>(depth[i] > depth_decay ? depth[i] - depth_decay : 0);
    }
#endif
}
}  // namespace

void present_frame(Machine& machine, FrameBuffers& buffers) {
    ++buffers.presented;
    if (!buffers.picture_wanted) return;
    copy_double_words(video_memory(machine) + active_first, buffers.colour_buffer.data() + active_first,
                      (active_end - active_first) / 4);
}

void present_below_logo(Machine& machine, FrameBuffers& buffers) {
    ++buffers.presented;
    if (!buffers.picture_wanted) return;
    copy_double_words(video_memory(machine) + below_logo_first, buffers.colour_buffer.data() + below_logo_first,
                      (active_end - below_logo_first) / 4);
}

void clear_buffers(FrameBuffers& buffers) {
    ++buffers.cleared;
    if (!buffers.picture_wanted) return;
    clear_double_words(buffers.depth_buffer.data() + active_first, (active_end - active_first) / 4);
    clear_double_words(buffers.colour_buffer.data() + active_first, (active_end - active_first) / 4);
}

void fade_buffers(FrameBuffers& buffers) {
    static_assert((active_end - active_first) % 16 == 0);
    ++buffers.faded;
    if (!buffers.picture_wanted) return;
    decay_buffers(buffers.colour_buffer.data() + active_first, buffers.depth_buffer.data() + active_first,
                  active_end - active_first);
}

}  // namespace gloamwick
