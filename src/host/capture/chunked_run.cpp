// The capture's run cut into chunks at scene starts, each drawn on a core of its own and
// proven where the chunk before it meets one of its checkpoints.
#include "host/capture/chunked_run.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

#include "host/capture/interrupt_signal.h"
#include "host/capture/trace_writer.h"
#include "host/core/frame_hash.h"

namespace gloamwick::host {
namespace {

// A chunk draws the picture for a few frames before its seam, after a run without it from the
// map's snapshot; how many depends on what the frames before the seam leave in the colour and
// depth buffers and on the screen for the scene that starts there. Most scenes end each frame
// by clearing the buffers, so the picture at their seam comes from its last few frames (three
// were enough at 20, 50, 70 and 500 frames a second). The frames before scenes 19 and 26 to 30
// fade the buffers into trails instead, which take up to 96 frames to fade out. Scenes 40 to
// 42 draw only the flame and present nothing, so from scene 41 on the screen still shows what
// scene 39 drew last: a chunk there warms up from scene 39's last frames, a long way back from
// scenes 42 and 43, which are then no seams. The seam check catches every place where this is
// not enough; that costs only time.
constexpr std::uint64_t warm_up_after_clearing = 4;
constexpr std::uint64_t warm_up_after_trails = 100;
constexpr int first_scene_without_picture = 40;
bool follows_trails(int scene) { return scene == 19 || (scene >= 26 && scene <= 30); }
// No chunk shorter than this: each costs a start-up, a run-up without the picture and its
// checkpoints, about as much as drawing 60 frames.
constexpr std::uint64_t shortest_chunk = 800;
constexpr pc::PitClock never = ~pc::PitClock{0};
constexpr std::uint64_t no_frame = ~std::uint64_t{0};
// A chunk keeps its state at its seam and every so many frames after it, for the chunk
// before it to meet; one that meets none of them runs again.
constexpr std::uint64_t checkpoint_step = 24;
constexpr std::size_t checkpoint_count = 12;

// Which port accesses a chunk keeps: those from its seam on, within the clip's times.
struct TraceFilter {
    bool recording = false;
    pc::PitClock from = never, to = never;
    std::string* lines = nullptr;

    void take(const pc::PortAccess& access) {
        if (!recording || access.clock < from || access.clock >= to) return;
        char line[64];
        lines->append(line, TraceWriter::format(access, line));
    }
};

// A chunk's state at one of its first frames, kept for the chunk before it to meet: the
// session just after frame `frame` - 1, and how much of the chunk's output came before.
struct Checkpoint {
    std::uint64_t frame = 0;
    Session::Snapshot state;
    std::size_t hash_bytes = 0, trace_bytes = 0;
};

struct Chunk {
    std::uint64_t first = 0, end = 0;  // its frames as planned: first to end - 1
    std::uint64_t warm_up_from = 0;    // the picture is drawn from the frame after this on

    // Its own, under the runner's lock: kept at its seam and every checkpoint_step frames
    // after it, up to checkpoint_count of them (none for the first chunk).
    std::deque<Checkpoint> checkpoints;
    bool checkpoints_done = false;  // no more will come

    ChunkOutput output;
    bool exists = false;      // the run reaches its first frame
    bool ran_to_end = false;  // the run stopped or the script ended in it
    bool script_ended = false;
    bool interrupted = false;
    // Where it stopped: having met the next chunk's checkpoint `met` (its state there equal),
    // or with its state kept in `end_state` when it met none.
    std::optional<std::size_t> met;
    std::optional<Session::Snapshot> end_state;
    std::uint64_t frames = 0;  // frames drawn when it stopped
    std::uint8_t exit_status = 0;
    bool finished = false;  // under the runner's lock
};

class Runner {
public:
    // At most one chunk for each of the threads.
    Runner(const ChunkedRunSettings& settings, int threads) : settings_(settings) {
        for (int k = 0; k < std::max(1, threads); ++k) chunks_.push_back(std::make_unique<Chunk>());
        chunks_.front()->exists = true;
        chunks_.front()->checkpoints_done = true;
    }

    bool run(const std::function<bool(ChunkOutput&)>& take, ChunkedRunResult& result);

private:
    Session make_session(TraceFilter& filter) const;
    void run_chunk(std::size_t index);
    // Draws chunk `index` from frame `from` (the session stands just after frame `from` - 1),
    // its own checkpoints kept when `keep_checkpoints`, until it meets the next chunk.
    void draw(std::size_t index, std::uint64_t from, Session& session, TraceFilter& filter, bool keep_checkpoints);
    // The next chunk's checkpoint `k`, once kept; null when it keeps no such checkpoint.
    const Checkpoint* checkpoint(std::size_t index, std::size_t k);
    // Whether the run draws frame `frame`.
    bool run_draws(std::uint64_t frame) const;
    void finish(Chunk& chunk);

    const ChunkedRunSettings& settings_;
    std::vector<std::unique_ptr<Chunk>> chunks_;  // planned: the first `planned_chunks_`
    std::mutex mutex_;
    std::condition_variable changed_;
    RunMap map_;
    bool planned_ = false;  // under the lock: the map is made and the chunks are planned
    std::size_t planned_chunks_ = 0;
    std::atomic<bool> stopping_ = false;
};

SessionOptions session_options(const ChunkedRunSettings& settings, TraceFilter* filter) {
    SessionOptions options = settings.run;
    options.sound_rate = 0;
    options.trace = nullptr;
    if (filter) options.trace = [filter](const pc::PortAccess& access) { filter->take(access); };
    return options;
}

bool Runner::run_draws(std::uint64_t frame) const { return frame < map_.frames; }

const Checkpoint* Runner::checkpoint(std::size_t index, std::size_t k) {
    if (index + 1 >= planned_chunks_) return nullptr;
    Chunk& next = *chunks_[index + 1];
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return next.checkpoints.size() > k || next.checkpoints_done || stopping_; });
    return next.checkpoints.size() > k ? &next.checkpoints[k] : nullptr;
}

Session Runner::make_session(TraceFilter& filter) const {
    return Session(session_options(settings_, settings_.trace ? &filter : nullptr));
}

void Runner::draw(std::size_t index, std::uint64_t from, Session& session, TraceFilter& filter, bool keep_checkpoints) {
    Chunk& chunk = *chunks_[index];
    const std::uint64_t clip_first = settings_.clip_first;
    std::uint64_t frames = from;
    ChunkOutput& output = chunk.output;
    output.first_frame = from;
    output.hash_lines.clear();
    if (from != 0) output.trace_lines.clear();
    filter.lines = &output.trace_lines;
    if (from != 0) filter.from = clip_first == 0 || frames > clip_first ? 0 : never;
    filter.to = never;
    filter.recording = true;
    // Frames wait for their hashes until four are drawn, or their place in the output is
    // needed (a checkpoint, the chunk's end).
    FrameBatchHasher hasher;
    std::array<FrameReport, FrameBatchHasher::lanes> hashing{};
    const auto add_hash_lines = [&] {
        std::uint64_t hashes[FrameBatchHasher::lanes];
        const int count = hasher.take(hashes);
        for (int i = 0; i < count; ++i) {
            char line[64];
            const int length = std::snprintf(line, sizeof line, "%llu %u %016llx\n",
                                             static_cast<unsigned long long>(hashing[i].frame), hashing[i].ticks,
                                             static_cast<unsigned long long>(hashes[i]));
            output.hash_lines.append(line, static_cast<std::size_t>(length));
        }
    };
    int hashes_waiting = 0;
    const bool stop_is_clip_end = settings_.stop_before.has_value() && settings_.stop_at_clip_end;
    std::size_t next_meeting = 0;  // the next chunk's checkpoint to meet
    for (;;) {
        if (interrupt_requested() || stopping_) {
            chunk.interrupted = true;
            break;
        }
        if (keep_checkpoints && frames == chunk.first + chunk.checkpoints.size() * checkpoint_step &&
            chunk.checkpoints.size() < checkpoint_count) {
            add_hash_lines();
            hashes_waiting = 0;
            Checkpoint kept{frames, session.snapshot(), output.hash_lines.size(), output.trace_lines.size()};
            std::lock_guard lock(mutex_);
            chunk.checkpoints.push_back(std::move(kept));
            if (chunk.checkpoints.size() == checkpoint_count) chunk.checkpoints_done = true;
            changed_.notify_all();
        }
        if (frames >= chunk.end && frames == chunk.end + next_meeting * checkpoint_step && run_draws(frames)) {
            // The next chunk's frames from here on are the straight run's if its state here
            // is this chunk's; else this chunk draws on to its next checkpoint.
            const Checkpoint* meeting = checkpoint(index, next_meeting);
            if (!meeting) {
                chunk.end_state = session.snapshot();
                break;
            }
            if (meeting->frame == frames && meeting->state.same_run_as(session.snapshot())) {
                chunk.met = next_meeting;
                break;
            }
            ++next_meeting;
        }
        const bool stop = settings_.stop_before && frames == *settings_.stop_before;
        if (frames == clip_first && clip_first > 0) filter.from = session.next_frame_time();
        if (stop && stop_is_clip_end) filter.to = session.next_frame_time();
        session.advance();
        std::optional<FrameReport> frame;
        if (!stop) frame = session.run_frame();
        if (!frame) {
            chunk.ran_to_end = true;
            chunk.script_ended = !stop;
            break;
        }
        // A chunk that draws a frame the run does not have went astray before its seam: what
        // it drew is never used, since the chunk before it does not meet it.
        if (frames >= map_.frames) break;
        if (frames >= clip_first && settings_.hashes) {
            const Screen screen = session.screen();
            hashing[hashes_waiting++] = *frame;
            if (hasher.add(screen.video_memory, screen.dac)) {
                add_hash_lines();
                hashes_waiting = 0;
            }
        }
        output.last_ticks = frame->ticks;
        ++frames;
    }
    add_hash_lines();
    filter.recording = false;
    if (keep_checkpoints) {
        std::lock_guard lock(mutex_);
        chunk.checkpoints_done = true;
        changed_.notify_all();
    }
    chunk.frames = frames;
    output.end_frame = frames;
    chunk.exit_status = session.exit_status();
}

void Runner::run_chunk(std::size_t index) {
    Chunk& chunk = *chunks_[index];
    TraceFilter filter;
    Session session = make_session(filter);
    // Start-up links the program's routines behind the machine's vectors, which no snapshot
    // holds; a snapshot then puts the run's state in place. The first chunk's start-up is
    // the run's own. Every chunk starts up while the run is being mapped.
    if (index == 0) {
        filter.lines = &chunk.output.trace_lines;
        filter.from = settings_.clip_first == 0 ? 0 : never;
        filter.recording = true;
    }
    session.start_up();
    filter.recording = false;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return planned_ || stopping_; });
    }
    if (chunk.exists && !stopping_) {
        if (index != 0) {
            // Without the picture from the map's snapshot up to the warm-up, and then into the
            // picture, unrecorded, up to the seam: the frame before the chunk's first.
            const std::uint64_t from = std::min<std::uint64_t>(chunk.warm_up_from / map_.interval, map_.snapshots.size() - 1);
            session.restore(map_.snapshots[from]);
            session.set_picture(false);
            while (session.frames() <= chunk.warm_up_from && !stopping_)
                if (!session.next_frame()) break;
            session.set_picture(true);
            while (session.frames() < chunk.first && !stopping_ && !interrupt_requested())
                if (!session.next_frame()) break;
        }
        draw(index, chunk.first, session, filter, index != 0);
    }
    {
        std::lock_guard lock(mutex_);
        chunk.checkpoints_done = true;
    }
    finish(chunk);
}

void Runner::finish(Chunk& chunk) {
    std::lock_guard lock(mutex_);
    chunk.finished = true;
    changed_.notify_all();
}

bool Runner::run(const std::function<bool(ChunkOutput&)>& take, ChunkedRunResult& result) {
    result = {};
    // Ctrl+C and its kin go to the main thread, as with the capture's frame workers.
    sigset_t interrupts, before;
    sigemptyset(&interrupts);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &before);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < chunks_.size(); ++index) threads.emplace_back([this, index] { run_chunk(index); });
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);

    // The map, and the chunks' seams at its scene starts.
    RunMap map = map_run(settings_);
    const std::vector<std::uint64_t> seams = seams_at_scene_starts(map, static_cast<int>(chunks_.size()));
    // Which of the map's scene starts each seam is.
    std::vector<std::size_t> seam_starts(seams.size(), 0);
    for (std::size_t k = 1; k < seams.size(); ++k)
        seam_starts[k] = static_cast<std::size_t>(
            std::lower_bound(map.scene_starts.begin(), map.scene_starts.end(), seams[k]) - map.scene_starts.begin());
    {
        std::lock_guard lock(mutex_);
        map_ = std::move(map);
        planned_chunks_ = seams.size();
        for (std::size_t k = 0; k < chunks_.size(); ++k) {
            Chunk& chunk = *chunks_[k];
            chunk.exists = k < seams.size();
            if (!chunk.exists) continue;
            chunk.first = seams[k];
            chunk.end = k + 1 == seams.size() ? no_frame : seams[k + 1];
            chunk.warm_up_from = k == 0 ? 0 : warm_up_from(map_, seam_starts[k]);
            chunk.output.first_frame = chunk.first;
        }
        planned_ = true;
        changed_.notify_all();
    }
    result.chunks = seams.size();

    bool ok = true;
    // The chunk before, proven, and where the chunk now taken is proven from: its checkpoint
    // that the one before met, or none (it runs again from the one before's end).
    Chunk* previous = nullptr;
    for (std::size_t index = 0; index < planned_chunks_; ++index) {
        Chunk& chunk = *chunks_[index];
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return chunk.finished; });
        }
        if (!chunk.exists) break;
        if (chunk.interrupted) {
            result.interrupted = true;
            ok = false;
            break;
        }
        std::size_t hash_from = 0, trace_from = 0;
        if (previous && previous->met) {
            const Checkpoint& met = chunk.checkpoints[*previous->met];
            if (*previous->met > 0) ++result.chunks_met_late;
            hash_from = met.hash_bytes;
            trace_from = met.trace_bytes;
            chunk.output.first_frame = met.frame;
        } else if (previous) {
            // Met nowhere: this chunk drew from a state that was not the straight run's, so
            // it runs again from the state the chunk before ended in.
            ++result.chunks_run_again;
            chunk.end_state.reset();
            chunk.met.reset();
            chunk.ran_to_end = chunk.script_ended = false;
            TraceFilter filter;
            Session session = make_session(filter);
            session.start_up();
            session.restore(*previous->end_state);
            draw(index, previous->frames, session, filter, false);
            if (chunk.interrupted) {
                result.interrupted = true;
                ok = false;
                break;
            }
        }
        if (previous) previous->end_state.reset();
        ChunkOutput& output = chunk.output;
        output.hash_lines.erase(0, hash_from);
        output.trace_lines.erase(0, trace_from);
        result.frames = chunk.frames;
        result.script_ended = chunk.script_ended;
        result.exit_status = chunk.exit_status;
        if (!take(output)) {
            ok = false;
            break;
        }
        output = {};
        if (chunk.ran_to_end) break;
        {
            std::lock_guard lock(mutex_);
            chunk.checkpoints.clear();
        }
        previous = &chunk;
    }
    stopping_ = true;
    {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    for (std::thread& thread : threads) thread.join();
    if (interrupt_requested()) result.interrupted = true;
    return ok && !result.interrupted;
}

}  // namespace

RunMap map_run(const ChunkedRunSettings& settings) {
    SessionOptions options = session_options(settings, nullptr);
    options.picture = false;
    Session session(options);
    session.start_up();
    RunMap map;
    int scene = 0;
    while (!(settings.stop_before && session.frames() >= *settings.stop_before) && !interrupt_requested()) {
        const std::optional<FrameReport> report = session.next_frame();
        if (!report) break;
        if (report->frame % map.interval == 0) map.snapshots.push_back(session.snapshot());
        if (report->scene != scene && report->frame != 0) {
            map.scene_starts.push_back(report->frame);
            map.scenes.push_back(report->scene);
        }
        scene = report->scene;
        map.frames = report->frame + 1;
    }
    return map;
}

std::uint64_t warm_up_from(const RunMap& map, std::size_t start) {
    const std::uint64_t seam = map.scene_starts[start];
    const int scene = start < map.scenes.size() ? map.scenes[start] : 0;
    // Where the picture the seam needs began to be drawn: the seam itself, or the last frames
    // of scene 39 for a seam after the flame's scenes started.
    std::uint64_t history = seam;
    if (scene > first_scene_without_picture) {
        history = 0;
        for (std::size_t i = 0; i < start; ++i)
            if (map.scenes[i] == first_scene_without_picture) history = map.scene_starts[i];
    }
    const std::uint64_t frames = follows_trails(scene) ? warm_up_after_trails : warm_up_after_clearing;
    return history > frames ? history - frames : 0;
}

std::vector<std::uint64_t> seams_at_scene_starts(const RunMap& map, int threads) {
    const std::uint64_t most_chunks = std::max<std::uint64_t>(1, map.frames / shortest_chunk);
    threads = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(1, threads)), most_chunks));
    std::vector<std::uint64_t> seams{0};
    const std::uint64_t length = map.frames / static_cast<std::uint64_t>(std::max(1, threads));
    if (threads <= 1 || length == 0) return seams;
    // The scene starts a chunk may start at: those whose warm-up is a small part of a chunk.
    std::vector<std::uint64_t> starts;
    for (std::size_t i = 0; i < map.scene_starts.size(); ++i)
        if (map.scene_starts[i] - warm_up_from(map, i) <= length / 8) starts.push_back(map.scene_starts[i]);
    // Past the last of them the run's end stands in for the next start, which is no seam.
    for (std::size_t i = 0; i <= starts.size() && seams.size() < static_cast<std::size_t>(threads);) {
        const bool at_end = i == starts.size();
        const std::uint64_t start = at_end ? map.frames : starts[i];
        const std::uint64_t wanted = seams.back() + length;
        if (start < wanted) {
            ++i;
            continue;
        }
        // The scene start nearest the wanted length: this one, or the one before it when
        // that is nearer and leaves the chunk at least half the length (and after the last
        // start, the chunk from it to the end too).
        std::uint64_t seam = at_end ? 0 : start;
        if (i > 0) {
            const std::uint64_t before = starts[i - 1];
            const bool nearer = at_end ? map.frames - before >= length / 2 : wanted - before < start - wanted;
            if (before > seams.back() + length / 2 && nearer) seam = before;
        }
        if (seam <= seams.back()) break;
        seams.push_back(seam);
        if (seam == start) ++i;
    }
    return seams;
}

bool run_in_chunks(const ChunkedRunSettings& settings, const std::function<bool(ChunkOutput&)>& take,
                   ChunkedRunResult& result) {
    Runner runner(settings, settings.threads);
    return runner.run(take, result);
}

int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace gloamwick::host
