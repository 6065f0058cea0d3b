// A whole run of the demo in deterministic mode, frame by frame: start-up takes no time,
// and at each frame boundary the screen is recorded and virtual time moves on to the next
// frame's time, delivering every IRQ0 that falls due on the way.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "demo/demo.h"
#include "host/core/machine_speed.h"
#include "pc/pc.h"

namespace gloamwick::host {

struct RunOptions {
    pc::PcConfig machine;
    MachineSpeed speed;
    // Puts ESC down just before the T-th IRQ0 after the clock is installed, up again
    // before the (T + 3)-th.
    std::optional<std::uint32_t> esc_at;
    // Receives every port access from start-up on, when set.
    pc::PortTraceSink trace;
};

// The screen as it stands at a frame boundary.
struct FrameRecord {
    std::uint64_t frame = 0;
    std::uint16_t ticks = 0;
    pc::PitClock time = 0;
    const std::uint8_t* video_memory = nullptr;  // 64,000 bytes shown
    const std::uint8_t* dac = nullptr;           // 768 bytes
};

// 64-bit FNV-1a over the 64,000 bytes of video memory and then the 768 DAC bytes.
std::uint64_t frame_hash(const std::uint8_t* video_memory, const std::uint8_t* dac);

// The frame hashes of a run, frame after frame, each exactly frame_hash() of its frame.
// FNV-1a's state after a run of bytes depends on those bytes alone, so the hasher keeps the
// previous frame's video memory and the hash state at the start of every screen row, and
// hashes again only from the first row that changed. Most frames leave the black band and
// whatever lies above the object as it was.
class FrameHasher {
public:
    std::uint64_t hash(const std::uint8_t* video_memory, const std::uint8_t* dac);

private:
    std::array<std::uint8_t, 64000> previous_{};
    std::array<std::uint64_t, 201> state_before_row_{};  // [200]: after the whole screen
    bool primed_ = false;
};

class DeterministicRun {
public:
    explicit DeterministicRun(const RunOptions& options);
    ~DeterministicRun();

    // Runs the next frame; returns true with its record, taken at its boundary, or false
    // once the script has ended (shutdown has then run).
    bool next_frame(FrameRecord& record);
    // Time moves on past the boundary of the frame last returned.
    void finish_frame();

    pc::Pc& pc() { return *pc_; }
    Demo& demo() { return *demo_; }
    std::uint64_t frames() const { return frames_; }

private:
    RunOptions options_;
    std::unique_ptr<pc::Pc> pc_;
    std::unique_ptr<Demo> demo_;
    std::uint64_t frames_ = 0;
    bool frame_open_ = false;
    bool ended_ = false;
};

}  // namespace gloamwick::host
