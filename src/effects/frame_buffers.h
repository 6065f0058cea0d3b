// The off-screen buffers: ColourBuffer and DepthBuffer with the screen's layout, and the
// flame's buffer of 128-byte rows with room for the spread's spill.
#pragma once
#include <array>
#include <cstdint>

namespace gloamwick {

inline constexpr std::uint32_t screen_width = 320;
inline constexpr std::uint32_t screen_height = 200;
inline constexpr std::uint32_t buffer_bytes = 65536;        // a 64 KB region; 64,000 addressed
inline constexpr std::uint32_t flame_buffer_bytes = 66 * 128;  // 64 rows and the spill

struct FrameBuffers {
    alignas(64) std::array<std::uint8_t, buffer_bytes> colour_buffer{};  // ColourBuffer
    alignas(64) std::array<std::uint8_t, buffer_bytes> depth_buffer{};   // DepthBuffer
    alignas(64) std::array<std::uint8_t, flame_buffer_bytes> flame_buffer{};  // FlameBuffer
};

}  // namespace gloamwick
