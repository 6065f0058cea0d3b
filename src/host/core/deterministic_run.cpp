/*
 * Drives the demo on an emulated PC whose time moves only when told to, and hashes the resulting
 * screens. next_frame closes the frame before, runs one more and fills a record at its boundary;
 * finish_frame then moves time on. The record holds pointers, so a caller reads the picture before
 * asking for the next frame.
 */
#include "host/core/deterministic_run.h"

#include <cstring>

#include "demo/runner.h"
#include "pc/keyboard.h"

namespace gloamwick::host {

namespace {
constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnv_prime = 0x100000001b3ull;
constexpr std::uint32_t row_bytes = 320;
constexpr int screen_rows = 200;

std::uint64_t fnv1a(std::uint64_t hash, const std::uint8_t* bytes, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * fnv_prime;
    return hash;
}
}  // namespace

std::uint64_t frame_hash(const std::uint8_t* video_memory, const std::uint8_t* dac) {
    return fnv1a(fnv1a(fnv_offset_basis, video_memory, 64000), dac, pc::dac_bytes);
}

std::uint64_t FrameHasher::hash(const std::uint8_t* video_memory, const std::uint8_t* dac) {
    int row = 0;
    if (primed_) {
        while (row < screen_rows &&
               std::memcmp(video_memory + row_bytes * row, previous_.data() + row_bytes * row, row_bytes) == 0)
            ++row;
    } else {
        state_before_row_[0] = fnv_offset_basis;
        primed_ = true;
    }
    // If rows 0 to 49 match, hashing resumes at row 50 from its stored state. If all 200 match,
    // the loop is skipped and only the DAC is hashed.
    std::uint64_t hash = state_before_row_[row];
    for (; row < screen_rows; ++row) {
        state_before_row_[row] = hash;
        hash = fnv1a(hash, video_memory + row_bytes * row, row_bytes);
        std::memcpy(previous_.data() + row_bytes * row, video_memory + row_bytes * row, row_bytes);
    }
    state_before_row_[screen_rows] = hash;
    return fnv1a(hash, dac, pc::dac_bytes);
}

DeterministicRun::DeterministicRun(const RunOptions& options)
    : options_(options), pc_(std::make_unique<pc::Pc>(options.machine)),
      demo_(std::make_unique<Demo>(*pc_)) {
    if (options_.esc_at) {
        const std::uint64_t press = *options_.esc_at;
        pc::Pc& machine = *pc_;
        // The hook refers to the machine on the heap, which pc_ owns for the life of the run. With
        // a press at 100, the break code is set before IRQ0 103.
        machine.set_before_irq0([&machine, press](std::uint64_t n) {
            if (machine.pit().restarts() == 0) return;  // the demo's clock is not installed yet
            if (n == press) machine.keyboard().set_data(pc::scan_escape);
            if (n == press + 3) machine.keyboard().set_data(pc::scan_escape | pc::scan_release);
        });
    }
    // The trace and the ESC hook are in place before start_up, so both cover start-up as well.
    if (options_.trace) pc_->set_trace(options_.trace);
    start_up(*demo_);
}

DeterministicRun::~DeterministicRun() = default;

bool DeterministicRun::next_frame(FrameRecord& record) {
    if (frame_open_) finish_frame();
    if (ended_) return false;
    const FrameResult result = run_frame(*demo_);
    if (result.script_ended) {
        shut_down(*demo_);
        // No frame is left open here, so a later finish_frame does nothing, and shut_down is not
        // run twice.
        ended_ = true;
        return false;
    }
    record.frame = frames_;
    record.ticks = result.ticks;
    record.time = pc_->now();
    record.video_memory = pc_->vga().memory();
    record.dac = pc_->vga().dac().data();
    frame_open_ = true;
    return true;
}

void DeterministicRun::finish_frame() {
    if (!frame_open_) return;
    frame_open_ = false;
    // Counted before the switch, so the time asked for is that of the next frame: after frame 0 it
    // is frame_time(1).
    ++frames_;
    switch (options_.speed.kind) {
    case MachineSpeed::Kind::tick:
    case MachineSpeed::Kind::max:  // no pacing exists without a host clock: one frame per tick
        pc_->run_until(pc_->next_irq0_time());
        break;
    case MachineSpeed::Kind::frames_per_second:
        pc_->run_until(frame_time(frames_, options_.speed.frames_per_second));
        break;
    }
}

}  // namespace gloamwick::host
