/*
 * Runs the demo one frame at a time on virtual time alone, so no host clock affects the result.
 * The constructor starts the demo, and each next_frame() first closes the previous frame by
 * advancing the machine, then runs the next one. When the script ends it shuts the demo down, and
 * later calls return false.
 */
#include "host/deterministic_run.h"

#include "demo/runner.h"
#include "pc/keyboard.h"

namespace gloamwick::host {

std::uint64_t frame_hash(const std::uint8_t* video_memory, const std::uint8_t* dac) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Covers 320 x 200 bytes and then the DAC, so a palette change alone alters the input; the
    // unsigned product wraps.
    for (std::uint32_t i = 0; i < 64000; ++i) hash = (hash ^ video_memory[i]) * 0x100000001b3ull;
    for (std::uint32_t i = 0; i < pc::dac_bytes; ++i) hash = (hash ^ dac[i]) * 0x100000001b3ull;
    return hash;
}

DeterministicRun::DeterministicRun(const RunOptions& options)
    : options_(options), pc_(std::make_unique<pc::Pc>(options.machine)),
      demo_(std::make_unique<Demo>(*pc_)) {
    if (options_.esc_at) {
        const std::uint64_t press = *options_.esc_at;
        pc::Pc& machine = *pc_;
        // Installed before start_up so that it is in place for the first tick. With esc_at = 100,
        // the key goes down at n = 100 and up at n = 103.
        machine.set_before_irq0([&machine, press](std::uint64_t n) {
            if (machine.pit().restarts() == 0) return;  // the demo's clock is not installed yet
            if (n == press) machine.keyboard().set_data(pc::scan_escape);
            if (n == press + 3) machine.keyboard().set_data(pc::scan_escape | pc::scan_release);
        });
    }
    if (options_.trace) pc_->set_trace(options_.trace);
    start_up(*demo_);
}

DeterministicRun::~DeterministicRun() = default;

bool DeterministicRun::next_frame(FrameRecord& record) {
    // Time moves on only now, so the memory the last record points to stays unadvanced while the
    // caller reads it.
    if (frame_open_) finish_frame();
    if (ended_) return false;
    const FrameResult result = run_frame(*demo_);
    if (result.script_ended) {
        shut_down(*demo_);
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
    ++frames_;
    switch (options_.speed.kind) {
    case MachineSpeed::Kind::tick:
    case MachineSpeed::Kind::max:  // no pacing exists without a host clock: one frame per tick
        pc_->run_until(pc_->next_irq0_time());
        break;
    case MachineSpeed::Kind::frames_per_second:
        // Counted from the total number of frames, already including this one, rather than added
        // to the previous target.
        pc_->run_until(frame_time(frames_, options_.speed.frames_per_second));
        break;
    }
}

}  // namespace gloamwick::host
