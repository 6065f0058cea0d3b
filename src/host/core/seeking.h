// Moving a watched session to another frame of the run, exactly as the straight run draws
// it: the timeline's snapshot (made without the picture) from just before the frame its
// picture is drawn afresh from is restored, and the session runs on from there
// deterministically, with the picture and without sound, up to the frame. The whole state
// it then stands in is the straight run's, so the frames and card writes that follow are
// those of the straight run.
//
// A host holds its live time source while it seeks (the session's time must stand still)
// and starts it again from the session's time afterwards, so the sound goes on from the
// card's state at the frame shown.
#pragma once
#include <cstdint>
#include <optional>

#include "host/core/session.h"
#include "host/core/timeline.h"

namespace gloamwick::host {

enum class SeekKind {
    next_scene,      // the first frame of the next scene
    previous_scene,  // the first frame of this scene; within its first second, of the one before
    forward_10s,     // 10 s of the demo's time on (500 frames at `tick` speed)
    back_10s,        // 10 s back
    from_start,      // frame 0
    step_forward,    // the next frame
    step_back,       // the frame before
};

// The frame `kind` goes to from the frame `shown`, within the run (the last frame once the
// timeline knows it); nothing when there is nowhere to go (the first scene's start for
// previous, the last scene for next, frame 0 for back) or the timeline cannot tell yet.
std::optional<std::uint64_t> seek_target(SeekKind kind, const FrameReport& shown, const Timeline& timeline,
                                         const MachineSpeed& speed);

// Brings `session`, which shows frame `shown` (numbered as the timeline numbers frames), to
// frame `target`: on from where it stands when that is no further than the run-up from
// the timeline's snapshot before picture_from(target) and the session counts frames as
// the timeline does, else from that snapshot. Returns the report of the frame now shown;
// nothing when the timeline has not mapped `target` yet and the session cannot run on to
// it, or the script ended on the way (the session has then shut down: seek only to frames
// the timeline has mapped, or within the run).
std::optional<FrameReport> seek(Session& session, const FrameReport& shown, const Timeline& timeline,
                                std::uint64_t target);

// Where a run that starts later than frame 0 starts: the first frame of `scene` when it is
// above 1, else frame `frame`, or the last frame when `frame` lies past the run's end;
// nothing while the timeline has not mapped that far. A host seeks there from frame 0.
std::optional<std::uint64_t> start_frame(const Timeline& timeline, int scene, std::uint64_t frame);

// The frame of the deterministic run (the timeline's numbering) that a live run's `frame`
// stands for: the one with the same `ticks` at `tick` and `max` speed (a live run that
// falls behind skips a tick, and at `max` draws many frames a tick), the last one due by
// the frame's time at N frames per second.
std::uint64_t timeline_frame(const FrameReport& frame, const MachineSpeed& speed);

// Frames of the demo's time `seconds` long at the machine speed.
std::uint64_t frames_in_seconds(const MachineSpeed& speed, std::uint64_t seconds);

}  // namespace gloamwick::host
