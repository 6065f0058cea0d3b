// How the host core's tests fold what a run did into 64-bit hashes (FNV-1a, each value as
// eight bytes, lowest first): the port accesses, and the card's output frames.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/port_bus.h"

namespace gloamwick::host {

inline constexpr std::uint64_t run_hash_start = 0xcbf29ce484222325ull;

inline void mix(std::uint64_t& hash, std::uint64_t value) {
    constexpr std::uint64_t fnv_prime = 0x100000001b3ull;
    for (int byte = 0; byte < 8; ++byte) hash = (hash ^ ((value >> (8 * byte)) & 0xFF)) * fnv_prime;
}

inline void mix_port_access(std::uint64_t& hash, const pc::PortAccess& a) {
    mix(hash, a.clock);
    mix(hash, static_cast<std::uint64_t>(a.direction) << 32 | std::uint64_t{a.port} << 16 | a.value);
}

inline void mix_card_frames(std::uint64_t& hash, const std::int16_t* frames, std::size_t count,
                            std::uint32_t active_voices) {
    mix(hash, active_voices);
    for (std::size_t i = 0; i < 2 * count; ++i) mix(hash, static_cast<std::uint16_t>(frames[i]));
}

}  // namespace gloamwick::host
