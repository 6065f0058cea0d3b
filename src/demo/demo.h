// The demo's whole state, one object per run: what a DOS program keeps in its data
// segment, and the machine it runs on. The scene script reaches every room's state
// through it; each room is handed only its own state and the machine.
#pragma once
#include "clock/clock.h"
#include "demo/script_state.h"
#include "effects/effects_state.h"
#include "music/music_state.h"
#include "pc/machine.h"
#include "render3d/renderer.h"
#include "screen/screen.h"

namespace gloamwick {

// Every room's state: plain values a host may copy as a whole (its snapshots do).
struct DemoState {
    ClockState clock;
    MusicState music;
    Renderer renderer;
    FrameBuffers buffers;
    PaletteState palette;
    TextState text;
    FlameState flame;
    ScriptState script;
    // Member by member, down to every part's own (a host compares two runs' states): never
    // as bytes, whose padding two equal states need not share.
    friend bool operator==(const DemoState&, const DemoState&) = default;
};

// The state and the machine it runs on; one per run, never copied. The state starts as zero
// bytes, the padding between its fields included, whatever the memory held before.
struct Demo : DemoState {
    explicit Demo(Machine& on) : DemoState(), machine(on) {}
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    Machine& machine;
};

}  // namespace gloamwick
