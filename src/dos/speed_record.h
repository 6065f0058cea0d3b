// The speed build's record: the frames run back to back as in the release build, and for
// each scene it counts the frames drawn and the timer ticks in which at least one frame
// began, and keeps its longest frame (from the end of the frame before to its own end, the
// timer routine's work in between included) in timer clocks, read from the timer itself.
// Written to SPEED.TXT after shutdown, one `SCENE TICKS FRAMES TICKS_WITH_A_FRAME
// LONGEST_FRAME` line per scene, for tests/dos/run-tests speed. The first frame after
// start-up has no frame before it and is not timed.
#pragma once
#include <cstdint>

#include "dos/machine.h"

namespace gloamwick::dos {

// At a frame's boundary: the frame drawn by `scene` (1 to 43) whose end test read `ticks`.
void count_frame(const Machine& machine, int scene, std::uint16_t ticks);
// SPEED.TXT and the summary line on standard output.
void write_speed_record(Machine& machine);

}  // namespace gloamwick::dos
