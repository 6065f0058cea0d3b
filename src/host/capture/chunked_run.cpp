// The capture's run cut into chunks at scene starts, each drawn on a core of its own and
// proven where the chunk before it meets one of its checkpoints.
#include "host/capture/chunked_run.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

#include "host/capture/interrupt_signal.h"
#include "host/capture/png_encoder.h"
#include "host/capture/trace_writer.h"
#include "host/core/frame_hash.h"
#include "host/core/frame_image.h"
#include "host/core/timeline.h"

namespace gloamwick::host {
namespace {

// No chunk shorter than this: each costs a start-up, a run-up without the picture and its
// checkpoints, about as much as drawing 60 frames.
constexpr std::uint64_t shortest_chunk = 800;
// The map keeps a snapshot every so many frames (more in a run of millions of frames).
constexpr std::uint64_t map_interval = 256;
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

// Frames on their way out of the chunks, a block at a time: a chunk gathers the bytes its
// frames give (raw or PNG) in a block and hands it over whole, so that the writers wake once
// for many frames.
struct FrameBlock {
    static constexpr std::size_t most_frames = 16;
    struct Frame {
        std::uint64_t frame = 0;
        std::size_t end = 0;  // where its bytes end
    };
    std::vector<std::uint8_t> bytes;
    std::vector<Frame> frames;  // in the order drawn, one after the other
    std::size_t first = 0;      // those before it are left out (drawn before the chunk was proven)

    bool full() const { return frames.size() == most_frames; }
    bool empty() const { return first == frames.size(); }
    std::size_t begin_of(std::size_t i) const { return i == 0 ? 0 : frames[i - 1].end; }
    // A frame's bytes, in one part or more, and then its number.
    void append(const std::uint8_t* data, std::size_t size) { bytes.insert(bytes.end(), data, data + size); }
    void end_frame(std::uint64_t frame) { frames.push_back({frame, bytes.size()}); }
    void clear() {
        bytes.clear();
        frames.clear();
        first = 0;
    }
    // Leaves out the frames before `frame`.
    void keep_from(std::uint64_t frame) {
        while (first < frames.size() && frames[first].frame < frame) ++first;
    }
};

// Writer threads for the blocks, which take them in the order handed over (one thread: and
// write them in that order). A write that fails stops them all.
class FrameBlockWriter {
public:
    using Write = std::function<bool(const FrameBlock& block)>;
    // At most `blocks` blocks at once (0: as many as are asked for; each is kept for reuse).
    FrameBlockWriter(int threads, std::size_t blocks, std::size_t block_bytes, Write write)
        : write_(std::move(write)), most_blocks_(blocks), block_bytes_(block_bytes) {
        const InterruptsBlocked blocked;
        for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { run(); });
    }
    ~FrameBlockWriter() { stop(); }

    // An empty block, once one is free; null once a write failed or the writers stopped.
    std::unique_ptr<FrameBlock> take_block() {
        std::unique_lock lock(mutex_);
        block_free_.wait(lock, [&] {
            return !free_.empty() || most_blocks_ == 0 || made_ < most_blocks_ || failed_ || stopping_;
        });
        if (failed_ || stopping_) return nullptr;
        std::unique_ptr<FrameBlock> block;
        if (!free_.empty()) {
            block = std::move(free_.back());
            free_.pop_back();
            lock.unlock();
        } else {
            ++made_;
            lock.unlock();
            block = std::make_unique<FrameBlock>();
            block->bytes.reserve(block_bytes_);
        }
        block->clear();
        return block;
    }
    // Queues a block to be written.
    void hand_over(std::unique_ptr<FrameBlock> block) {
        if (block->empty()) return give_back(std::move(block));
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(block));
        }
        work_waiting_.notify_one();
    }
    void give_back(std::unique_ptr<FrameBlock> block) {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(std::move(block));
        }
        block_free_.notify_one();
    }
    bool failed() const { return failed_; }
    // Writes what is queued; false when a write failed.
    bool finish() {
        {
            std::unique_lock lock(mutex_);
            finishing_ = true;
            work_waiting_.notify_all();
            idle_.wait(lock, [&] { return (waiting_.empty() && writing_ == 0) || failed_; });
        }
        stop();
        return !failed_;
    }
    // Drops what is queued, waits for the writes under way and ends the threads.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_waiting_.notify_all();
        block_free_.notify_all();
        for (std::thread& thread : threads_)
            if (thread.joinable()) thread.join();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_waiting_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
            if (stopping_) return;
            std::unique_ptr<FrameBlock> block = std::move(waiting_.front());
            waiting_.pop_front();
            ++writing_;
            lock.unlock();
            const bool ok = write_(*block);
            lock.lock();
            --writing_;
            if (!ok) failed_ = true;
            free_.push_back(std::move(block));
            if (failed_) {
                block_free_.notify_all();
                idle_.notify_all();
                return;
            }
            block_free_.notify_one();
            if (finishing_ && waiting_.empty() && writing_ == 0) idle_.notify_all();
        }
    }

    const Write write_;
    const std::size_t most_blocks_, block_bytes_;
    std::mutex mutex_;
    std::condition_variable block_free_, work_waiting_, idle_;
    std::deque<std::unique_ptr<FrameBlock>> waiting_;
    std::vector<std::unique_ptr<FrameBlock>> free_;
    std::size_t made_ = 0;
    int writing_ = 0;
    bool finishing_ = false;
    std::atomic<bool> failed_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Raw frames, from every chunk, into the one file, by one writer thread, each block at its
// place: the file system takes one write into a file at a time, and chunks writing each frame
// themselves at once spent more time waiting on each other than writing (ten threads writing
// frame by frame took 3.1 s of system time for the 889 MB of a whole run, one thread 0.2 s).
//
// A frame may be written more than once: by a chunk that draws it before it is proven, and by
// the chunk that draws it proven. The one proven is written last, since the writer keeps the
// order blocks are handed over in: a chunk hands over its frames before each checkpoint it
// keeps, and the chunk before hands over the frames it draws past its end only once the next
// chunk's checkpoint after them is kept (or none will come); a chunk run again runs on at least
// as far as its first run did.
constexpr std::size_t raw_frame_bytes = screen_bytes + vga::dac_bytes;

bool write_raw_block(OutputFile& file, std::uint64_t first_frame, const FrameBlock& block) {
    const std::size_t begin = block.begin_of(block.first);
    return file.write_at((block.frames[block.first].frame - first_frame) * raw_frame_bytes, block.bytes.data() + begin,
                         block.frames.back().end - begin);
}

// A chunk's raw frames on their way to the writer: the block being filled, and full ones that
// wait for the next chunk's checkpoint.
struct RawFrames {
    FrameBlockWriter* writer = nullptr;
    std::unique_ptr<FrameBlock> filling;
    std::vector<std::unique_ptr<FrameBlock>> full;

    // Adds frame `frame`; false when the writer failed or stopped.
    bool add(std::uint64_t frame, const Screen& screen, bool hold_full) {
        if (!filling && !(filling = writer->take_block())) return false;
        filling->append(screen.video_memory, screen_bytes);
        filling->append(screen.dac, vga::dac_bytes);
        filling->end_frame(frame);
        if (filling->full()) {
            if (hold_full) {
                full.push_back(std::move(filling));
            } else {
                writer->hand_over(std::move(filling));
            }
        }
        return true;
    }
    void hand_over() {
        for (std::unique_ptr<FrameBlock>& block : full) writer->hand_over(std::move(block));
        full.clear();
        if (filling) writer->hand_over(std::move(filling));
    }
    void drop() {
        for (std::unique_ptr<FrameBlock>& block : full) writer->give_back(std::move(block));
        full.clear();
        if (filling) writer->give_back(std::move(filling));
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
    std::uint64_t warm_up_from = 0;    // the first frame it draws with the picture

    // Its own, under the runner's lock: kept at its seam and every checkpoint_step frames
    // after it, up to checkpoint_count of them (none for the first chunk).
    std::deque<Checkpoint> checkpoints;
    bool checkpoints_done = false;  // no more will come

    ChunkOutput output;
    bool ran_to_end = false;  // the run stopped or the script ended in it
    bool script_ended = false;
    bool interrupted = false;
    bool write_failed = false;  // a raw or PNG frame could not be made or written
    // PNG frames, under the runner's lock: until the chunk is proven its full blocks wait here;
    // from then on they go to the writers as they fill, those before `png_from` left out.
    std::vector<std::unique_ptr<FrameBlock>> png_waiting;
    std::optional<std::uint64_t> png_from;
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
    explicit Runner(const ChunkedRunSettings& settings)
        : settings_(settings), threads_(static_cast<std::size_t>(std::max(1, settings.threads))), next_chunk_(threads_) {}

    bool run(const std::function<bool(ChunkOutput&)>& take, ChunkedRunResult& result);

private:
    SessionOptions options(TraceFilter& filter) const;
    Session make_session(TraceFilter& filter) const;
    // Thread `thread` takes its chunks in `order_`: the one at its own number first, then
    // the next not taken.
    void run_thread(std::size_t thread);
    // Draws chunk `index` from frame `from` (the session stands just after frame `from` - 1),
    // its own checkpoints kept when `keep_checkpoints`, until it meets the next chunk, and on
    // to frame `meet_from` at least (past the meeting for the raw frames alone).
    void draw(std::size_t index, std::uint64_t from, Session& session, TraceFilter& filter, bool keep_checkpoints,
              std::uint64_t meet_from = 0);
    // The next chunk's checkpoint `k`, once kept; null when it keeps no such checkpoint.
    const Checkpoint* checkpoint(std::size_t index, std::size_t k);
    // Whether the run draws frame `frame`.
    bool run_draws(std::uint64_t frame) const;
    void finish(Chunk& chunk);
    // PNG frames: frame `frame` compressed into the chunk's block, which goes on when full.
    bool add_png(Chunk& chunk, std::unique_ptr<FrameBlock>& block, const Screen& screen, std::uint64_t frame);
    // A block of the chunk's to the writers once the chunk is proven, else to wait for it.
    void pass_png(Chunk& chunk, std::unique_ptr<FrameBlock> block);
    // The chunk is proven from frame `from` on: what waits goes to the writers.
    void prove_png(Chunk& chunk, std::uint64_t from);
    // The chunk's frames are not the run's: what waits is dropped.
    void drop_png(Chunk& chunk);
    bool write_png_block(const FrameBlock& block);
    void note_error(const std::string& sentence);

    const ChunkedRunSettings& settings_;
    const std::size_t threads_;
    std::vector<std::unique_ptr<Chunk>> chunks_;  // made with the plan
    std::mutex mutex_;
    std::condition_variable changed_;
    RunMap map_;
    bool planned_ = false;  // under the lock: the map is made and the chunks are planned
    std::size_t planned_chunks_ = 0;
    // The order the chunks are taken in: that of the run, but with the last among the threads'
    // first when it is the longest (the finale, where no seam can be: its frames are drawn
    // one after another, and taken last it would end the run late). Taken in the run's order,
    // a chunk that waits for the next one's checkpoints waits for one taken or for a thread to
    // take it, which one will: the chunks before it meet theirs, taken already, and the last
    // chunk waits for none. (Each chunk but the last is longer than its checkpoints reach.)
    std::vector<std::size_t> order_;
    std::atomic<std::size_t> next_chunk_;  // in order_: the next taken after the threads' first
    std::atomic<bool> stopping_ = false;
    std::unique_ptr<FrameBlockWriter> raw_writer_, png_writer_;
    std::string error_;  // under the lock: why a PNG frame could not be made or written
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

SessionOptions Runner::options(TraceFilter& filter) const {
    return session_options(settings_, settings_.trace ? &filter : nullptr);
}

Session Runner::make_session(TraceFilter& filter) const { return Session(options(filter)); }

bool Runner::add_png(Chunk& chunk, std::unique_ptr<FrameBlock>& block, const Screen& screen, std::uint64_t frame) {
    if (!block && !(block = png_writer_->take_block())) return false;
    thread_local FramePngEncoder encoder;
    std::string error;
    const std::vector<std::uint8_t>& png = encoder.encode(screen.video_memory, screen.dac, error);
    if (png.empty()) {
        note_error(error + " (frame " + std::to_string(frame) + ")");
        return false;
    }
    block->append(png.data(), png.size());
    block->end_frame(frame);
    if (block->full()) pass_png(chunk, std::move(block));
    return true;
}

void Runner::pass_png(Chunk& chunk, std::unique_ptr<FrameBlock> block) {
    {
        std::lock_guard lock(mutex_);
        if (!chunk.png_from) {
            chunk.png_waiting.push_back(std::move(block));
            return;
        }
        block->keep_from(*chunk.png_from);
    }
    png_writer_->hand_over(std::move(block));
}

void Runner::prove_png(Chunk& chunk, std::uint64_t from) {
    std::vector<std::unique_ptr<FrameBlock>> waiting;
    {
        std::lock_guard lock(mutex_);
        chunk.png_from = from;
        waiting.swap(chunk.png_waiting);
    }
    for (std::unique_ptr<FrameBlock>& block : waiting) {
        block->keep_from(from);
        png_writer_->hand_over(std::move(block));
    }
}

void Runner::drop_png(Chunk& chunk) {
    std::vector<std::unique_ptr<FrameBlock>> waiting;
    {
        std::lock_guard lock(mutex_);
        chunk.png_from.reset();
        waiting.swap(chunk.png_waiting);
    }
    for (std::unique_ptr<FrameBlock>& block : waiting) png_writer_->give_back(std::move(block));
}

bool Runner::write_png_block(const FrameBlock& block) {
    for (std::size_t i = block.first; i < block.frames.size(); ++i) {
        const std::size_t begin = block.begin_of(i);
        std::string error;
        if (!settings_.write_png(block.frames[i].frame, block.bytes.data() + begin, block.frames[i].end - begin, error)) {
            note_error(error);
            return false;
        }
    }
    return true;
}

void Runner::note_error(const std::string& sentence) {
    std::lock_guard lock(mutex_);
    if (error_.empty()) error_ = sentence;
}

void Runner::draw(std::size_t index, std::uint64_t from, Session& session, TraceFilter& filter, bool keep_checkpoints,
                  std::uint64_t meet_from) {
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
    // Its own checkpoints so far; one step after the last the next chunk has all it needs.
    std::size_t checkpoints_kept = 0;
    bool checkpoints_done = !keep_checkpoints;
    RawFrames raw;
    raw.writer = raw_writer_.get();
    std::unique_ptr<FrameBlock> png;
    // Met before `meet_from`: where, and how much output came before.
    std::optional<std::uint64_t> met_frame;
    std::size_t met_hash_bytes = 0, met_trace_bytes = 0;
    for (;;) {
        if (met_frame && frames >= meet_from) break;
        if (interrupt_requested() || stopping_) {
            chunk.interrupted = true;
            break;
        }
        if ((raw_writer_ && raw_writer_->failed()) || (png_writer_ && png_writer_->failed())) {
            chunk.write_failed = true;
            break;
        }
        if (!checkpoints_done && frames == chunk.first + checkpoints_kept * checkpoint_step) {
            add_hash_lines();
            hashes_waiting = 0;
            // The frames before a checkpoint go to the writer before the chunk before can
            // meet it, and so before that chunk's own of the same frames.
            if (raw.writer) raw.hand_over();
            if (checkpoints_kept == 0 && settings_.at_seam) settings_.at_seam(index, session);
            std::optional<Checkpoint> kept;
            if (checkpoints_kept < checkpoint_count)
                kept = Checkpoint{frames, session.snapshot(), output.hash_lines.size(), output.trace_lines.size()};
            std::lock_guard lock(mutex_);
            if (kept) {
                chunk.checkpoints.push_back(std::move(*kept));
            } else {
                chunk.checkpoints_done = checkpoints_done = true;
            }
            ++checkpoints_kept;
            changed_.notify_all();
        }
        if (!met_frame && frames >= chunk.end && frames == chunk.end + next_meeting * checkpoint_step &&
            run_draws(frames)) {
            // The next chunk's frames from here on are the straight run's if its state here
            // is this chunk's; else this chunk draws on to its next checkpoint.
            const Checkpoint* meeting = checkpoint(index, next_meeting);
            // The next chunk's frames up to here are with the writer: this chunk's go after.
            if (raw.writer) raw.hand_over();
            if (!meeting) {
                chunk.end_state = session.snapshot();
                break;
            }
            if (meeting->frame == frames && meeting->state.same_run_as(session.snapshot())) {
                chunk.met = next_meeting;
                if (frames >= meet_from) break;
                // Met short of where this chunk's first run stopped: it draws on to there for
                // the raw frames alone, over the first run's, as the next chunk draws them.
                add_hash_lines();
                hashes_waiting = 0;
                met_frame = frames;
                met_hash_bytes = output.hash_lines.size();
                met_trace_bytes = output.trace_lines.size();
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
        // Frames past the chunk's end wait for the next chunk's checkpoint after them (none
        // once met: the next chunk's are the same).
        if (raw.writer && frames >= clip_first && !raw.add(frames, session.screen(), frames >= chunk.end && !met_frame)) {
            chunk.write_failed = true;
            break;
        }
        // After a meeting the next chunk's frames are the same.
        if (png_writer_ && frames >= clip_first && frames >= settings_.png_first && frames <= settings_.png_last &&
            !met_frame && !add_png(chunk, png, session.screen(), frames)) {
            chunk.write_failed = true;
            break;
        }
        output.last_ticks = frame->ticks;
        ++frames;
    }
    add_hash_lines();
    filter.recording = false;
    if (met_frame) {
        output.hash_lines.resize(met_hash_bytes);
        output.trace_lines.resize(met_trace_bytes);
        frames = *met_frame;
    }
    if (raw.writer) {
        if (chunk.interrupted || chunk.write_failed) {
            raw.drop();
        } else {
            // Stopped past its end short of a checkpoint: the next chunk's frames up to here first.
            if (frames > chunk.end && !chunk.met && !chunk.end_state) checkpoint(index, next_meeting);
            raw.hand_over();
        }
    }
    if (png) {
        if (chunk.interrupted || chunk.write_failed) {
            png_writer_->give_back(std::move(png));
        } else {
            pass_png(chunk, std::move(png));
        }
    }
    if (keep_checkpoints) {
        std::lock_guard lock(mutex_);
        chunk.checkpoints_done = true;
        changed_.notify_all();
    }
    chunk.frames = frames;
    output.end_frame = frames;
    chunk.exit_status = session.exit_status();
}

void Runner::run_thread(std::size_t thread) {
    TraceFilter filter;
    std::optional<Session> session;
    session.emplace(options(filter));
    // Start-up links the program's routines behind the machine's vectors, which no snapshot
    // holds; a snapshot then puts the run's state in place. The first chunk's start-up is the
    // run's own. Every thread starts up its first chunk's session while the run is mapped.
    std::string start_up_trace;
    if (thread == 0) {
        filter.lines = &start_up_trace;
        filter.from = settings_.clip_first == 0 ? 0 : never;
        filter.recording = true;
    }
    session->start_up();
    filter.recording = false;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return planned_ || stopping_; });
    }
    // Every chunk taken is finished, at once when the run is stopping.
    bool started = true;
    for (std::size_t taken = thread; taken < planned_chunks_; taken = next_chunk_++) {
        const std::size_t index = order_[taken];
        Chunk& chunk = *chunks_[index];
        if (!started) {
            session.reset();
            session.emplace(options(filter));
            session->start_up();
        }
        started = false;
        if (index == 0) {
            chunk.output.trace_lines = std::move(start_up_trace);
        } else if (!stopping_) {
            // Without the picture from the map's snapshot up to the warm-up, and then into the
            // picture, unrecorded, up to the seam: the frame before the chunk's first.
            session->restore(*map_.timeline->snapshot_before(chunk.warm_up_from));
            session->set_picture(false);
            while (session->frames() < chunk.warm_up_from && !stopping_)
                if (!session->next_frame()) break;
            session->set_picture(true);
            while (session->frames() < chunk.first && !stopping_ && !interrupt_requested())
                if (!session->next_frame()) break;
        }
        draw(index, chunk.first, *session, filter, index != 0);
        {
            std::lock_guard lock(mutex_);
            chunk.checkpoints_done = true;
        }
        finish(chunk);
    }
}

void Runner::finish(Chunk& chunk) {
    std::lock_guard lock(mutex_);
    chunk.finished = true;
    changed_.notify_all();
}

bool Runner::run(const std::function<bool(ChunkOutput&)>& take, ChunkedRunResult& result) {
    result = {};
    // One writer for the raw frames, with a block filling in every chunk and room to spare.
    OutputFile* raw_file = settings_.raw;
    const std::uint64_t clip_first = settings_.clip_first;
    if (raw_file)
        raw_writer_ = std::make_unique<FrameBlockWriter>(
            1, 2 * threads_ + 4, FrameBlock::most_frames * raw_frame_bytes,
            [raw_file, clip_first](const FrameBlock& block) { return write_raw_block(*raw_file, clip_first, block); });
    // PNG files go to several writers: the folder takes one new name at a time, but the rest
    // of a file's making goes on beside it.
    constexpr std::size_t png_block_bytes = FrameBlock::most_frames * 8192;
    if (settings_.write_png)
        png_writer_ = std::make_unique<FrameBlockWriter>(settings_.png_writers, 0, png_block_bytes,
                                                         [this](const FrameBlock& block) { return write_png_block(block); });
    std::vector<std::thread> threads;
    {
        // Ctrl+C and its kin go to the main thread, as with the capture's frame workers.
        const InterruptsBlocked blocked;
        for (std::size_t thread = 0; thread < threads_; ++thread) threads.emplace_back([this, thread] { run_thread(thread); });
    }

    // The map, and the chunks' seams at its scene starts.
    RunMap map = map_run(settings_);
    // One thread draws the run as one chunk: it could not draw the next chunk while it waits
    // for its checkpoints.
    const int wanted = threads_ == 1 ? 1 : std::max(settings_.chunks, static_cast<int>(threads_));
    const std::vector<std::uint64_t> seams = seams_at_scene_starts(map, wanted);
    // Which of the map's scene starts each seam is.
    std::vector<std::size_t> seam_starts(seams.size(), 0);
    for (std::size_t k = 1; k < seams.size(); ++k)
        seam_starts[k] = static_cast<std::size_t>(
            std::lower_bound(map.scene_starts.begin(), map.scene_starts.end(), seams[k]) - map.scene_starts.begin());
    {
        std::lock_guard lock(mutex_);
        map_ = std::move(map);
        planned_chunks_ = seams.size();
        for (std::size_t k = 0; k < seams.size(); ++k) {
            Chunk& chunk = *chunks_.emplace_back(std::make_unique<Chunk>());
            chunk.first = seams[k];
            chunk.end = k + 1 == seams.size() ? no_frame : seams[k + 1];
            chunk.warm_up_from = k == 0 ? 0 : map_.warm_up_from[seam_starts[k]];
            chunk.output.first_frame = chunk.first;
        }
        order_.resize(seams.size());
        for (std::size_t k = 0; k < seams.size(); ++k) order_[k] = k;
        const auto length = [&](std::size_t k) { return (k + 1 == seams.size() ? map_.frames : seams[k + 1]) - seams[k]; };
        const std::size_t last = seams.size() - 1;
        bool last_longest = last >= threads_;
        for (std::size_t k = 0; k < last && last_longest; ++k) last_longest = length(k) <= length(last);
        if (last_longest) std::rotate(order_.begin() + static_cast<std::ptrdiff_t>(threads_) - 1,
                                      order_.begin() + static_cast<std::ptrdiff_t>(last), order_.end());
        // The first chunk is the run's from its start.
        chunks_.front()->checkpoints_done = true;
        chunks_.front()->png_from = 0;
        planned_ = true;
        changed_.notify_all();
    }
    result.chunks = seams.size();

    // The raw frames' file takes its room at once (the file's error says why it could not).
    const std::uint64_t mapped = map_.frames > clip_first ? map_.frames - clip_first : 0;
    bool ok = !raw_file || raw_file->reserve(mapped * raw_frame_bytes);
    // The chunk before, proven, and where the chunk now taken is proven from: its checkpoint
    // that the one before met, or none (it runs again from the one before's end).
    Chunk* previous = nullptr;
    for (std::size_t index = 0; ok && index < planned_chunks_; ++index) {
        Chunk& chunk = *chunks_[index];
        // Proven as soon as the chunk before met it: its PNG frames go out while it draws on.
        if (png_writer_ && previous && previous->met) {
            std::uint64_t from;
            {
                std::lock_guard lock(mutex_);
                from = chunk.checkpoints[*previous->met].frame;
            }
            prove_png(chunk, from);
        }
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return chunk.finished; });
        }
        if (chunk.interrupted || chunk.write_failed) {
            // Where the run had got to: this chunk is the first not finished.
            result.frames = chunk.frames;
            result.interrupted = chunk.interrupted;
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
            // it runs again from the state the chunk before ended in, on to where it first
            // stopped at least, so that its raw frames are written over all of the first run's.
            // Its PNG frames are all the run's again's.
            ++result.chunks_run_again;
            const std::uint64_t first_run_end = chunk.frames;
            chunk.end_state.reset();
            chunk.met.reset();
            chunk.ran_to_end = chunk.script_ended = false;
            if (png_writer_) {
                drop_png(chunk);
                prove_png(chunk, previous->frames);
            }
            TraceFilter filter;
            Session session = make_session(filter);
            session.start_up();
            session.restore(*previous->end_state);
            draw(index, previous->frames, session, filter, false, raw_writer_ ? first_run_end : 0);
            if (chunk.interrupted || chunk.write_failed) {
                result.interrupted = chunk.interrupted;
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
    const bool finishing = ok && !result.interrupted;
    if (raw_writer_) {
        const std::uint64_t kept = result.frames > clip_first ? result.frames - clip_first : 0;
        if (!finishing) {
            raw_writer_->stop();
        } else if (!raw_writer_->finish() || !raw_file->set_length(kept * raw_frame_bytes)) {
            ok = false;
        }
    }
    if (png_writer_) {
        if (!finishing) {
            png_writer_->stop();
        } else if (!png_writer_->finish()) {
            ok = false;
        }
    }
    result.error = error_;
    return ok && !result.interrupted;
}

}  // namespace

RunMap map_run(const ChunkedRunSettings& settings) {
    RunMap map;
    auto timeline = std::make_shared<Timeline>(session_options(settings, nullptr), map_interval);
    // Mapped in slices, so that Ctrl+C is seen.
    constexpr std::uint64_t slice = 4096;
    for (;;) {
        if (interrupt_requested()) break;
        std::uint64_t frames = slice;
        if (settings.stop_before)
            frames = std::min(frames, *settings.stop_before - std::min(*settings.stop_before, timeline->frames_mapped()));
        if (frames == 0 || !timeline->scout(frames)) break;
    }
    map.frames = timeline->frames_mapped();
    for (int scene = 2; scene <= scene_count; ++scene) {
        const std::optional<SceneStart> start = timeline->scene_start(scene);
        if (!start || start->frame == 0 || start->frame >= map.frames) continue;
        map.scene_starts.push_back(start->frame);
        map.scenes.push_back(scene);
        // The state just after the frame before the seam holds the picture drawn from here.
        map.warm_up_from.push_back(timeline->picture_from(start->frame - 1).value_or(0));
    }
    map.timeline = std::move(timeline);
    return map;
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
        if (map.scene_starts[i] - map.warm_up_from[i] <= length / 3) starts.push_back(map.scene_starts[i]);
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
    Runner runner(settings);
    return runner.run(take, result);
}

int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace gloamwick::host
