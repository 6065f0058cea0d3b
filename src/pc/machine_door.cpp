// The machine door on the emulated PC: each call of the program is the Pc's own. A saved
// vector is the far pointer the vector table held, offset in its low word, segment above.
#include "pc/machine.h"

#include "pc/pc.h"

namespace gloamwick {
namespace {
// The cast is unchecked, so it holds only while each Machine passed to these functions is a
// pc::Pc.
pc::Pc& emulated(Machine& machine) { return static_cast<pc::Pc&>(machine); }
}  // namespace

std::uint8_t in8(Machine& machine, std::uint16_t port) { return emulated(machine).in8(port); }
void out8(Machine& machine, std::uint16_t port, std::uint8_t value) { emulated(machine).out8(port, value); }
void out16(Machine& machine, std::uint16_t port, std::uint16_t value) { emulated(machine).out16(port, value); }

std::uint8_t* video_memory(Machine& machine) { return emulated(machine).video_memory(); }

SavedVector get_vector(Machine& machine, std::uint8_t number) {
    const pc::FarPointer vector = emulated(machine).get_vector(number);
    // The segment is widened to 64 bits before the shift; as a promoted int, 8000h or more would
    // run into the sign bit. F000:1234 is kept as F0001234h.
    return {vector.offset | std::uint64_t{vector.segment} << 16};
}

void set_vector(Machine& machine, std::uint8_t number, InterruptRoutine routine, void* context) {
    emulated(machine).set_vector(number, routine, context);
}

void restore_vector(Machine& machine, std::uint8_t number, SavedVector saved) {
    // The narrowing casts undo get_vector's packing: F0001234h gives offset 1234h and segment
    // F000h. A SavedVector left at its default would set the vector to 0000:0000.
    emulated(machine).set_vector(
        number, {static_cast<std::uint16_t>(saved.value), static_cast<std::uint16_t>(saved.value >> 16)});
}

void cli(Machine& machine) { emulated(machine).cli(); }
void sti(Machine& machine) { emulated(machine).sti(); }

// The word is passed on by reference so that the access itself happens inside the Pc; taking it by
// value would already read it in the caller, outside the Pc's control.
std::uint16_t read_shared_word(Machine& machine, const std::uint16_t& word) {
    return emulated(machine).read_shared_word(word);
}
void write_shared_word(Machine& machine, std::uint16_t& word, std::uint16_t value) {
    emulated(machine).write_shared_word(word, value);
}

void bios_set_video_mode(Machine& machine, std::uint8_t mode) { emulated(machine).bios_set_video_mode(mode); }
std::uint16_t bios_read_key(Machine& machine) { return emulated(machine).bios_read_key(); }

void dos_print_string(Machine& machine, const char* text) { emulated(machine).dos_print_string(text); }
void dos_terminate(Machine& machine, std::uint8_t return_code) { emulated(machine).dos_terminate(return_code); }

}  // namespace gloamwick
