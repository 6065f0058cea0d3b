// The demo's program flow as hosts drive it: start-up once, then exactly one frame of the
// scene script per call until the script ends, then shutdown.
#pragma once
#include <cstdint>

#include "demo/demo.h"

namespace gloamwick {

struct FrameResult {
    bool script_ended = false;   // no frame was drawn: the last scene has ended
    std::uint16_t ticks = 0;     // the value of `ticks` the frame's end test read
};

void start_up(Demo& demo);
FrameResult run_frame(Demo& demo);
void shut_down(Demo& demo);

}  // namespace gloamwick
