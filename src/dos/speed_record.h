// The speed build's record: the frames run back to back as in the release build, and for
// each scene it counts the frames drawn and the timer ticks in which at least one frame
// began, written to SPEED.TXT after shutdown (one `SCENE TICKS FRAMES TICKS_WITH_A_FRAME`
// line per scene) for tests/dos/run-tests speed.
#pragma once
#include <cstdint>

#include "dos/machine.h"

namespace gloamwick::dos {

// At a frame's boundary: the frame drawn by `scene` (1 to 43) whose end test read `ticks`.
void count_frame(int scene, std::uint16_t ticks);
// SPEED.TXT and the summary line on standard output.
void write_speed_record(Machine& machine);

}  // namespace gloamwick::dos
