// BIOS and DOS services as the executable calls them from protected mode, each one trip to
// real mode (dos_real_int), and the timer vector with its protected-mode routine.
#pragma once
#include <cstdint>

#include "dos/real_mode.h"

namespace gloamwick::dos {

void bios_set_video_mode(std::uint8_t mode);
std::uint16_t bios_read_key();              // waits; scan code in the high byte
std::uint16_t bios_tick_count();            // low word of the BIOS tick count at 0040:006C
void dos_print_string(const char* text);    // "$"-terminated
RealAddress dos_get_vector(std::uint8_t vector);
void dos_set_vector(std::uint8_t vector, RealAddress handler);

// File output for the test build: create (or truncate) a file in the current directory,
// append bytes, close. Each returns false when DOS reports an error.
bool dos_create_file(const char* name, std::uint16_t& handle);
bool dos_write_file(std::uint16_t handle, const void* bytes, std::uint32_t count);
bool dos_close_file(std::uint16_t handle);

// Interrupts off, returning the flags as they were for restore_interrupts. Each is one asm
// statement whose pushes and pops balance, so the compiler's stack addressing stays right.
inline std::uint32_t disable_interrupts() {
    std::uint32_t flags;
    asm volatile("pushfl; popl %0; cli" : "=r"(flags) : : "memory");
    return flags;
}

inline void restore_interrupts(std::uint32_t flags) {
    asm volatile("pushl %0; popfl" : : "r"(flags) : "memory", "cc");
}

// Channel 0 as a square wave of `divisor` clocks (0: 65,536, the BIOS's rate), low byte then
// high byte; and its count as it stands (latched, then read low byte and high byte).
void program_timer(std::uint16_t divisor);
std::uint16_t timer_count();

// IRQ0 calls `entry(context)` in protected mode from now on; DOS's vector 8 names our
// real-mode entry, so that the vector reads back as ours.
void install_timer_entry(TimerEntry entry, void* context);
// Vector 8 back to `original` and IRQ0 to its real-mode vector again.
void remove_timer_entry(RealAddress original);
// The real-mode address that stands for the program's timer routine in the vector table.
RealAddress timer_entry_address();

}  // namespace gloamwick::dos
