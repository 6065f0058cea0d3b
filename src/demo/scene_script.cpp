// PLACEHOLDER scene script until the scenes land: one scene that draws nothing and ends
// after the script's last threshold, 13728 ticks.
#include "demo/scene_script.h"

#include "demo/demo.h"

namespace gloamwick {

bool scene_script_frame(Demo& demo, std::uint16_t& ticks) {
    if (demo.script.scene > scene_count) return false;
    ticks = read_counter(demo, demo.clock.counters.ticks);
    if (ticks > 13728) {
        demo.script.scene = scene_count + 1;
        return false;
    }
    return true;
}

}  // namespace gloamwick
