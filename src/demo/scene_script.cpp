// The scene script runs one frame per call: the current scene's entry steps once, then
// its end test; a test that finds `ticks` above the threshold moves on to the next scene
// at once (its entry steps and first end test follow in the same call), so a scene
// change neither loses nor doubles a frame. After ESC every remaining scene fails its
// first test, and only the entry steps run until the script has ended.
#include "demo/scene_script.h"

#include "demo/scenes.h"

namespace gloamwick {

const Scene& scene(int number) {
    if (number <= 18) return opening_scenes[number - 1];
    if (number <= 39) return object_scenes[number - 19];
    return finale_scenes[number - 40];
}

std::uint16_t script_last_tick() { return scene(scene_count).ends_after; }

bool scene_script_frame(Demo& demo, std::uint16_t& ticks) {
    ScriptState& script = demo.script;
    while (script.scene <= scene_count) {
        const Scene& current = scene(script.scene);
        if (!script.entered) {
            if (current.entry) current.entry(demo);
            script.entered = true;
            if (script.probe) script.probe->scene_entered(demo, script.scene);
        }
        const std::uint16_t t = read_counter(demo.machine, demo.clock.counters.ticks);
        if (t > current.ends_after) {
            ++script.scene;
            script.entered = false;
            continue;
        }
        current.frame(demo, t);
        ticks = t;
        return true;
    }
    return false;
}

}  // namespace gloamwick
