// The test build's record of the frames: pacing to one frame per timer tick, each frame's
// `ticks` and hash, written to FRAMES.TXT after shutdown (`FRAME TICKS HASH` lines).
#pragma once
#include <cstdint>

#include "dos/machine.h"

namespace gloamwick::dos {

// The first frame starts now (after start-up).
void begin_frames(Machine& machine);
// At a frame's boundary: hash the screen, keep the line, wait for the next IRQ0.
void record_frame(Machine& machine, std::uint16_t ticks);
// FRAMES.TXT and the summary line on standard output.
void write_frame_record(Machine& machine);

// FNV-1a (64 bits) of the 64,000 bytes of video memory and the 768 bytes of the DAC.
std::uint64_t screen_hash(Machine& machine);

}  // namespace gloamwick::dos
