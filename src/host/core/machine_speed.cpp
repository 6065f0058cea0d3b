/*
 * Reads and writes the speed setting as text and places fixed-rate frames on the PIT's clock.
 */
#include "host/core/machine_speed.h"

#include "hardware/hardware.h"

#include <charconv>

namespace gloamwick::host {

std::optional<MachineSpeed> MachineSpeed::parse(const std::string& text) {
    if (text == "tick") return MachineSpeed{Kind::tick, 0};
    if (text == "max") return MachineSpeed{Kind::max, 0};
    std::uint32_t n = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, n);
    // from_chars stops at the first non-digit, so "60x" parses as 60 but leaves `ptr` short of the
    // end.
    if (error != std::errc{} || ptr != end || text.empty() || n < 1 || n > 10'000) return std::nullopt;
    return MachineSpeed{Kind::frames_per_second, n};
}

std::string MachineSpeed::describe() const {
    switch (kind) {
    case Kind::tick: return "tick";
    case Kind::max: return "max";
    case Kind::frames_per_second: return std::to_string(frames_per_second) + " fps";
    }
    return {};
}

pc::PitClock frame_time(std::uint64_t frame, std::uint32_t frames_per_second) {
    const std::uint64_t n = frames_per_second;
    // Adding half the divisor rounds: frame 1 at 4 a second is 298,295.5, giving 2,386,368 / 8 =
    // 298,296. The rate must not be 0.
    return (2 * frame * pit::input_hz + n) / (2 * n);
}

}  // namespace gloamwick::host
