// The scene script: 43 scenes, each run frame by frame until `ticks` passes its threshold.
#pragma once
#include <cstdint>

namespace gloamwick {

struct Demo;

// Runs entry steps and end tests until one frame of a scene has been drawn, and returns
// true with the `ticks` value that frame's end test read; returns false once the last
// scene has ended.
bool scene_script_frame(Demo& demo, std::uint16_t& ticks);

// The value of `ticks` after which the last scene ends: the script's length.
std::uint16_t script_last_tick();

}  // namespace gloamwick
