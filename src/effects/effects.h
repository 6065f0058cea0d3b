// Screen effects: presentation and clearing of the frame buffers, the palette loaders,
// text, the flame and the logo blur.
#pragma once
#include <array>
#include <cstdint>

#include "effects/effects_state.h"
#include "pc/machine.h"
#include "screen/screen.h"

namespace gloamwick {

// Frame buffers and presentation.
void present_frame(Machine& machine, FrameBuffers& buffers);
void present_below_logo(Machine& machine, FrameBuffers& buffers);
void clear_buffers(FrameBuffers& buffers);
void fade_buffers(FrameBuffers& buffers);

// Palettes: palette n (1 to 6) of the embedded six, and the two shade-range loaders.
const std::uint8_t* palette(int n);
void set_palette_level(Machine& machine, const PaletteState& state);
void blend_palettes(Machine& machine, const PaletteState& state);

// Text: the TextLine at text_line drawn with the 26-glyph font. draw_text reads
// CreditLines and stamps overlay colours 64 + v into ColourBuffer at a screen offset;
// draw_flame_text reads ClosingLines, sets next_text_line and stamps the raw ink values
// into FlameBuffer upside down, so that the flame shows the letters upright.
void draw_text(const TextState& text, FrameBuffers& buffers, std::uint16_t target);
void draw_flame_text(TextState& text, FrameBuffers& buffers, std::uint16_t target);

// The logo: one in-place smoothing pass over its area of video memory (rows 10-41,
// columns 32-287) that melts it into streaks running to the right.
void blur_logo(Machine& machine);

// The flame: one step renews the source row from flame_count and flame_sources_off,
// spreads the heat upwards and shows the window (rows 2-64, columns 96-223).
inline constexpr std::array<std::uint8_t, 16> flame_source_profile = {  // FlameSourceProfile
    6, 8, 10, 14, 16, 22, 26, 28, 26, 24, 22, 20, 16, 14, 10, 8};
inline constexpr std::array<std::int8_t, 16> flame_shift_table = {  // FlameShiftTable
    0, 0, 1, 1, 1, 1, 1, 0, 0, 0, -1, -1, -1, -1, -1, 0};
void flame_step(Machine& machine, FrameBuffers& buffers, const FlameState& state);
void add_flame_source(FrameBuffers& buffers, std::uint16_t offset);
void show_flame(Machine& machine, const FrameBuffers& buffers);

}  // namespace gloamwick
