#include "host/core/timeline.h"

#include <algorithm>

#include "host/core/seeking.h"

namespace gloamwick::host {
namespace {

// Holds the timeline's lock for a scope (std::lock_guard, which a threadless build lacks).
class Guard {
public:
    explicit Guard(TimelineLock& lock) : lock_(lock) { lock_.lock(); }
    ~Guard() { lock_.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    TimelineLock& lock_;
};

}  // namespace

std::uint64_t snapshot_interval(const MachineSpeed& speed, std::uint64_t wanted) {
    // The run's length in seconds of the demo's 50 Hz clock, rounded up, and its frames.
    const std::uint64_t run_seconds = (std::uint64_t{Session::script_last_tick()} + 1 + 49) / 50;
    const std::uint64_t run_frames = frames_in_seconds(speed, run_seconds);
    // Snapshots at frames 0, interval, 2 x interval, ... up to the last frame.
    const std::uint64_t fewest = (run_frames + most_snapshots - 2) / (most_snapshots - 1);
    return std::max<std::uint64_t>({wanted, fewest, 1});
}

SessionOptions Timeline::scout_options(SessionOptions options) {
    options.trace = nullptr;
    options.sound_rate = 0;
    return options;
}

Timeline::Timeline(const SessionOptions& options, std::uint64_t interval)
    : interval_(snapshot_interval(options.speed, interval)), scout_(scout_options(options)) {}

bool Timeline::scout(std::uint64_t frames) {
    for (std::uint64_t n = 0; n < frames; ++n) {
        if (complete()) return false;
        const std::optional<FrameReport> report = scout_.next_frame();
        const Guard guard(lock_);
        if (!report) {
            last_frame_ = frames_mapped_ == 0 ? 0 : frames_mapped_ - 1;
            return false;
        }
        frames_mapped_ = report->frame + 1;
        if (report->scene >= 1 && report->scene <= scene_count && !scene_starts_[report->scene])
            scene_starts_[report->scene] = SceneStart{report->frame, report->ticks};
        if (report->frame % interval_ == 0) {
            snapshots_.push_back(KeptSnapshot{*report, scout_.snapshot()});
            const Session::Snapshot& kept = snapshots_.back().snapshot;
            memory_bytes_ += kept.bytes();
            if (snapshots_.size() > 1 && kept.shares_card_memory_with(snapshots_[snapshots_.size() - 2].snapshot))
                memory_bytes_ -= kept.card_memory_bytes();
        }
    }
    return !complete();
}

bool Timeline::complete() const {
    const Guard guard(lock_);
    return last_frame_.has_value();
}

std::uint64_t Timeline::frames_mapped() const {
    const Guard guard(lock_);
    return frames_mapped_;
}

const KeptSnapshot* Timeline::snapshot_at_or_before(std::uint64_t frame) const {
    const Guard guard(lock_);
    if (snapshots_.empty()) return nullptr;
    const std::size_t index = std::min<std::uint64_t>(frame / interval_, snapshots_.size() - 1);
    return &snapshots_[index];
}

std::optional<SceneStart> Timeline::scene_start(int scene) const {
    if (scene < 1 || scene > scene_count) return std::nullopt;
    const Guard guard(lock_);
    return scene_starts_[std::size_t(scene)];
}

std::optional<std::uint64_t> Timeline::last_frame() const {
    const Guard guard(lock_);
    return last_frame_;
}

std::size_t Timeline::snapshot_count() const {
    const Guard guard(lock_);
    return snapshots_.size();
}

std::size_t Timeline::memory_bytes() const {
    const Guard guard(lock_);
    return memory_bytes_;
}

}  // namespace gloamwick::host
