// FAULTCHK.EXE: a processor fault with the program's timer routine installed. It sets mode
// 13h, runs its own routine from the timer at 50 Hz and executes an invalid opcode; the
// fault exit must put the vector and rate back, set text mode, print its sentence and end
// with status 3.
#include <cstdint>

#include "dos/services.h"
#include "hardware/hardware.h"

namespace {
using namespace gloamwick;

void end_of_interrupt(void*) { asm volatile("outb %%al, %1" ::"a"(pic::end_of_interrupt), "N"(pic::command_port)); }

}  // namespace

extern "C" int dos_main() {
    using namespace gloamwick::dos;
    bios_set_video_mode(vga::mode_13h);
    asm volatile("cli");
    install_timer_entry(end_of_interrupt, nullptr);
    program_timer(0x5D37);  // 50 Hz
    asm volatile("sti");
    asm volatile(".byte 0x0F, 0xFF");  // an opcode no x86 defines: invalid opcode, vector 6
    dos_exit(0);
}
