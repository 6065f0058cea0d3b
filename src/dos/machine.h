// The machine behind the door on a real MS-DOS PC (the door itself: pc/machine.h).
#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace gloamwick {

class Machine {
public:
    // The program's timer routine while it is installed, and its context.
    InterruptRoutine timer_routine = nullptr;
    void* timer_context = nullptr;
    // IRQ0s delivered to the program's routine so far.
    volatile std::uint32_t irq0_count = 0;
    // The test build's scripted ESC: from the escape_at-th IRQ0 on, port 60h reads ESC's
    // make code, from the (escape_at + 3)-th its break code (0: no scripted key).
    std::uint32_t escape_at = 0;
    // Run by dos_terminate before the program ends (the test build writes its record).
    void (*before_terminate)(Machine&) = nullptr;
};

}  // namespace gloamwick
