/*
 * Maps a run by stepping a session of its own frame by frame and answers questions about the
 * frames passed so far. scout() steps that session without the lock and publishes each frame's
 * results under it, so a query from another thread sees whole frames. A seek needs two of the
 * answers: picture_from() tells where drawing must begin, and snapshot_before() gives the nearest
 * kept state from which to reach that frame. Both rely on frame n's step being at index n and on
 * kept snapshots staying put.
 */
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
    // A copy would unlock the same lock a second time.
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
    // At 274 s and 10,000 frames a second, `fewest` is (2,740,000 + 510) / 511 = 5,363. The 1
    // keeps the modulo in scout() from dividing by zero.
    return std::max<std::uint64_t>({wanted, fewest, 1});
}

// A frame's picture steps, a byte a frame: what it did with the buffers.
constexpr std::uint8_t step_shown = 1;
constexpr std::uint8_t step_cleared = 2;
constexpr std::uint8_t step_faded = 4;

SessionOptions Timeline::scout_options(SessionOptions options) {
    options.trace = nullptr;
    options.sound_rate = 0;
    options.picture = false;
    return options;
}

Timeline::Timeline(const SessionOptions& options, std::uint64_t interval)
    : interval_(snapshot_interval(options.speed, interval)), scout_(scout_options(options)) {}

bool Timeline::scout(std::uint64_t frames) {
    if (!start_up_) {
        scout_.start_up();
        steps_so_far_ = scout_.picture_steps();
        Session::Snapshot start = scout_.snapshot();
        const Guard guard(lock_);
        memory_bytes_ += start.bytes();
        start_up_.emplace(std::move(start));
    }
    for (std::uint64_t n = 0; n < frames; ++n) {
        // complete() takes the lock itself, so it must run before this pass's guard exists: one
        // thread cannot lock a std::mutex twice.
        if (complete()) return false;
        const std::optional<FrameReport> report = scout_.next_frame();
        const PictureSteps steps = scout_.picture_steps();
        // A changed count sets its bit, however often the step happened in the frame. Two fades in
        // one frame thus count as one, which can only send picture_from() further back.
        const std::uint8_t step = std::uint8_t((steps.shown != steps_so_far_.shown ? step_shown : 0) |
                                               (steps.cleared != steps_so_far_.cleared ? step_cleared : 0) |
                                               (steps.faded != steps_so_far_.faded ? step_faded : 0));
        steps_so_far_ = steps;
        const Guard guard(lock_);
        if (!report) {
            last_frame_ = frames_mapped_ == 0 ? 0 : frames_mapped_ - 1;
            return false;
        }
        frames_mapped_ = report->frame + 1;
        picture_steps_.push_back(step);
        if (report->scene >= 1 && report->scene <= scene_count && !scene_starts_[report->scene])
            scene_starts_[report->scene] = SceneStart{report->frame, report->ticks};
        if (report->frame % interval_ == 0) {
            snapshots_.push_back(KeptSnapshot{*report, scout_.snapshot()});
            const Session::Snapshot& kept = snapshots_.back().snapshot;
            const Session::Snapshot& before = snapshots_.size() > 1 ? snapshots_[snapshots_.size() - 2].snapshot : *start_up_;
            memory_bytes_ += kept.bytes();
            // Only the neighbouring snapshot is compared, the first with the start-up's; a shared
            // card memory is taken off again because it is already counted there.
            if (kept.shares_card_memory_with(before)) memory_bytes_ -= kept.card_memory_bytes();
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

bool Timeline::scout_draws_picture() const { return scout_.draws_picture(); }

std::optional<std::uint64_t> Timeline::picture_from(std::uint64_t target) const {
    const Guard guard(lock_);
    if (target >= frames_mapped_) return std::nullopt;
    // The frame whose showing of the buffers the screen after `target` holds; the buffers
    // as they stood before it must be the straight run's.
    std::uint64_t shown = target + 1;
    // Tests `target` first and frame 0 last, without the unsigned counter wrapping. If no frame
    // showed the buffers, `shown` stays target + 1 and the search below includes `target`.
    for (std::uint64_t frame = target + 1; frame-- > 0;)
        if (picture_steps_[frame] & step_shown) {
            shown = frame;
            break;
        }
    std::uint32_t fades = 0;
    // Starts before `shown`, since a step byte does not tell the order within a frame. With frame
    // 4 shown and frame 3 cleared, target 5 gives 3.
    for (std::uint64_t frame = shown; frame-- > 0;) {
        const std::uint8_t step = picture_steps_[frame];
        if (step & step_cleared) return frame;
        if ((step & step_faded) && ++fades == fades_that_forget) return frame;
    }
    return 0;
}

const Session::Snapshot* Timeline::snapshot_before(std::uint64_t frame) const {
    const Guard guard(lock_);
    if (!start_up_) return nullptr;
    // With interval 100, frame 100 gets the snapshot after frame 0, and frame 101 the one after
    // frame 100.
    if (frame == 0 || snapshots_.empty()) return &*start_up_;
    // The snapshot after frame k x interval holds k x interval + 1 frames.
    const std::uint64_t index = std::min<std::uint64_t>((frame - 1) / interval_, snapshots_.size() - 1);
    return &snapshots_[index].snapshot;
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
