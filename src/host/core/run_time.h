// The demo's time as a person reads it: the whole run's length, a frame's moment, and
// m:ss, for the player's control bar and its --at. The demo's time is that of its 50 Hz
// timer, as moment.h counts it: at `tick` speed (and `max`, whose deterministic pacing is
// one frame a tick) frame k shows at k / 50 s, at N frames per second at k / N s.
#pragma once
#include <cstdint>
#include <string>

#include "host/core/machine_speed.h"
#include "host/core/moment.h"

namespace gloamwick::host {

// The whole run: script_last_tick() + 1 ticks of 20 ms, 274,580 ms (4:34).
std::uint64_t run_milliseconds();
// Frames a second of the demo's time at `speed`: 50 at `tick` and `max`, N at N.
std::uint64_t frames_per_demo_second(const MachineSpeed& speed);
// When frame `frame` of the deterministic run shows, in milliseconds from frame 0.
std::uint64_t frame_milliseconds(std::uint64_t frame, const MachineSpeed& speed);
// The moment as milliseconds of the demo's time (a frame's as frame_milliseconds).
std::uint64_t moment_milliseconds(const Moment& moment, const MachineSpeed& speed);
// "m:ss", the seconds rounded down: 83,999 ms is "1:23".
std::string minutes_and_seconds(std::uint64_t milliseconds);

}  // namespace gloamwick::host
