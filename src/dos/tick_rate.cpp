// TICKRATE.EXE: how the timer stands, for the tests that run it before and after the demo.
// It prints the timer vector, the largest count timer channel 0 shows while the BIOS tick
// count advances by three (65,534 or close to it at the BIOS rate of 18.2 Hz, below 23,863
// if a program left 50 Hz behind), whether the BIOS counted, and the video mode; it ends
// with 0 when the BIOS counted at all.
#include <cstdint>

#include "dos/services.h"
#include "hardware/hardware.h"

namespace {

void put_hex(char* at, std::uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value >>= 4) at[i] = "0123456789ABCDEF"[value & 15];
}

void put_decimal(char* at, std::uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

char line[] = "TICKRATE vector 0000:0000 period 00000 ticks 0 mode 00\r\n$";

}  // namespace

extern "C" int dos_main() {
    using namespace gloamwick::dos;
    const RealAddress vector = dos_get_vector(gloamwick::pic::timer_vector);
    const std::uint16_t start = bios_tick_count();
    std::uint16_t largest = 0;
    std::uint32_t spins = 0;
    bool advanced = false;
    // At most about ten million reads: a BIOS that never counts still ends the program.
    while (spins++ < 10000000) {
        const std::uint16_t count = timer_count();
        if (count > largest) largest = count;
        const std::uint16_t now = bios_tick_count();
        if (now != start) advanced = true;
        if (static_cast<std::uint16_t>(now - start) >= 3) break;
    }
    put_hex(line + 16, vector.segment, 4);
    put_hex(line + 21, vector.offset, 4);
    put_decimal(line + 33, largest, 5);
    line[45] = advanced ? '1' : '0';
    RealModeRegisters registers;
    registers.ax = 0x0F00;  // int 10h, AH=0Fh: the current video mode in AL
    dos_real_int(0x10, &registers);
    put_hex(line + 52, registers.ax & 0x7F, 2);
    dos_print_string(line);
    dos_exit(advanced ? 0 : 1);
}
