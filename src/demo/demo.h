// The demo's whole state, one object per run: what a DOS program keeps in its data
// segment. Every routine of the demo reaches its state and the machine through it.
#pragma once
#include "clock/clock.h"
#include "demo/script_state.h"
#include "effects/effects_state.h"
#include "effects/frame_buffers.h"
#include "music/music_state.h"
#include "pc/pc.h"
#include "render3d/renderer.h"

namespace gloamwick {

struct Demo {
    explicit Demo(pc::Pc& machine) : pc(machine) {}
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    pc::Pc& pc;
    ClockState clock;
    MusicState music;
    Renderer renderer;
    FrameBuffers buffers;
    PaletteState palette;
    TextState text;
    FlameState flame;
    ScriptState script;
};

}  // namespace gloamwick
