// Work on finished frames away from the thread that runs the demo: the run hands each
// frame over as a copy and goes on with the next one, while worker threads hash it or
// compress it. One worker takes the frames strictly in order (the hash file's chain);
// several take them as they come (PNG files, each complete on its own).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hardware/hardware.h"
#include "host/core/frame_image.h"
#include "pc/vga.h"

namespace gloamwick::host {

// A frame as the workers see it: its number, the `ticks` it read and a copy of the screen,
// of video memory from `first_row` on (the rows above as the previous frame left them).
struct CopiedFrame {
    std::uint64_t frame = 0;
    std::uint16_t ticks = 0;
    int first_row = 0;
    std::uint8_t video_memory[screen_bytes];
    std::uint8_t dac[vga::dac_bytes];
};

class FrameWorkers {
public:
    // Returns false with the sentence in `error` to stop the run.
    using Work = std::function<bool(const CopiedFrame& frame, std::string& error)>;

    // `threads` workers (1: frames in the order handed over); at most `queued` frames wait.
    // A worker with nothing to do sleeps until `wake_after` frames wait (or the last ones
    // are to be finished), so that a quick piece of work does not cost a wake-up a frame.
    FrameWorkers(int threads, int queued, int wake_after, Work work);
    ~FrameWorkers();  // stops without waiting for frames not yet started
    FrameWorkers(const FrameWorkers&) = delete;
    FrameWorkers& operator=(const FrameWorkers&) = delete;

    // Copies the frame for the workers; waits while `queued` frames are waiting already.
    // False once a worker has failed (error() says why).
    bool hand_over(std::uint64_t frame, std::uint16_t ticks, const std::uint8_t* video_memory, const std::uint8_t* dac,
                   int first_row = 0);
    // Waits until every frame handed over is done; false when one failed.
    bool finish();
    // Drops the frames not yet started, waits for those under way.
    void stop();

    std::uint64_t done() const;  // frames whose work succeeded
    std::string error() const;

private:
    void run();

    Work work_;
    mutable std::mutex mutex_;
    std::condition_variable work_waiting_, room_or_idle_;
    std::deque<std::unique_ptr<CopiedFrame>> waiting_;
    std::vector<std::unique_ptr<CopiedFrame>> spare_;
    std::vector<std::thread> threads_;
    std::size_t queued_, wake_after_;
    int busy_ = 0;
    std::uint64_t done_ = 0;
    bool finishing_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    std::string error_;
};

}  // namespace gloamwick::host
