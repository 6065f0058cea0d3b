// The timer interrupt routines run 50 times a second beside the main flow. The music
// routine plays a row every `speed` ticks before the counters advance; both look at the
// keyboard port for ESC.
#include "clock/clock.h"

#include "hardware/hardware.h"
#include "music/music_state.h"
#include "music/pattern_player.h"

namespace gloamwick {
namespace {

constexpr std::uint16_t escape_ticks = 0xFF00;

// Channel 0 as a square wave, its divisor low byte then high byte.
void program_timer(Machine& machine, std::uint16_t divisor) {
    out8(machine, pit::control_port, pit::channel0_square_wave);
    out8(machine, pit::channel0_port, static_cast<std::uint8_t>(divisor));
    out8(machine, pit::channel0_port, static_cast<std::uint8_t>(divisor >> 8));
}

void install(Machine& machine, ClockState& clock, InterruptRoutine routine) {
    clock.machine = &machine;
    clock.saved_timer_vector = get_vector(machine, pic::timer_vector);
    cli(machine);
    set_vector(machine, pic::timer_vector, routine, &clock);
    program_timer(machine, fifty_hz_divisor);
    sti(machine);
}

// The counters advance, ESC is looked for, and the interrupt controller is told the
// interrupt is done: the common tail of both routines.
void count_tick(ClockState& clock) {
    Machine& machine = *clock.machine;
    DemoClock& counters = clock.counters;
    ++counters.ticks;
    ++counters.anim_ticks;
    ++counters.scene_ticks;
    if (in8(machine, keyboard::data_port) == keyboard::scan_escape) counters.ticks = escape_ticks;
    out8(machine, pic::command_port, pic::end_of_interrupt);
}

}  // namespace

void install_clock(Machine& machine, ClockState& clock, MusicState& music) {
    clock.music = &music;
    install(machine, clock, clock_interrupt);
}

void install_silent_clock(Machine& machine, ClockState& clock) {
    clock.music = nullptr;
    install(machine, clock, silent_clock_interrupt);
}

void clock_interrupt(void* context) {
    ClockState& clock = *static_cast<ClockState*>(context);
    if (clock.tick_in_row > clock.music->speed) {
        advance_row(*clock.machine, *clock.music);
        clock.tick_in_row = 1;
    }
    ++clock.tick_in_row;
    count_tick(clock);
}

void silent_clock_interrupt(void* context) { count_tick(*static_cast<ClockState*>(context)); }

void restore_clock(Machine& machine, ClockState& clock) {
    cli(machine);
    restore_vector(machine, pic::timer_vector, clock.saved_timer_vector);
    program_timer(machine, 0);
    sti(machine);
}

}  // namespace gloamwick
