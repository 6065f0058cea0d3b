// The DOS executable's link to real mode and to its own start-up (start.S): BIOS and DOS
// services, the image's place in memory, the protected-mode timer entry.
#pragma once
#include <cstdint>

namespace gloamwick::dos {

// The registers a real-mode service takes and returns.
struct RealModeRegisters {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
    std::uint16_t flags = 0;
};
static_assert(sizeof(RealModeRegisters) == 18);

inline constexpr std::uint16_t carry_flag = 0x0001;

// The routine IRQ0 calls in protected mode while the program's timer routine is installed.
using TimerEntry = void (*)(void* context);

// Where a byte of the image lies as a real-mode segment and offset.
struct RealAddress {
    std::uint16_t segment;
    std::uint16_t offset;
};

RealAddress real_address(const void* pointer);
// A pointer to a linear address in the first megabyte (video memory, the vector table).
void* linear_pointer(std::uint32_t linear);
// The pointer as a linear address.
std::uint32_t linear_address(const void* pointer);

}  // namespace gloamwick::dos

extern "C" {
void dos_real_int(std::uint8_t vector, gloamwick::dos::RealModeRegisters* registers);
[[noreturn]] void dos_exit(std::uint8_t status);
[[noreturn]] void dos_fault(std::uint32_t vector);
void dos_run_constructors();
int dos_main();
void dos_real_irq0_entry();

extern std::uint16_t dos_psp_segment;
extern std::uint32_t dos_image_base;
extern std::uint16_t dos_lost_ticks;
extern gloamwick::dos::TimerEntry dos_irq0_routine;
extern void* dos_irq0_context;
}
