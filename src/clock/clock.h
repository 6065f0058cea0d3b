// The 50 Hz timer interrupt and the DemoClock counters it advances: installing the
// music-driving or the silent routine behind the timer vector, and putting the system's
// own routine back. The music-driving routine calls the music's one row step.
#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace gloamwick {

struct MusicState;

// The timer's divisor for the demo's ticks: 1,193,182 / 23,863 = 50.0013 Hz.
inline constexpr std::uint16_t fifty_hz_divisor = 0x5D37;

struct DemoClock {
    std::uint16_t ticks = 0;
    std::uint16_t anim_ticks = 0;
    std::uint16_t scene_ticks = 0;
    friend bool operator==(const DemoClock&, const DemoClock&) = default;
};

struct ClockState {
    DemoClock counters;
    std::uint8_t tick_in_row = 1;
    SavedVector saved_timer_vector;
    // What the installed routine works on: the machine, and for the music-driving routine
    // the music it plays (nullptr for the silent one).
    Machine* machine = nullptr;
    MusicState* music = nullptr;
    friend bool operator==(const ClockState&, const ClockState&) = default;
};

// Saves the timer vector, puts the routine behind it and sets the timer to 50 Hz.
void install_clock(Machine& machine, ClockState& clock, MusicState& music);
void install_silent_clock(Machine& machine, ClockState& clock);
// The saved vector back and the timer at the system's rate again.
void restore_clock(Machine& machine, ClockState& clock);

// The two interrupt routines; `context` is the ClockState they were installed with.
void clock_interrupt(void* context);
void silent_clock_interrupt(void* context);

// Main-flow access to a counter the interrupt also changes: one indivisible 16-bit read
// or write, as the processor's single word access is.
inline std::uint16_t read_counter(Machine& machine, const std::uint16_t& counter) {
    return read_shared_word(machine, counter);
}
inline void clear_counter(Machine& machine, std::uint16_t& counter) { write_shared_word(machine, counter, 0); }

}  // namespace gloamwick
