/*
 * Passes copied frames from the running thread to worker threads through one bounded queue, with
 * one mutex guarding the queue, the spare copies, the counters and the flags. hand_over() fills a
 * copy and queues it, run() takes it out and calls the work without the lock, and the used copy
 * goes back to the spares. The first failure empties the queue and turns later frames away;
 * finish() drains the queue, then joins the workers through stop().
 */
#include "host/capture/frame_workers.h"

#include "hardware/hardware.h"
#include "host/capture/interrupt_signal.h"

#include <algorithm>
#include <cstring>

namespace gloamwick::host {

// `wake_after` is held to 1 to `queued`: with 4 and 9 given it becomes 4. A larger value would
// leave hand_over() waiting on a full queue while the workers still slept.
FrameWorkers::FrameWorkers(int threads, int queued, int wake_after, Work work)
    : work_(std::move(work)),
      queued_(static_cast<std::size_t>(std::max(1, queued))),
      wake_after_(static_cast<std::size_t>(std::clamp(wake_after, 1, std::max(1, queued)))) {
    // Ctrl+C and its kin go to the thread that runs the demo, never to a worker.
    const InterruptsBlocked blocked;
    for (int i = 0; i < (threads < 1 ? 1 : threads); ++i) threads_.emplace_back([this] { run(); });
}

FrameWorkers::~FrameWorkers() { stop(); }

bool FrameWorkers::hand_over(std::uint64_t frame, std::uint16_t ticks, const std::uint8_t* video_memory,
                             const std::uint8_t* dac, int first_row) {
    std::unique_ptr<CopiedFrame> copy;
    {
        std::unique_lock lock(mutex_);
        room_or_idle_.wait(lock, [this] { return waiting_.size() < queued_ || failed_ || stopping_; });
        if (failed_ || stopping_) return false;
        if (!spare_.empty()) {
            copy = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    // The copy is made without the lock, so workers can take and return frames meanwhile.
    if (!copy) copy = std::make_unique<CopiedFrame>();
    copy->frame = frame;
    copy->ticks = ticks;
    copy->first_row = first_row;
    const std::size_t first_byte = static_cast<std::size_t>(first_row) * screen_width;
    std::memcpy(copy->video_memory + first_byte, video_memory + first_byte, screen_bytes - first_byte);
    std::memcpy(copy->dac, dac, vga::dac_bytes);
    bool wake;
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(copy));
        wake = waiting_.size() >= wake_after_;
    }
    if (wake) work_waiting_.notify_one();
    return true;
}

void FrameWorkers::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_waiting_.wait(lock, [this] {
            return waiting_.size() >= wake_after_ || (finishing_ && !waiting_.empty()) || stopping_;
        });
        if (waiting_.empty()) return;  // stopping, and nothing left that was asked for
        // Awake: everything waiting, then sleep again.
        while (!waiting_.empty()) {
            std::unique_ptr<CopiedFrame> frame = std::move(waiting_.front());
            waiting_.pop_front();
            // Raised under the same lock as the removal, so finish() can't find the queue empty
            // and nobody busy while this frame is under way.
            ++busy_;
            lock.unlock();
            room_or_idle_.notify_all();
            std::string error;
            const bool ok = work_(*frame, error);
            lock.lock();
            --busy_;
            if (ok) {
                ++done_;
            } else if (!failed_) {
                // Only the first failure's sentence is kept.
                failed_ = true;
                error_ = error;
                waiting_.clear();
            }
            spare_.push_back(std::move(frame));
        }
        room_or_idle_.notify_all();
    }
}

bool FrameWorkers::finish() {
    std::unique_lock lock(mutex_);
    finishing_ = true;
    work_waiting_.notify_all();
    room_or_idle_.wait(lock, [this] { return (waiting_.empty() && busy_ == 0) || failed_; });
    const bool ok = !failed_;
    lock.unlock();
    stop();
    return ok;
}

void FrameWorkers::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    work_waiting_.notify_all();
    room_or_idle_.notify_all();
    // A joined thread is no longer joinable, so the destructor can call this again after finish().
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

std::uint64_t FrameWorkers::done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

std::string FrameWorkers::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace gloamwick::host
