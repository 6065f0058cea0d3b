// What a freestanding C++ program needs around it on DOS: the memory routines the compiler
// calls, the constructors of static objects, the way out, and the answer to a processor
// fault.
#include <cstddef>
#include <cstdint>

#include "dos/real_mode.h"

using gloamwick::dos::RealModeRegisters;

extern "C" {

gloamwick::dos::TimerEntry dos_irq0_routine = nullptr;
void* dos_irq0_context = nullptr;

// Double words, then the bytes left: the frame's copies and clears are whole blocks.
void* memcpy(void* destination, const void* source, std::size_t count) {
    void* result = destination;
    std::size_t words = count >> 2;
    asm volatile("cld; rep movsl; movl %3, %%ecx; rep movsb"
                 : "+D"(destination), "+S"(source), "+c"(words)
                 : "r"(count & 3)
                 : "memory");
    return result;
}

void* memmove(void* destination, const void* source, std::size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to <= from || to >= from + count) return memcpy(destination, source, count);
    while (count-- > 0) to[count] = from[count];
    return destination;
}

void* memset(void* destination, int value, std::size_t count) {
    void* result = destination;
    std::size_t words = count >> 2;
    asm volatile("cld; rep stosl; movl %2, %%ecx; rep stosb"
                 : "+D"(destination), "+c"(words)
                 : "r"(count & 3), "a"((value & 0xFF) * 0x01010101u)
                 : "memory");
    return result;
}

int memcmp(const void* a, const void* b, std::size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < count; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

// Static objects are never destroyed: the program ends through DOS.
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void* __dso_handle = nullptr;
[[noreturn]] void __cxa_pure_virtual() { dos_fault(0xFF); }

extern void (*__init_array_start[])();
extern void (*__init_array_end[])();

void dos_run_constructors() {
    for (void (**constructor)() = __init_array_start; constructor != __init_array_end; ++constructor)
        (*constructor)();
}

void dos_exit(std::uint8_t status) {
    RealModeRegisters registers;
    registers.ax = static_cast<std::uint16_t>(0x4C00 | status);
    dos_real_int(0x21, &registers);
    for (;;) asm volatile("hlt");
}

}  // extern "C"
