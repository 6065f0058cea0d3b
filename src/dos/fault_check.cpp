// FAULTCHK.EXE: a processor fault with the program's timer routine installed. It sets mode
// 13h, runs its own routine from the timer at 50 Hz and executes an invalid opcode; the
// fault exit must put the vector and rate back, set text mode, print its sentence and end
// with status 3.
#include <cstdint>

#include "dos/services.h"

namespace {

void end_of_interrupt(void*) { asm volatile("outb %%al, $0x20" ::"a"(static_cast<std::uint8_t>(0x20))); }

}  // namespace

extern "C" int dos_main() {
    using namespace gloamwick::dos;
    bios_set_video_mode(0x13);
    asm volatile("cli");
    install_timer_entry(end_of_interrupt, nullptr);
    asm volatile("outb %%al, $0x43" ::"a"(static_cast<std::uint8_t>(0x36)));
    asm volatile("outb %%al, $0x40" ::"a"(static_cast<std::uint8_t>(0x37)));
    asm volatile("outb %%al, $0x40" ::"a"(static_cast<std::uint8_t>(0x5D)));
    asm volatile("sti");
    asm volatile(".byte 0x0F, 0xFF");  // an opcode no x86 defines: invalid opcode, vector 6
    dos_exit(0);
}
