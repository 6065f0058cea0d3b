// The machine door: all the demo's code may ask of the PC it runs on, in the form a DOS
// program has it: I/O ports, video memory, the interrupt vector services, the interrupt
// flag with one indivisible word access, and the BIOS and DOS services the demo calls.
//
// Each machine defines `Machine` and these functions in its own files: the emulated PC in
// pc/ (machine_door.cpp), a real MS-DOS PC in dos/. The program only ever holds a
// `Machine&` and cannot tell which one it runs on. Nothing here needs a heap, threads,
// exceptions or run-time type information, so the program builds freestanding.
#pragma once
#include <cstdint>

namespace gloamwick {

class Machine;

// ---- I/O ports (in al, dx / out dx, al / out dx, ax).
std::uint8_t in8(Machine& machine, std::uint16_t port);
void out8(Machine& machine, std::uint16_t port, std::uint8_t value);
void out16(Machine& machine, std::uint16_t port, std::uint16_t value);

// ---- Video memory: segment A000h, 64 KB; mode 13h shows its first 64,000 bytes.
std::uint8_t* video_memory(Machine& machine);

// ---- Interrupt vectors (int 21h, AH=35h get and AH=25h set).

// A vector as get_vector found it, kept only to be put back; what it holds is the
// machine's business.
struct SavedVector {
    std::uint64_t value = 0;
    friend bool operator==(const SavedVector&, const SavedVector&) = default;
};

// A routine of the program entered through an interrupt vector. The machine keeps the
// context given with it and hands it back on every entry; the routine ends a hardware
// interrupt itself (end of interrupt to the PIC), as an interrupt handler does.
using InterruptRoutine = void (*)(void* context);

SavedVector get_vector(Machine& machine, std::uint8_t number);
void set_vector(Machine& machine, std::uint8_t number, InterruptRoutine routine, void* context);
void restore_vector(Machine& machine, std::uint8_t number, SavedVector saved);

// ---- The interrupt flag. Between cli and sti no interrupt routine runs.
void cli(Machine& machine);
void sti(Machine& machine);

// One indivisible access to a 16-bit word that an interrupt routine also changes, as the
// processor's single word move is: the routine never sees half of it written, nor is it
// read halfway through the routine.
std::uint16_t read_shared_word(Machine& machine, const std::uint16_t& word);
void write_shared_word(Machine& machine, std::uint16_t& word, std::uint16_t value);

// ---- BIOS services.
void bios_set_video_mode(Machine& machine, std::uint8_t mode);  // int 10h, AH=0
std::uint16_t bios_read_key(Machine& machine);                  // int 16h, AH=0: waits; scan code << 8 | ASCII

// ---- DOS services.
void dos_print_string(Machine& machine, const char* text);       // int 21h, AH=9: text up to a "$"
void dos_terminate(Machine& machine, std::uint8_t return_code);  // int 21h, AH=4Ch: a real machine does not return

}  // namespace gloamwick
