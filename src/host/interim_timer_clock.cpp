/*
 * Runs a thread that wakes about every millisecond and advances the machine to match the host's
 * elapsed time.
 */
#include "host/interim_timer_clock.h"

#include <chrono>

namespace gloamwick::host {

void InterimTimerClock::start() {
    // Assigning over a thread that is still joinable would terminate the program.
    stop();
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void InterimTimerClock::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void InterimTimerClock::run() {
    using clock = std::chrono::steady_clock;
    const clock::time_point origin = clock::now();
    const pc::PitClock virtual_origin = pc_.now();
    while (!stopping_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - origin).count();
        // Measured from the fixed origin, so late wake-ups do not add up; 10,000 microseconds make
        // pit_input_hz / 100 ticks.
        const pc::PitClock target = virtual_origin + static_cast<pc::PitClock>(elapsed) * pc::pit_input_hz / 1'000'000;
        // One step with respect to the main flow, as an interrupt is.
        pc_.atomically([&] { pc_.run_until(target); });
    }
}

}  // namespace gloamwick::host
