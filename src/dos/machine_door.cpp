// The machine door on a real MS-DOS PC: ports by in/out instructions, video memory at
// A000h, the timer vector through DOS's get/set-vector services with the program's
// routine run from our protected-mode IRQ0 entry, the interrupt flag itself, and the BIOS
// and DOS services by a trip to real mode each.
#include "dos/machine.h"

#include "dos/services.h"
#include "hardware/hardware.h"

namespace gloamwick {
namespace {

// IRQ0 with the program's routine installed: count it (the test build paces by the
// count), then the routine, which ends the interrupt itself.
void timer_entry(void* context) {
    auto& machine = *static_cast<Machine*>(context);
    machine.irq0_count = static_cast<std::uint32_t>(machine.irq0_count + 1);
    machine.timer_routine(machine.timer_context);
}

// Only the timer vector leads to a routine of the program here; any other would need an
// entry of its own in the protected-mode interrupt table.
void only_the_timer(std::uint8_t number) {
    if (number == pic::timer_vector) return;
    dos::bios_set_video_mode(vga::text_mode);
    dos::dos_print_string("Gloamwick's DOS build routes only the timer vector to the program.\r\n$");
    dos_exit(3);
}

}  // namespace

std::uint8_t in8([[maybe_unused]] Machine& machine, std::uint16_t port) {
#ifdef GLOAMWICK_DOS_FRAME_RECORD
    if (port == keyboard::data_port && machine.escape_at != 0 && machine.irq0_count >= machine.escape_at)
        return machine.irq0_count >= machine.escape_at + 3 ? keyboard::scan_escape | keyboard::scan_release
                                                           : keyboard::scan_escape;
#endif
    std::uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void out8(Machine&, std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %0, %1" ::"a"(value), "Nd"(port));
}

void out16(Machine&, std::uint16_t port, std::uint16_t value) {
    asm volatile("outw %0, %1" ::"a"(value), "Nd"(port));
}

std::uint8_t* video_memory(Machine&) {
    return static_cast<std::uint8_t*>(dos::linear_pointer(std::uint32_t{vga::video_segment} << 4));
}

SavedVector get_vector(Machine&, std::uint8_t number) {
    const dos::RealAddress address = dos::dos_get_vector(number);
    return {static_cast<std::uint64_t>(address.segment) << 16 | address.offset};
}

void set_vector(Machine& machine, std::uint8_t number, InterruptRoutine routine, void* context) {
    only_the_timer(number);
    const std::uint32_t flags = dos::disable_interrupts();
    machine.timer_routine = routine;
    machine.timer_context = context;
    dos::restore_interrupts(flags);
    dos::install_timer_entry(timer_entry, &machine);
}

void restore_vector(Machine&, std::uint8_t number, SavedVector saved) {
    only_the_timer(number);
    dos::remove_timer_entry({static_cast<std::uint16_t>(saved.value >> 16),
                             static_cast<std::uint16_t>(saved.value)});
}

void cli(Machine&) { asm volatile("cli" ::: "memory"); }

void sti(Machine&) { asm volatile("sti" ::: "memory"); }

// A word-sized move is one instruction, and an interrupt comes between instructions.
std::uint16_t read_shared_word(Machine&, const std::uint16_t& word) {
    return *static_cast<const volatile std::uint16_t*>(&word);
}

void write_shared_word(Machine&, std::uint16_t& word, std::uint16_t value) {
    *static_cast<volatile std::uint16_t*>(&word) = value;
}

void bios_set_video_mode(Machine&, std::uint8_t mode) { dos::bios_set_video_mode(mode); }

std::uint16_t bios_read_key(Machine&) { return dos::bios_read_key(); }

void dos_print_string(Machine&, const char* text) { dos::dos_print_string(text); }

void dos_terminate(Machine& machine, std::uint8_t return_code) {
    if (machine.before_terminate != nullptr) machine.before_terminate(machine);
    dos_exit(return_code);
}

}  // namespace gloamwick
