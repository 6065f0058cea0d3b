/*
 * Turns frame numbers and ticks into milliseconds, and milliseconds into text, in whole numbers
 * that round down; a moment given as a frame takes its rate from the machine speed.
 */
#include "host/core/run_time.h"

#include "host/core/session.h"

namespace gloamwick::host {
namespace {
constexpr std::uint64_t tick_milliseconds = 20;
}  // namespace

std::uint64_t run_milliseconds() { return (std::uint64_t{Session::script_last_tick()} + 1) * tick_milliseconds; }

std::uint64_t frames_per_demo_second(const MachineSpeed& speed) {
    return speed.kind == MachineSpeed::Kind::frames_per_second ? speed.frames_per_second : 1000 / tick_milliseconds;
}

std::uint64_t frame_milliseconds(std::uint64_t frame, const MachineSpeed& speed) {
    // Multiplying before dividing keeps the part of a second: frame 100 at 70 a second gives 1,428
    // ms. The rate must not be zero.
    return frame * 1000 / frames_per_demo_second(speed);
}

std::uint64_t moment_milliseconds(const Moment& moment, const MachineSpeed& speed) {
    return moment.unit == Moment::Unit::frame ? frame_milliseconds(moment.value, speed) : moment.value;
}

std::string minutes_and_seconds(std::uint64_t milliseconds) {
    const std::uint64_t seconds = milliseconds / 1000;
    const std::uint64_t s = seconds % 60;
    // Minutes do not roll over into hours: 3,605,000 ms gives 60:05.
    return std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

}  // namespace gloamwick::host
