// The screen as the demo's rooms share it: mode 13h's 320 x 200 bytes, the rows frames
// take part in, the logo's place, the off-screen buffers with the screen's layout, and the
// DAC loaded through its two ports.
#pragma once
#include <array>
#include <cstdint>

#include "hardware/hardware.h"
#include "pc/machine.h"

namespace gloamwick {

inline constexpr std::uint32_t screen_width = mode13h::width;
inline constexpr std::uint32_t screen_height = mode13h::height;
inline constexpr std::uint32_t screen_bytes = mode13h::screen_bytes;

// Offsets are 16-bit, as in the 64 KB segment a buffer fills: formed wide, wrapped here.
constexpr std::uint16_t screen_offset(int x, int y) { return static_cast<std::uint16_t>(screen_width * y + x); }

// Frames take part in rows 10 to 189 only; the rows above and below stay black.
inline constexpr std::uint32_t active_first_row = 10;
inline constexpr std::uint32_t active_end_row = 190;
inline constexpr std::uint32_t active_first = screen_width * active_first_row;  // 3200
inline constexpr std::uint32_t active_end = screen_width * active_end_row;      // 60800

// The title logo: 256 x 32 at column 32, row 10, straight in video memory.
inline constexpr std::uint32_t logo_left = 32;
inline constexpr std::uint32_t logo_top = 10;
inline constexpr std::uint32_t logo_width = 256;
inline constexpr std::uint32_t logo_height = 32;
// While the logo is up, frames are shown from row 52 down.
inline constexpr std::uint32_t below_logo_first = screen_width * 52;  // 16640

// The off-screen buffers: ColourBuffer and DepthBuffer with the screen's layout, and the
// flame's buffer of 128-byte rows with room for the spread's spill.
inline constexpr std::uint32_t buffer_bytes = vga::video_memory_bytes;  // a 64 KB region; 64,000 addressed
inline constexpr std::uint32_t flame_row_bytes = 128;
inline constexpr std::uint32_t flame_buffer_bytes = 66 * flame_row_bytes;  // 64 rows and the spill

struct FrameBuffers {
    alignas(64) std::array<std::uint8_t, buffer_bytes> colour_buffer{};  // ColourBuffer
    alignas(64) std::array<std::uint8_t, buffer_bytes> depth_buffer{};   // DepthBuffer
    alignas(64) std::array<std::uint8_t, flame_buffer_bytes> flame_buffer{};  // FlameBuffer
    // False for a run whose picture nobody looks at (a capture of the sound alone): the 3D
    // objects are not drawn and the buffers are neither cleared, faded nor presented.
    // Nothing the program does at the ports or in time depends on them, so its port
    // accesses, its clock and the card's sound stay the same (the tests compare a whole
    // run's).
    bool picture_wanted = true;
    // What the program has asked of the buffers so far, done or not (a run without the
    // picture counts the same): presentations, clears and fades. A host tells from them
    // which frames hand their picture on to the frames after them.
    std::uint32_t presented = 0;
    std::uint32_t cleared = 0;
    std::uint32_t faded = 0;
    friend bool operator==(const FrameBuffers&, const FrameBuffers&) = default;
};

// The overlay colours 64-127: text, the flame.
inline constexpr std::uint8_t overlay_colours = 64;
inline constexpr int overlay_entries = 64;

// Loads `count` DAC entries from `first` on, three bytes each from `colours`, entry by
// entry: the index to the write index port, then red, green and blue (6 bits each) to the
// data port.
void load_dac_range(Machine& machine, std::uint8_t first, int count, const std::uint8_t* colours);

}  // namespace gloamwick
