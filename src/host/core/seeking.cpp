#include "host/core/seeking.h"

#include "hardware/hardware.h"

#include <algorithm>

namespace gloamwick::host {
namespace {

constexpr std::uint16_t ticks_per_second = 50;

}  // namespace

std::uint64_t timeline_frame(const FrameReport& frame, const MachineSpeed& speed) {
    if (speed.kind != MachineSpeed::Kind::frames_per_second) return frame.ticks;
    // Frame k of the deterministic run is drawn at frame_time(k): the last one due by then.
    const std::uint64_t n = speed.frames_per_second;
    std::uint64_t k = frame.time * n / pit::input_hz;
    while (frame_time(k + 1, n) <= frame.time) ++k;
    while (k > 0 && frame_time(k, n) > frame.time) --k;
    return k;
}

std::uint64_t frames_in_seconds(const MachineSpeed& speed, std::uint64_t seconds) {
    // At `max` the deterministic pacing, as the timeline's scout runs it, is one frame a tick.
    if (speed.kind == MachineSpeed::Kind::frames_per_second) return seconds * speed.frames_per_second;
    return seconds * ticks_per_second;
}

std::optional<std::uint64_t> seek_target(SeekKind kind, const FrameReport& shown, const Timeline& timeline,
                                         const MachineSpeed& speed) {
    const std::optional<std::uint64_t> last = timeline.last_frame();
    auto within_run = [&](std::uint64_t frame) { return last ? std::min(frame, *last) : frame; };
    switch (kind) {
    case SeekKind::next_scene:
        for (int scene = shown.scene + 1; scene <= scene_count; ++scene)
            if (const auto start = timeline.scene_start(scene)) return start->frame;
        return std::nullopt;
    case SeekKind::previous_scene: {
        const auto start = timeline.scene_start(shown.scene);
        if (!start) return std::nullopt;
        // Within a scene's first second of `ticks`, back to the scene before, as a track
        // skip does; later, to the start of this one.
        if (std::uint16_t(shown.ticks - start->ticks) < ticks_per_second)
            for (int scene = shown.scene - 1; scene >= 1; --scene)
                if (const auto before = timeline.scene_start(scene)) return before->frame;
        if (start->frame == shown.frame) return std::nullopt;
        return start->frame;
    }
    case SeekKind::forward_10s: {
        const std::uint64_t target = within_run(shown.frame + frames_in_seconds(speed, 10));
        if (target == shown.frame) return std::nullopt;
        return target;
    }
    case SeekKind::back_10s:
        if (shown.frame == 0) return std::nullopt;
        return shown.frame - std::min(shown.frame, frames_in_seconds(speed, 10));
    case SeekKind::from_start:
        return 0;
    case SeekKind::step_forward:
        if (last && shown.frame >= *last) return std::nullopt;
        return shown.frame + 1;
    case SeekKind::step_back:
        if (shown.frame == 0) return std::nullopt;
        return shown.frame - 1;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> start_frame(const Timeline& timeline, int scene, std::uint64_t frame) {
    if (scene > 1) {
        if (const auto start = timeline.scene_start(scene)) return start->frame;
    } else if (frame < timeline.frames_mapped()) {
        return frame;
    }
    return timeline.last_frame();
}

std::optional<FrameReport> seek(Session& session, const FrameReport& shown, const Timeline& timeline,
                                std::uint64_t target) {
    const std::optional<std::uint64_t> from = timeline.picture_from(target);
    const Session::Snapshot* snapshot = from ? timeline.snapshot_before(*from) : nullptr;
    // Running on from the frame shown is quicker unless the snapshot to draw from lies
    // after it, and the only way while the map has not reached the target; it needs the
    // session to count its frames as the timeline does (a live run that fell behind a
    // tick does not).
    const bool on_the_map = !session.ended() && session.frames() == shown.frame + 1;
    const bool run_on = on_the_map && target >= shown.frame && (!snapshot || snapshot->frames() <= session.frames());
    if (!run_on) {
        if (!snapshot) return std::nullopt;
        session.restore(*snapshot);
    }
    FrameReport report = shown;
    while (session.frames() <= target) {
        const std::optional<FrameReport> next = session.next_frame();
        if (!next) return std::nullopt;
        report = *next;
    }
    return report;
}

}  // namespace gloamwick::host
