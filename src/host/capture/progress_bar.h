// A one-line progress bar on stderr for long captures, drawn only when stderr is a
// terminal: frames done, a bar, the share of the demo's time done, frames per second of
// the host and the time left.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace gloamwick::host {

class ProgressBar {
public:
    // `expected_ticks`: how many timer ticks the run is expected to last.
    ProgressBar(bool enabled, std::uint64_t expected_ticks);
    // Redraws at most ten times a second.
    void update(std::uint64_t frames, std::uint64_t ticks);
    // Clears the line (a message that follows then starts on a clean line).
    void finish();

    // The line for a state of the run, without the leading carriage return.
    static std::string line(std::uint64_t frames, double fraction, double frames_per_second, double seconds_left);

private:
    bool enabled_;
    bool drawn_ = false;
    std::uint64_t expected_ticks_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace gloamwick::host
