// Scenes 40 to 43, the finale: a flame grows in the window at the top centre, the
// closing lines are stamped into it one by one and burn away, the flame dies down, and
// last the bell of scene 39 recedes with trails. Scenes 40 to 42 draw no 3D frame and
// present nothing: the flame shows itself, and they pace it by scene_ticks, one step
// every second tick at most, whatever the frame rate.
#include "demo/scenes.h"
#include "effects/effects.h"
#include "render3d/render3d.h"

namespace gloamwick {
namespace {

constexpr std::uint16_t text_step_start = 11328;  // scene 40's threshold: p = t - 11328

// FlameTextPositions: FlameBuffer offsets of successive closing lines, used in turn.
constexpr std::uint16_t closing_line_positions[4] = {2580, 3228, 2839, 2970};

// The flame pace step, the last step of every frame of scenes 40 to 42. Ticks that pass
// while the step runs are not counted towards the next one, since scene_ticks is
// cleared after it.
void flame_pace_step(Demo& demo) {
    if (scene_ticks(demo) < 2) return;
    ++demo.flame.flame_count;
    flame_step(demo.machine, demo.buffers, demo.flame);
    if (demo.script.probe) demo.script.probe->flame_stepped(demo);
    reset_scene_ticks(demo);
}

// ---- 40: the flame grows from the empty buffer in palette 6's colours.
void scene_40_entry(Demo& demo) {
    // The overlay range takes palette 6 as stored, unscaled.
    load_dac_range(demo.machine, overlay_colours, overlay_entries, palette(6));
    reset_scene_ticks(demo);
    demo.text.text_line = 0;  // the first line of ClosingLines
}
void scene_40_frame(Demo& demo, std::uint16_t) { flame_pace_step(demo); }

// ---- 41: the closing lines, one per period of 32 ticks: stamped in every frame of the
// first 16 ticks at the period's position, then left to burn while text_line moves on.
// Period 0 starts at p = 1 and period 66, line 67's, holds only p = 2112, the last tick.
void scene_41_frame(Demo& demo, std::uint16_t t) {
    const std::uint16_t p = static_cast<std::uint16_t>(t - text_step_start);
    if ((p & 16) == 0) {
        const std::uint16_t target = closing_line_positions[(p >> 5) & 3];
        draw_flame_text(demo.text, demo.buffers, target);
        if (demo.script.probe) demo.script.probe->flame_text_stamped(demo, target);
    } else {
        demo.text.text_line = demo.text.next_text_line;
    }
    flame_pace_step(demo);
}

// ---- 42: the sources go out and the flame dies down.
void scene_42_entry(Demo& demo) { ++demo.flame.flame_sources_off; }
void scene_42_frame(Demo& demo, std::uint16_t) { flame_pace_step(demo); }

// ---- 43: the bell of scene 39, with the rest of its pose, recedes from 400 leaving a
// fading trail; the first fade starts from scene 39's last picture.
void scene_43_entry(Demo& demo) { reset_scene_ticks(demo); }
void scene_43_frame(Demo& demo, std::uint16_t) {
    demo.renderer.pose.z = offset16(400 + 8 * scene_ticks(demo));
    draw_mesh(demo);
    present_frame(demo.machine, demo.buffers);
    fade_buffers(demo.buffers);
}

}  // namespace

const std::array<Scene, 4> finale_scenes = {{
    //  scene  ends after  entry steps     each frame
    {40, 11328, scene_40_entry, scene_40_frame},
    {41, 13440, nullptr, scene_41_frame},
    {42, 13536, scene_42_entry, scene_42_frame},
    {43, 13728, scene_43_entry, scene_43_frame},
}};

}  // namespace gloamwick
