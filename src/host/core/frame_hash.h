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

// The same hashes four frames at a time, for a run that hashes where it draws. FNV-1a waits
// on one multiply per byte; four frames' chains side by side keep the multiplier busy. The
// frames are hashed row by row in step: a frame takes over the state of the frame before it
// at its first changed row (the rows above are that frame's), and chains on from there.
class FrameBatchHasher {
public:
    static constexpr int lanes = 4;

    // Keeps a copy of the frame's rows that changed; true once `lanes` frames wait, for take().
    bool add(const std::uint8_t* video_memory, const std::uint8_t* dac);
    // The hashes of the frames waiting, in order (fewer than `lanes` at a run's end); returns
    // how many, and none wait then.
    int take(std::uint64_t* hashes);

private:
    ChangedRows changes_;
    std::array<std::array<std::uint8_t, mode13h::screen_bytes>, lanes> video_{};
    std::array<std::array<std::uint8_t, vga::dac_bytes>, lanes> dac_{};
    std::array<int, lanes> first_row_{};
    int waiting_ = 0;
    // The last frame hashed: its chain's state before each row ([height]: after the screen).
    std::array<std::uint64_t, mode13h::height + 1> state_before_row_{};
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
