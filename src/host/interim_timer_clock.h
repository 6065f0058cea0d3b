// INTERIM live time source for the player, until the sound work's audio-driven one lands
// (src/host/live_*): a thread that moves the machine's virtual time along with the host's
// monotonic clock, delivering each IRQ0 when its moment has come. Delete this file pair
// once the player uses that source.
#pragma once
#include <atomic>
#include <thread>

#include "pc/pc.h"

namespace gloamwick::host {

class InterimTimerClock {
public:
    explicit InterimTimerClock(pc::Pc& machine) : pc_(machine) {}
    ~InterimTimerClock() { stop(); }
    InterimTimerClock(const InterimTimerClock&) = delete;
    InterimTimerClock& operator=(const InterimTimerClock&) = delete;

    // Virtual time goes on from where it stands now.
    void start();
    void stop();

private:
    void run();

    pc::Pc& pc_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

}  // namespace gloamwick::host
