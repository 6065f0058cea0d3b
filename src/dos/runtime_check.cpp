// RTCHECK.EXE: the executable's runtime on its own, without the demo. It sets mode 13h,
// draws colour bars, runs its own routine from the timer at 50 Hz for 100 ticks, puts the
// vector and rate back, returns to text mode, prints what it counted and ends with 0.
// It installs its routine while the timer's output is low, where a timer programmed
// carelessly sends a first tick at once: the first tick must take about as long as the
// second, or it says so and ends with 1.
#include <cstdint>

#include "dos/services.h"
#include "hardware/hardware.h"

namespace {
using namespace gloamwick;

struct TickCounter {
    volatile std::uint16_t ticks = 0;
};

void count_tick(void* context) {
    auto* counter = static_cast<TickCounter*>(context);
    counter->ticks = static_cast<std::uint16_t>(counter->ticks + 1);
    asm volatile("outb %%al, %1" ::"a"(pic::end_of_interrupt), "N"(pic::command_port));
}

// The BIOS's rate started again, and a wait into the second half of its period, where a
// square wave's output is low: its count runs down from 65,536 (read as 0) by twos once in
// each half. First a quarter into the first half, then on into the second.
void wait_for_low_timer_output() {
    dos::program_timer(0);
    for (std::uint16_t count = 0; count == 0 || count >= 0x8000;) count = dos::timer_count();
    while (dos::timer_count() < 0x8000) {
    }
}

TickCounter counter;  // a static object: .bss and its constructor
char line[] = "RTCHECK ticks 000\r\n$";
char at_once[] = "RTCHECK: the first tick came at once.\r\n$";

// Spins until the routine has counted `ticks`; returns how many times it looked.
std::uint32_t spin_until(std::uint16_t ticks) {
    std::uint32_t looks = 0;
    while (counter.ticks < ticks) ++looks;
    return looks;
}

}  // namespace

extern "C" int dos_main() {
    using namespace gloamwick::dos;
    bios_set_video_mode(vga::mode_13h);
    auto* screen = static_cast<std::uint8_t*>(linear_pointer(std::uint32_t{vga::video_segment} << 4));
    for (std::uint32_t y = 0; y < mode13h::height; ++y)
        for (std::uint32_t x = 0; x < mode13h::width; ++x)
            screen[mode13h::width * y + x] = static_cast<std::uint8_t>(x * 256 / mode13h::width);

    const RealAddress original = dos_get_vector(pic::timer_vector);
    wait_for_low_timer_output();
    asm volatile("cli");
    install_timer_entry(count_tick, &counter);
    program_timer(0x5D37);
    asm volatile("sti");
    const std::uint32_t first = spin_until(1);
    const std::uint32_t second = spin_until(2);
    while (counter.ticks < 100) asm volatile("hlt");
    asm volatile("cli");
    program_timer(0);
    remove_timer_entry(original);
    asm volatile("sti");

    bios_set_video_mode(vga::text_mode);
    std::uint16_t ticks = counter.ticks;
    line[16] = static_cast<char>('0' + ticks % 10);
    line[15] = static_cast<char>('0' + ticks / 10 % 10);
    line[14] = static_cast<char>('0' + ticks / 100 % 10);
    dos_print_string(line);
    if (first < second / 2) {
        dos_print_string(at_once);
        dos_exit(1);
    }
    dos_exit(dos_lost_ticks == 0 ? 0 : 1);
}
