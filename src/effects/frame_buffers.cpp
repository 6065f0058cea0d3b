// Presentation copies the active area of ColourBuffer to video memory; clearing and
// fading prepare the buffers for the next frame.
#include <cstring>

#include "effects/effects.h"

namespace gloamwick {
namespace {
constexpr std::uint32_t active_first = 3200;   // row 10
constexpr std::uint32_t active_end = 60800;    // past row 189
constexpr std::uint32_t below_logo_first = 16640;  // row 52
}  // namespace

void present_frame(pc::Pc& pc, const FrameBuffers& buffers) {
    std::memcpy(pc.video_memory() + active_first, buffers.colour_buffer.data() + active_first,
                active_end - active_first);
}

void present_below_logo(pc::Pc& pc, const FrameBuffers& buffers) {
    std::memcpy(pc.video_memory() + below_logo_first, buffers.colour_buffer.data() + below_logo_first,
                active_end - below_logo_first);
}

void clear_buffers(FrameBuffers& buffers) {
    std::memset(buffers.depth_buffer.data() + active_first, 0, active_end - active_first);
    std::memset(buffers.colour_buffer.data() + active_first, 0, active_end - active_first);
}

}  // namespace gloamwick
