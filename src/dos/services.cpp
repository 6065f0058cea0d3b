// BIOS and DOS services from protected mode, and the processor-fault exit.
#include "dos/services.h"

#include "hardware/hardware.h"

namespace gloamwick::dos {
namespace {

constexpr std::uint8_t bios_video = 0x10;
constexpr std::uint8_t bios_keyboard = 0x16;
constexpr std::uint8_t dos_services = 0x21;

// The vector 8 that was there before the program's routine, for the fault exit.
RealAddress timer_vector_before{};
// True from install_timer_entry until remove_timer_entry or dos_fault; it tells the fault exit
// whether there is a timer to put back.
bool timer_entry_installed = false;

}  // namespace

// Splits a linear address into paragraph and remainder: 0x12345 becomes 1234:0005. The address
// must lie below 1 MB, since the cast drops higher segment bits. The offset never exceeds 15, so
// nearly 64 KB can follow it in the same segment.
RealAddress real_address(const void* pointer) {
    const std::uint32_t linear = linear_address(pointer);
    return {static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 15)};
}

// For an address below dos_image_base, such as 0x46C, the subtraction wraps modulo 2^32, and
// linear_address wraps it back.
void* linear_pointer(std::uint32_t linear) {
    return reinterpret_cast<void*>(linear - dos_image_base);
}

std::uint32_t linear_address(const void* pointer) {
    return dos_image_base + reinterpret_cast<std::uint32_t>(pointer);
}

void bios_set_video_mode(std::uint8_t mode) {
    RealModeRegisters registers;
    registers.ax = mode;
    dos_real_int(bios_video, &registers);
}

std::uint16_t bios_read_key() {
    RealModeRegisters registers;
    registers.ax = 0x0000;
    dos_real_int(bios_keyboard, &registers);
    return registers.ax;
}

// The volatile read fetches the word anew on each call, so a polling loop sees it change. The word
// wraps at 65,536; compare two readings by their 16-bit difference.
std::uint16_t bios_tick_count() {
    const auto* count = static_cast<const volatile std::uint16_t*>(linear_pointer(0x46C));
    return *count;
}

void dos_print_string(const char* text) {
    const RealAddress address = real_address(text);
    RealModeRegisters registers;
    registers.ax = 0x0900;
    registers.ds = address.segment;
    registers.dx = address.offset;
    dos_real_int(dos_services, &registers);
}

RealAddress dos_get_vector(std::uint8_t vector) {
    RealModeRegisters registers;
    registers.ax = static_cast<std::uint16_t>(0x3500 | vector);
    dos_real_int(dos_services, &registers);
    return {registers.es, registers.bx};
}

void dos_set_vector(std::uint8_t vector, RealAddress handler) {
    RealModeRegisters registers;
    registers.ax = static_cast<std::uint16_t>(0x2500 | vector);
    registers.ds = handler.segment;
    registers.dx = handler.offset;
    dos_real_int(dos_services, &registers);
}

// On failure `handle` receives the DOS error code instead, so use it only after a true result.
bool dos_create_file(const char* name, std::uint16_t& handle) {
    const RealAddress address = real_address(name);
    RealModeRegisters registers;
    registers.ax = 0x3C00;
    registers.cx = 0;
    registers.ds = address.segment;
    registers.dx = address.offset;
    dos_real_int(dos_services, &registers);
    handle = registers.ax;
    return (registers.flags & carry_flag) == 0;
}

bool dos_write_file(std::uint16_t handle, const void* bytes, std::uint32_t count) {
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        // CX holds 16 bits, so long output goes in parts: 70,000 bytes become 32,768, 32,768 and
        // 4,464. A count of 0 never reaches DOS, where a zero-byte write would cut the file at its
        // current position.
        const std::uint16_t part = count > 0x8000 ? 0x8000 : static_cast<std::uint16_t>(count);
        const RealAddress address = real_address(next);
        RealModeRegisters registers;
        registers.ax = 0x4000;
        registers.bx = handle;
        registers.cx = part;
        registers.ds = address.segment;
        registers.dx = address.offset;
        dos_real_int(dos_services, &registers);
        // A full disk shows as a short count with carry clear, hence the second test. Parts
        // already written stay in the file.
        if ((registers.flags & carry_flag) != 0 || registers.ax != part) return false;
        next += part;
        count -= part;
    }
    return true;
}

bool dos_close_file(std::uint16_t handle) {
    RealModeRegisters registers;
    registers.ax = 0x3E00;
    registers.bx = handle;
    dos_real_int(dos_services, &registers);
    return (registers.flags & carry_flag) == 0;
}

void program_timer(std::uint16_t divisor) {
    asm volatile("outb %%al, %1" ::"a"(pit::channel0_square_wave), "N"(pit::control_port));
    asm volatile("outb %%al, %1" ::"a"(static_cast<std::uint8_t>(divisor)), "N"(pit::channel0_port));
    asm volatile("outb %%al, %1" ::"a"(static_cast<std::uint8_t>(divisor >> 8)), "N"(pit::channel0_port));
}

std::uint16_t timer_count() {
    std::uint8_t low, high;
    asm volatile("outb %%al, %1" ::"a"(pit::channel0_latch), "N"(pit::control_port));
    asm volatile("inb %1, %0" : "=a"(low) : "N"(pit::channel0_port));
    asm volatile("inb %1, %0" : "=a"(high) : "N"(pit::channel0_port));
    return static_cast<std::uint16_t>(high << 8 | low);
}

RealAddress timer_entry_address() {
    return {dos_psp_segment, static_cast<std::uint16_t>(reinterpret_cast<std::uint32_t>(&dos_real_irq0_entry))};
}

namespace {

// Channel 0 started again at the BIOS's own rate, and interrupts let in for a few
// milliseconds. A square-wave control word sets the timer's output high at once, and if the
// output was low that rising edge is an IRQ0 request. Taken here, it is one more tick of the
// BIOS's. Left to the program, it would be pending when the program sets its own rate with
// interrupts off and reach the program's routine the moment they are on again: a first tick
// at once instead of a whole period after the timer was programmed, before the first frame
// could be drawn. Now the output is high for the next 27 ms, and the program's own control
// word makes no edge. The wait is measured by the timer itself: a real PC passes the request
// on within an instruction or two, an emulator (DOSBox) may hold it to the end of its
// current slice of emulated time, a millisecond.
void restart_bios_timer() {
    const std::uint32_t flags = disable_interrupts();
    program_timer(0);
    asm volatile("sti" ::: "memory");
    // The count runs down from 65,536 (read as 0) by two each clock: 4,096 clocks, 3.4 ms.
    for (std::uint16_t count = 0; count == 0 || count > 0xE000;) count = timer_count();
    restore_interrupts(flags);
}

}  // namespace

void install_timer_entry(TimerEntry entry, void* context) {
    if (!timer_entry_installed) {
        timer_vector_before = dos_get_vector(pic::timer_vector);
        restart_bios_timer();
    }
    dos_set_vector(pic::timer_vector, timer_entry_address());
    const std::uint32_t flags = disable_interrupts();
    dos_irq0_context = context;
    dos_irq0_routine = entry;
    restore_interrupts(flags);
    timer_entry_installed = true;
}

void remove_timer_entry(RealAddress original) {
    const std::uint32_t flags = disable_interrupts();
    dos_irq0_routine = nullptr;
    dos_irq0_context = nullptr;
    restore_interrupts(flags);
    dos_set_vector(pic::timer_vector, original);
    timer_entry_installed = false;
}

}  // namespace gloamwick::dos

namespace {

void put_hex_byte(char* at, std::uint32_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    at[0] = digits[(value >> 4) & 15];
    at[1] = digits[value & 15];
}

}  // namespace

// A processor fault (a fault in our own code): put back what the program took from the
// machine, say so, and end with status 3 instead of hanging the PC.
extern "C" void dos_fault(std::uint32_t vector) {
    using namespace gloamwick::dos;
    asm volatile("cli");
    if (timer_entry_installed) {
        dos_irq0_routine = nullptr;
        program_timer(0);
        dos_set_vector(gloamwick::pic::timer_vector, timer_vector_before);
        timer_entry_installed = false;
    }
    bios_set_video_mode(gloamwick::vga::text_mode);
    static char message[] = "Gloamwick stopped: processor fault 00h.\r\n$";
    put_hex_byte(message + 35, vector);
    dos_print_string(message);
    dos_exit(3);
}
