// Virtual time of the emulated PC, counted in input clocks of the interval timer,
// and the far pointers through which the vector table names interrupt routines.
#pragma once
#include <atomic>
#include <cstdint>

#include "hardware/hardware.h"

namespace gloamwick::pc {

// All virtual time is counted in PIT input clocks, pit::input_hz of them a second.
using PitClock = std::uint64_t;

// The machine's present time. In live mode the time thread moves it while the main flow
// reads it (its port accesses carry it), so it is one atomic word.
using VirtualTime = std::atomic<PitClock>;

// A real-mode code address as the interrupt vector table stores it.
struct FarPointer {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;
    friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

}  // namespace gloamwick::pc
