// The whole run mapped out ahead of the watcher, so that seeking anywhere is quick and
// exact from the first moments on. A scouting session of its own runs the demo from the
// start, deterministically, unseen, silent and without the picture (its port accesses,
// frames, times and sound are the straight run's; the whole run at `tick` takes some
// 20 ms), and keeps what seeking needs: the start-up's state and a snapshot every
// `interval` frames, the first frame of each scene, the last frame, and for every frame
// what it did with the off-screen picture (showed, cleared or faded it).
//
// The snapshots lack the picture: restored, they show what little a run without it draws.
// So a seek (seeking.h) draws the picture from picture_from(target) on: the latest frame
// from which everything the target's screen and buffers hold is drawn afresh, which this
// map tells from the frames' picture steps. From there the watched session's whole state
// is the straight run's, frame buffers and video memory included (tests/seeking compares
// them at every scene's start and within the scenes at several speeds).
//
// One thread may scout while others read: snapshots, once kept, stay where they are and
// are never changed, and what is known is published under a lock. A threadless build (the
// browser page, GLOAMWICK_NO_THREADS) scouts in slices on its one thread and takes none.
//
// Memory: every snapshot holds the machine and the demo (about 220 KB: video memory, the
// demo's three buffers, its tables), and the card's memory (1 MB) is shared by all of them
// while the card holds the same bytes, which it does from the song's upload on; the
// picture steps are a byte a frame.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#if !GLOAMWICK_NO_THREADS
#include <mutex>
#endif

#include "host/core/session.h"

namespace gloamwick::host {

// A snapshot every 100 frames: 2 s of the demo at `tick` speed, 138 for the whole run.
inline constexpr std::uint64_t default_snapshot_interval = 100;
// However fast the machine draws, the whole run keeps no more snapshots than this (about
// 110 MB): at N frames per second the run has 274 x N frames, and every 100th of them at
// 10,000 frames a second would be 27,400 snapshots, some 5.9 GB.
inline constexpr std::uint64_t most_snapshots = 512;

// The interval a timeline keeps its snapshots at for a run at `speed`: `wanted` frames, or
// as many more as keep the whole run within most_snapshots. A seek then runs at most that
// many frames unseen beyond the frame its picture is drawn from (5,400 at 10,000 frames a
// second, a fifth of a second).
std::uint64_t snapshot_interval(const MachineSpeed& speed, std::uint64_t wanted);

struct SceneStart {
    std::uint64_t frame = 0;   // the scene's first frame
    std::uint16_t ticks = 0;   // the `ticks` that frame read
};

// A snapshot of the run, without the picture, just after `report`'s frame was drawn.
struct KeptSnapshot {
    FrameReport report;
    Session::Snapshot snapshot;
};

// Fades after which nothing of the picture before them is left: a fade takes 2 from every
// depth byte (3 from every colour byte), so after 128 every byte there before is 0, and a
// pixel that an object drew or not by a depth test against such a byte fades away in 128
// more.
inline constexpr std::uint32_t fades_that_forget = 256;

#if GLOAMWICK_NO_THREADS
struct TimelineLock {
    void lock() {}
    void unlock() {}
};
#else
using TimelineLock = std::mutex;
#endif

class Timeline {
public:
    // The scout runs a session made with `options` (its port trace and sound left out, and
    // without the picture), so its snapshots go into a watched session made with the same
    // machine and speed. It keeps a snapshot every snapshot_interval(options.speed,
    // interval) frames.
    explicit Timeline(const SessionOptions& options, std::uint64_t interval = default_snapshot_interval);
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Scouts up to `frames` more frames; false once the whole run is mapped. Called from
    // one thread only.
    bool scout(std::uint64_t frames);

    // What is known so far; safe from any thread while another scouts.
    bool complete() const;
    std::uint64_t frames_mapped() const;
    // The first frame a seek to `target` draws with the picture: the latest at or before
    // it from which on the straight run's picture at `target` is drawn afresh. The screen
    // after `target` is what the last frame that showed the buffers (p) showed; the
    // buffers before p are drawn afresh from the last frame before p that cleared them,
    // or from the fades_that_forget-th fade back, or from frame 0. Nothing while the
    // scout has not mapped `target`.
    std::optional<std::uint64_t> picture_from(std::uint64_t target) const;
    // The state of the run without the picture just before `frame` is drawn, or as near
    // before it as is kept (start-up's for frame 0); null before the scout has begun.
    // Its frames() tells how many frames it has drawn.
    const Session::Snapshot* snapshot_before(std::uint64_t frame) const;
    std::optional<SceneStart> scene_start(int scene) const;
    // The run's last frame, once the scout has reached the end.
    std::optional<std::uint64_t> last_frame() const;
    // Snapshots kept after a frame (start-up's not counted).
    std::size_t snapshot_count() const;
    // The memory the snapshots hold, card memory they share counted once.
    std::size_t memory_bytes() const;
    std::uint64_t interval() const { return interval_; }
    // Whether the scout draws the picture: it never does, which is what makes the whole
    // map quick (a test holds it to that).
    bool scout_draws_picture() const;

private:
    static SessionOptions scout_options(SessionOptions options);

    const std::uint64_t interval_;
    Session scout_;  // the scouting thread's alone
    PictureSteps steps_so_far_;  // the scout's, after the last frame it drew

    mutable TimelineLock lock_;
    std::optional<Session::Snapshot> start_up_;
    std::deque<KeptSnapshot> snapshots_;  // frame 0, interval, 2 x interval, ...; never moved
    std::deque<std::uint8_t> picture_steps_;  // by frame: the picture_step bits below
    std::array<std::optional<SceneStart>, scene_count + 1> scene_starts_{};  // by scene number
    std::uint64_t frames_mapped_ = 0;
    std::optional<std::uint64_t> last_frame_;
    std::size_t memory_bytes_ = 0;
};

}  // namespace gloamwick::host
