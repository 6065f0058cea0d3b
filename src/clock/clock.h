// The 50 Hz timer interrupt and the DemoClock counters it advances; installing the
// music-driving or the silent interrupt routine, and putting the system's back.
#pragma once
#include <cstdint>

#include "pc/machine_time.h"

namespace gloamwick {

struct Demo;

struct DemoClock {
    std::uint16_t ticks = 0;
    std::uint16_t anim_ticks = 0;
    std::uint16_t scene_ticks = 0;
};

struct ClockState {
    DemoClock counters;
    std::uint8_t tick_in_row = 1;
    pc::FarPointer saved_timer_vector;
};

void install_clock(Demo& demo);
void install_silent_clock(Demo& demo);
void clock_interrupt(Demo& demo);
void silent_clock_interrupt(Demo& demo);
void restore_clock(Demo& demo);

// Main-flow access to a counter the interrupt also changes: one indivisible 16-bit read
// or write, as the processor's single word access is.
std::uint16_t read_counter(Demo& demo, const std::uint16_t& counter);
void clear_counter(Demo& demo, std::uint16_t& counter);

}  // namespace gloamwick
