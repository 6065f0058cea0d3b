// A moment of the run as the hosts take it from a person: the desktop's --at, the capture's
// --from and --to (the page's ?t= follows the same rules). One reading for all of them:
//
//   83        seconds of the demo's time
//   1:23      minutes and seconds; the seconds are two digits, 00 to 59
//   83.5      either form may end in a fraction of a second, 1 to 3 digits (1:23.04)
//   4150f     a frame of the run, counted from 0 (as --range and the frame hashes count)
//
// Nothing else: no sign, no spaces, no hours, at most 100,000,000 seconds or frames. The
// demo's time is that of its 50 Hz timer, so at `tick` speed second s is frame 50 x s, and
// at N frames per second it is frame N x s (as seeking by 10 s counts).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/core/machine_speed.h"

namespace gloamwick::host {

struct Moment {
    enum class Unit { milliseconds, frame };
    Unit unit = Unit::milliseconds;
    std::uint64_t value = 0;

    bool operator==(const Moment&) const = default;
};

// Reads `text` as a moment. A bad one gives nothing and `problem` one sentence that begins
// with `option` (such as "--at"), says what was wrong and shows the forms taken.
std::optional<Moment> parse_moment(const std::string& option, const std::string& text, std::string& problem);

// The frame of the deterministic run at `speed` that shows at `moment`: the last frame
// drawn at or before it, floor(milliseconds x rate / 1000) with the rate 50 at `tick` (and
// `max`, whose deterministic pacing is one frame a tick) and N at N frames per second.
std::uint64_t moment_frame(const Moment& moment, const MachineSpeed& speed);

}  // namespace gloamwick::host
