// A capture's run on several cores, frame for frame the straight run's. A quick pass without
// the picture (the scout) keeps a snapshot a little before each seam; the run is cut at the
// seams into chunks, each drawn on a thread of its own: a chunk restores the scout's snapshot,
// draws its way into the picture up to its seam unreported, keeps its whole state there, and
// goes on with its own frames. A chunk is proven when its state at the seam equals the state
// the chunk before it (proven itself) ended in, frame buffers, video memory, DAC and card
// included; the first chunk runs from the start. A chunk that is not proven is run again from
// the state its predecessor ended in. So every chunk's frames and port accesses are the
// straight run's by construction; which chunks had to run again changes only the time taken.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/output_file.h"
#include "host/core/session.h"
#include "host/core/timeline.h"

namespace gloamwick::host {

// What one chunk gives, in the capture's formats, kept until the chunk is proven and then
// handed on in the order of the run.
struct ChunkOutput {
    std::uint64_t first_frame = 0;  // the chunk's frames: first_frame to end_frame - 1
    std::uint64_t end_frame = 0;
    std::string hash_lines;  // "FRAME TICKS HASH" lines of its frames in the clip
    std::string trace_lines;  // its port accesses in the clip, one line each
    std::uint16_t last_ticks = 0;  // the `ticks` its last frame read
};

struct ChunkedRunSettings {
    SessionOptions run;  // its trace is the runner's own
    // Frames from `clip_first` on are given; the run stops before drawing frame `stop_before`
    // (time still moves to it, as the straight run moves it); none: at the script's end.
    std::uint64_t clip_first = 0;
    std::optional<std::uint64_t> stop_before;
    // The stop is the clip's end: its port accesses end at the time of the frame not drawn.
    bool stop_at_clip_end = false;
    int threads = 2;
    // The run is cut into about this many chunks (0: one a thread), which the threads take in
    // the order of the run: with more chunks than threads, chunks are proven one after
    // another through the run rather than all near its end.
    int chunks = 0;
    bool hashes = false;
    bool trace = false;
    // Raw frames into this file, open and written beside its name (not in place): each frame
    // at its place, by one writer thread; a frame a chunk draws before it is proven is
    // written over by the chunk that draws it proven, and the file is cut to the run's frames.
    OutputFile* raw = nullptr;
    // PNG frames png_first to png_last (of those in the clip), each compressed by the chunk
    // that draws it and, once the chunk is proven, handed to `write_png` by one of
    // `png_writers` threads, in no order; false (with the sentence in `error`) stops the run.
    std::function<bool(std::uint64_t frame, const std::uint8_t* png, std::size_t bytes, std::string& error)> write_png;
    std::uint64_t png_first = 0, png_last = ~std::uint64_t{0};
    int png_writers = 2;
    // For tests: called with each chunk's number (from 1) and session at its seam, before it
    // keeps its first checkpoint, so that a test can spoil a seam.
    std::function<void(std::size_t chunk, Session& session)> at_seam;
};

struct ChunkedRunResult {
    std::uint64_t frames = 0;      // frames drawn, from 0, as the straight run counts them
    bool script_ended = false;     // the script ended (shutdown ran) rather than a stop
    std::uint8_t exit_status = 0;  // the program's, as its session had it at the end
    std::uint64_t chunks = 0;
    std::uint64_t chunks_run_again = 0;  // those whose seam did not hold
    std::uint64_t chunks_met_late = 0;   // those proven at a checkpoint after their seam
    bool interrupted = false;
    std::string error;  // why a PNG frame could not be made or written
};

// Where the run's scenes start, from a pass without the picture (the port trace and the
// frame reports are the same), and its frames: the seeking's timeline of the run
// (timeline.h), with its snapshots and each frame's picture steps.
struct RunMap {
    std::uint64_t frames = 0;
    std::vector<std::uint64_t> scene_starts;  // the first frame of every scene after the first
    std::vector<int> scenes;                  // the scene that starts at each of them
    // For each of them, the first frame a chunk that starts there draws with the picture
    // (before it, it runs without the picture from the timeline's snapshot), so that its
    // state at the seam is the straight run's (Timeline::picture_from): from the last frame
    // that cleared the buffers before the last that showed them (two frames before most
    // scene starts; scene 39's last frames for scenes 41 to 43, as scenes 40 to 42 show
    // nothing), or from far enough back for a trail to fade out.
    std::vector<std::uint64_t> warm_up_from;
    std::shared_ptr<const Timeline> timeline;  // none in a map made by hand
};
RunMap map_run(const ChunkedRunSettings& settings);

// The chunks' first frames for `threads` cores: 0, then scene starts about a thread's share
// of the run apart, each chunk at least 800 frames long, at none whose warm-up (from
// map.warm_up_from) would be more than a third of a share. A scene's first frame is the seam, since a scene's entry draws
// its backdrop and what it keeps in its buffers, which a chunk warming up from within the
// scene would never see drawn; it warms up in the scene before.
std::vector<std::uint64_t> seams_at_scene_starts(const RunMap& map, int threads);

// Runs the capture's frames as above. `take` receives every proven chunk's output in the
// order of the run (false stops the run). False when the run stopped: a `take` that failed,
// or an interruption (the result says so).
bool run_in_chunks(const ChunkedRunSettings& settings, const std::function<bool(ChunkOutput&)>& take,
                   ChunkedRunResult& result);

// The processors this process may run on (its affinity mask), at least 1.
int usable_cores();

}  // namespace gloamwick::host
