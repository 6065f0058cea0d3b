// Frame hashes: 64-bit FNV-1a over the 64,000 bytes of video memory and then the 768 DAC
// bytes, one per frame, as the capture's --hashes and the tests compare them.
#pragma once
#include <array>
#include <cstdint>

#include "hardware/hardware.h"

namespace gloamwick::host {

// 64-bit FNV-1a over the 64,000 bytes of video memory and then the 768 DAC bytes.
std::uint64_t frame_hash(const std::uint8_t* video_memory, const std::uint8_t* dac);

// The frame hashes of a run, frame after frame, each exactly frame_hash() of its frame.
// FNV-1a's state after a run of bytes depends on those bytes alone, so the hasher keeps the
// previous frame's video memory and the hash state at the start of every screen row, and
// hashes again only from the first row that changed. Most frames leave the black band and
// whatever lies above the object as it was.
//
// Its two halves also work apart, on two threads: ChangedRows where the frame is drawn,
// RowHashChain wherever the rows from the first changed one are handed to.
class ChangedRows {
public:
    // The first screen row that differs from the frame before (200: none; 0 for the first
    // frame), and the rows from there kept for the next frame.
    int first_changed(const std::uint8_t* video_memory);

private:
    std::array<std::uint8_t, mode13h::screen_bytes> previous_{};
    bool primed_ = false;
};

class RowHashChain {
public:
    // The frame's hash, given its rows from `first_row` on (at their places in video
    // memory) and the DAC; the rows above are the previous frame's.
    std::uint64_t hash(int first_row, const std::uint8_t* video_memory, const std::uint8_t* dac);

private:
    std::array<std::uint64_t, mode13h::height + 1> state_before_row_{};  // [height]: after the whole screen
};

class FrameHasher {
public:
    std::uint64_t hash(const std::uint8_t* video_memory, const std::uint8_t* dac) {
        return chain_.hash(changes_.first_changed(video_memory), video_memory, dac);
    }

private:
    ChangedRows changes_;
    RowHashChain chain_;
};

}  // namespace gloamwick::host
