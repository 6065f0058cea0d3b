#include "host/core/frame_hash.h"

#include <algorithm>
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

// Whether two screen rows hold the same bytes: eight bytes at a time, their differences
// gathered over the whole row without a way out, a loop the compiler puts into vector
// lanes. WebAssembly's C library compares byte by byte: its memcmp would take a tenth of
// the page core's whole run.
bool same_row(const std::uint8_t* a, const std::uint8_t* b) {
    static_assert(row_bytes % 8 == 0);
    std::uint64_t difference = 0;
    for (std::uint32_t i = 0; i < row_bytes; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        difference |= x ^ y;
    }
    return difference == 0;
}
}  // namespace

std::uint64_t frame_hash(const std::uint8_t* video_memory, const std::uint8_t* dac) {
    return fnv1a(fnv1a(fnv_offset_basis, video_memory, mode13h::screen_bytes), dac, vga::dac_bytes);
}

int ChangedRows::first_changed(const std::uint8_t* video_memory) {
    int row = 0;
    if (primed_) {
        while (row < screen_rows && same_row(video_memory + row_bytes * row, previous_.data() + row_bytes * row)) ++row;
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

bool FrameBatchHasher::add(const std::uint8_t* video_memory, const std::uint8_t* dac) {
    const int lane = waiting_++;
    const int first = changes_.first_changed(video_memory);
    first_row_[lane] = first;
    const std::size_t from = row_bytes * static_cast<std::size_t>(first);
    std::memcpy(video_[lane].data() + from, video_memory + from, mode13h::screen_bytes - from);
    std::memcpy(dac_[lane].data(), dac, vga::dac_bytes);
    return waiting_ == lanes;
}

int FrameBatchHasher::take(std::uint64_t* hashes) {
    const int count = waiting_;
    if (count == 0) return 0;
    waiting_ = 0;
    // Lanes past `count` chain over the last frame again, so that the loop keeps four lanes.
    std::array<const std::uint8_t*, lanes> video{}, dac{};
    std::array<int, lanes> first{};
    for (int lane = 0; lane < lanes; ++lane) {
        const int from = lane < count ? lane : count - 1;
        video[lane] = video_[from].data();
        dac[lane] = dac_[from].data();
        first[lane] = lane < count ? first_row_[lane] : screen_rows;
    }
    state_before_row_[0] = fnv_offset_basis;
    int start = screen_rows;
    for (int lane = 0; lane < count; ++lane) start = std::min(start, first[lane]);
    std::array<std::uint64_t, lanes> state{};
    for (int lane = 0; lane < lanes; ++lane) state[lane] = state_before_row_[start];
    for (int row = start; row < screen_rows; ++row) {
        // Before the row: a lane that has not yet reached its first changed row holds the
        // state of the lane before it (its rows so far are that frame's).
        for (int lane = 0; lane < lanes; ++lane)
            if (row <= first[lane]) state[lane] = lane == 0 ? state_before_row_[row] : state[lane - 1];
        state_before_row_[row] = state[count - 1];
        const std::uint32_t at = row_bytes * static_cast<std::uint32_t>(row);
        const std::uint8_t *a = video[0] + at, *b = video[1] + at, *c = video[2] + at, *d = video[3] + at;
        std::uint64_t h0 = state[0], h1 = state[1], h2 = state[2], h3 = state[3];
        for (std::uint32_t i = 0; i < row_bytes; ++i) {
            h0 = (h0 ^ a[i]) * fnv_prime;
            h1 = (h1 ^ b[i]) * fnv_prime;
            h2 = (h2 ^ c[i]) * fnv_prime;
            h3 = (h3 ^ d[i]) * fnv_prime;
        }
        state = {h0, h1, h2, h3};
    }
    // A lane whose rows all stayed as they were ends where the lane before it ends.
    for (int lane = 0; lane < lanes; ++lane)
        if (first[lane] >= screen_rows) state[lane] = lane == 0 ? state_before_row_[screen_rows] : state[lane - 1];
    state_before_row_[screen_rows] = state[count - 1];
    for (int lane = 0; lane < count; ++lane) hashes[lane] = fnv1a(state[lane], dac[lane], vga::dac_bytes);
    return count;
}

}  // namespace gloamwick::host
