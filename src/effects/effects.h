// Screen effects: presentation and clearing of the frame buffers, the palette loaders,
// text, the flame and the logo blur.
#pragma once
#include <cstdint>

#include "effects/effects_state.h"
#include "effects/frame_buffers.h"
#include "pc/pc.h"

namespace gloamwick {

// Frame buffers and presentation.
void present_frame(pc::Pc& pc, const FrameBuffers& buffers);
void present_below_logo(pc::Pc& pc, const FrameBuffers& buffers);
void clear_buffers(FrameBuffers& buffers);
void fade_buffers(FrameBuffers& buffers);

// Palettes: palette n (1 to 6) of the embedded six, and the two shade-range loaders.
const std::uint8_t* palette(int n);
void set_palette_level(pc::Pc& pc, const PaletteState& state);
void blend_palettes(pc::Pc& pc, const PaletteState& state);

}  // namespace gloamwick
