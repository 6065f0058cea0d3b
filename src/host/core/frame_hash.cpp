#include "host/core/frame_hash.h"

#include <cstring>

#include "hardware/hardware.h"

namespace gloamwick::host {

namespace {
constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnv_prime = 0x100000001b3ull;
constexpr std::uint32_t row_bytes = mode13h::width;
constexpr int screen_rows = mode13h::height;

std::uint64_t fnv1a(std::uint64_t hash, const std::uint8_t* bytes, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * fnv_prime;
    return hash;
}
}  // namespace

std::uint64_t frame_hash(const std::uint8_t* video_memory, const std::uint8_t* dac) {
    return fnv1a(fnv1a(fnv_offset_basis, video_memory, mode13h::screen_bytes), dac, vga::dac_bytes);
}

int ChangedRows::first_changed(const std::uint8_t* video_memory) {
    int row = 0;
    if (primed_) {
        while (row < screen_rows &&
               std::memcmp(video_memory + row_bytes * row, previous_.data() + row_bytes * row, row_bytes) == 0)
            ++row;
    }
    primed_ = true;
    std::memcpy(previous_.data() + row_bytes * row, video_memory + row_bytes * row, row_bytes * (screen_rows - row));
    return row;
}

std::uint64_t RowHashChain::hash(int first_row, const std::uint8_t* video_memory, const std::uint8_t* dac) {
    state_before_row_[0] = fnv_offset_basis;
    std::uint64_t hash = state_before_row_[first_row];
    for (int row = first_row; row < screen_rows; ++row) {
        state_before_row_[row] = hash;
        hash = fnv1a(hash, video_memory + row_bytes * row, row_bytes);
    }
    state_before_row_[screen_rows] = hash;
    return fnv1a(hash, dac, vga::dac_bytes);
}

}  // namespace gloamwick::host
