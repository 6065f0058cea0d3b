// The whole run mapped out ahead of the watcher, so that seeking anywhere is quick. A
// scouting session of its own runs the demo from the start, deterministically, unseen and
// silent, and keeps what seeking needs: a snapshot every `interval` frames, the first frame
// of each scene and the last frame. Seeking restores the nearest snapshot at or before
// the frame wanted into the watched session and runs on from there (seeking.h).
//
// One thread may scout while others read: snapshots, once kept, stay where they are and
// are never changed, and what is known is published under a lock. A threadless build (the
// browser page, GLOAMWICK_NO_THREADS) scouts in slices on its one thread and takes none.
//
// Memory: every snapshot holds the machine and the demo (about 220 KB: video memory, the
// demo's three buffers, its tables), and the card's memory (1 MB) is shared by all of them
// while the card holds the same bytes, which it does from the song's upload on.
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
// as many more as keep the whole run within most_snapshots. A seek then runs on at most
// that many frames unseen (5,400 at 10,000 frames a second, a fifth of a second).
std::uint64_t snapshot_interval(const MachineSpeed& speed, std::uint64_t wanted);

struct SceneStart {
    std::uint64_t frame = 0;   // the scene's first frame
    std::uint16_t ticks = 0;   // the `ticks` that frame read
};

// A snapshot of the run just after `report`'s frame was drawn: restoring it shows that frame.
struct KeptSnapshot {
    FrameReport report;
    Session::Snapshot snapshot;
};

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
    // The scout runs a session made with `options` (its port trace and sound left out), so
    // its snapshots go into a watched session made with the same machine and speed. It
    // keeps a snapshot every snapshot_interval(options.speed, interval) frames.
    explicit Timeline(const SessionOptions& options, std::uint64_t interval = default_snapshot_interval);
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Scouts up to `frames` more frames; false once the whole run is mapped. Called from
    // one thread only.
    bool scout(std::uint64_t frames);

    // What is known so far; safe from any thread while another scouts.
    bool complete() const;
    std::uint64_t frames_mapped() const;
    // The snapshot of the latest frame at or before `frame` that has one; null before the
    // scout has kept its first (frame 0).
    const KeptSnapshot* snapshot_at_or_before(std::uint64_t frame) const;
    std::optional<SceneStart> scene_start(int scene) const;
    // The run's last frame, once the scout has reached the end.
    std::optional<std::uint64_t> last_frame() const;
    std::size_t snapshot_count() const;
    // The memory the snapshots hold, card memory they share counted once.
    std::size_t memory_bytes() const;
    std::uint64_t interval() const { return interval_; }

private:
    static SessionOptions scout_options(SessionOptions options);

    const std::uint64_t interval_;
    Session scout_;  // the scouting thread's alone

    mutable TimelineLock lock_;
    std::deque<KeptSnapshot> snapshots_;  // frame 0, interval, 2 x interval, ...; never moved
    std::array<std::optional<SceneStart>, scene_count + 1> scene_starts_{};  // by scene number
    std::uint64_t frames_mapped_ = 0;
    std::optional<std::uint64_t> last_frame_;
    std::size_t memory_bytes_ = 0;
};

}  // namespace gloamwick::host
