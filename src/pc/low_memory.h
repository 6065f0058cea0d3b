// The first 1,280 bytes of memory: the real-mode interrupt vector table (256 far
// pointers, offset word then segment word) and the BIOS data area behind it.
#pragma once
#include <array>
#include <cstdint>

#include "pc/machine_time.h"

namespace gloamwick::pc {

inline constexpr std::uint32_t low_memory_bytes = 0x500;
inline constexpr std::uint32_t bios_tick_count_address = 0x46C;  // 0040:006C, 32-bit

class LowMemory {
public:
    std::uint16_t read16(std::uint32_t address) const {
        return static_cast<std::uint16_t>(bytes_.at(address) | bytes_.at(address + 1) << 8);
    }
    void write16(std::uint32_t address, std::uint16_t value) {
        bytes_.at(address) = static_cast<std::uint8_t>(value);
        bytes_.at(address + 1) = static_cast<std::uint8_t>(value >> 8);
    }
    FarPointer vector(std::uint8_t number) const {
        return {read16(4u * number), read16(4u * number + 2)};
    }
    void set_vector(std::uint8_t number, FarPointer routine) {
        write16(4u * number, routine.offset);
        write16(4u * number + 2, routine.segment);
    }

    bool operator==(const LowMemory&) const = default;

private:
    std::array<std::uint8_t, low_memory_bytes> bytes_{};
};

}  // namespace gloamwick::pc
