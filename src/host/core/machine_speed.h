// How many frames the emulated machine draws: one per timer tick, a fixed number per
// second, or (live only) as many as the host manages.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "pc/machine_time.h"

namespace gloamwick::host {

struct MachineSpeed {
    enum class Kind { tick, frames_per_second, max };
    Kind kind = Kind::tick;
    std::uint32_t frames_per_second = 0;  // for Kind::frames_per_second, 1 to 10,000

    // "tick", "max" or a whole number of frames per second; nothing for anything else.
    static std::optional<MachineSpeed> parse(const std::string& text);
    std::string describe() const;
};

// The time of frame k at a fixed rate of n frames per second: round(k x 1,193,182 / n),
// halves rounded up.
pc::PitClock frame_time(std::uint64_t frame, std::uint32_t frames_per_second);

}  // namespace gloamwick::host
