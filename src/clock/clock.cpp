// The timer interrupt routines run 50 times a second beside the main flow. The music
// routine plays a row every `speed` ticks before the counters advance; both look at the
// keyboard port for ESC.
#include "clock/clock.h"

#include "demo/demo.h"
#include "music/gus.h"
#include "music/pattern_player.h"

namespace gloamwick {
namespace {

constexpr std::uint8_t timer_vector = 8;
constexpr std::uint16_t pit_control_port = 0x43;
constexpr std::uint16_t pit_channel0_port = 0x40;
constexpr std::uint8_t pit_channel0_square_wave = 0x36;  // channel 0, low then high byte, mode 3
constexpr std::uint16_t fifty_hz_divisor = 0x5D37;        // 1,193,182 / 23,863 = 50.0013 Hz
constexpr std::uint16_t pic_command_port = 0x20;
constexpr std::uint8_t end_of_interrupt = 0x20;
constexpr std::uint16_t keyboard_data_port = 0x60;
constexpr std::uint8_t escape_make_code = 0x01;
constexpr std::uint16_t escape_ticks = 0xFF00;

void program_timer(pc::Pc& pc, std::uint16_t divisor) {
    pc.out8(pit_control_port, pit_channel0_square_wave);
    pc.out8(pit_channel0_port, static_cast<std::uint8_t>(divisor));
    pc.out8(pit_channel0_port, static_cast<std::uint8_t>(divisor >> 8));
}

void install(Demo& demo, void (*routine)(Demo&)) {
    pc::Pc& pc = demo.pc;
    const std::uint32_t vector_address = 4u * timer_vector;
    demo.clock.saved_timer_vector = {pc.peek16(vector_address), pc.peek16(vector_address + 2)};
    pc.cli();
    const pc::FarPointer address = pc.code_address([&demo, routine] { routine(demo); });
    pc.poke16(vector_address, address.offset);
    pc.poke16(vector_address + 2, address.segment);
    program_timer(pc, fifty_hz_divisor);
    pc.sti();
}

// The counters advance, ESC is looked for, and the interrupt controller is told the
// interrupt is done: the common tail of both routines.
void count_tick(Demo& demo) {
    DemoClock& counters = demo.clock.counters;
    ++counters.ticks;
    ++counters.anim_ticks;
    ++counters.scene_ticks;
    if (demo.pc.in8(keyboard_data_port) == escape_make_code) counters.ticks = escape_ticks;
    demo.pc.out8(pic_command_port, end_of_interrupt);
}

}  // namespace

void install_clock(Demo& demo) { install(demo, clock_interrupt); }

void install_silent_clock(Demo& demo) { install(demo, silent_clock_interrupt); }

void clock_interrupt(Demo& demo) {
    ClockState& clock = demo.clock;
    if (clock.tick_in_row > demo.music.speed) {
        advance_row(demo);
        clock.tick_in_row = 1;
    }
    ++clock.tick_in_row;
    count_tick(demo);
}

void silent_clock_interrupt(Demo& demo) { count_tick(demo); }

void restore_clock(Demo& demo) {
    pc::Pc& pc = demo.pc;
    const std::uint32_t vector_address = 4u * timer_vector;
    pc.cli();
    pc.poke16(vector_address, demo.clock.saved_timer_vector.offset);
    pc.poke16(vector_address + 2, demo.clock.saved_timer_vector.segment);
    program_timer(pc, 0);
    pc.sti();
    if (demo.music.gus_present == 1) gus_reset(demo);
}

std::uint16_t read_counter(Demo& demo, const std::uint16_t& counter) {
    return demo.pc.atomically([&] { return counter; });
}

void clear_counter(Demo& demo, std::uint16_t& counter) {
    demo.pc.atomically([&] { counter = 0; });
}

}  // namespace gloamwick
