// The live time source: drives the emulated PC's virtual time in real time for the desktop
// player. With a sound card and an audio device, time is driven from the SDL audio
// callback: each callback renders exactly the card frames the device needs (running every
// IRQ0 that falls due on the way, under the CPU lock, through Session::run_until) and plays
// them through the same resampler as the capture's --wav, so the music is sample-exact.
// Without a card, or when no audio device opens, a timer thread follows the host's
// monotonic clock instead: the same timeline, in silence.
//
// Use (the player's main thread):
//     host::LiveTimeSource time;
//     if (!time.start(session)) { report time.error(); exit }
//     ... start_up, frames (at tick speed: time.wait_for_irq0_beyond(n)), shut_down ...
//     time.stop();                                          // before the session goes away
// While it runs, the machine's CPU lock is a recursive mutex of the time source's, since
// interrupts then arrive on its thread (the machine itself has no threads).
// When the machine has a card but no audio device can be opened, start() leaves the
// sentence "no audio device could be opened (...); playing without sound" in notice()
// for the program to say, and plays on in silence.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/core/audio_resampler.h"
#include "host/core/session.h"
#include "pc/pc.h"

namespace gloamwick::host {

struct LiveTimeOptions {
    std::uint32_t device_rate = 48'000;  // asked of the device; the device may choose another
    std::uint16_t device_frames = 512;   // frames per callback (10.7 ms at 48 kHz), kept
    bool audio = true;                   // false: always the silent timer thread
};

// The machine's CPU lock when its interrupts arrive on another thread.
class ThreadCpuLock final : public pc::CpuLock {
public:
    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

class LiveTimeSource {
public:
    LiveTimeSource();  // defined where CardTap is complete
    ~LiveTimeSource();  // stops
    LiveTimeSource(const LiveTimeSource&) = delete;
    LiveTimeSource& operator=(const LiveTimeSource&) = delete;

    // Starts driving the session's machine from its present time on. False with error()
    // set only when neither the audio device nor the timer thread can run.
    bool start(Session& session, const LiveTimeOptions& options = {});
    // Stops driving time and closes the device; virtual time stands still afterwards.
    void stop();
    // Holds the machine's time where it stands (pause, seek): the device plays silence
    // and no interrupt runs until resume(); the main thread may then run the machine
    // itself, and card output made meanwhile is never played.
    void hold();
    // Time runs on from the machine's time as it now stands, the sound with it, from
    // the card's state at that time. False with error() set when the timer thread
    // cannot start again.
    bool resume();
    bool held() const { return held_; }
    // Blocks until more than `count` IRQ0s have been raised in total (Session::irq0_total).
    void wait_for_irq0_beyond(std::uint64_t count);

    // The virtual time whose sound comes out of the speakers now, for views that follow
    // what is heard: the machine runs ahead of it by the frames waiting in the ring and in
    // the device (SDL keeps about two of its buffers queued; it reports no latency of its
    // own), less the time since the last callback took its buffer. Without a device, the
    // machine's time: nothing waits.
    pc::PitClock heard_time() const;

    bool playing_audio() const { return device_ != 0; }
    std::uint32_t device_rate() const { return resampler_.output_rate(); }
    const std::string& notice() const { return notice_; }
    const std::string& error() const { return error_; }

    // Figures for the player's statistics: device frames played and the processor time
    // spent in the audio callback (the emulated machine's interrupts, the card and the
    // resampler together).
    std::uint64_t frames_played() const { return frames_played_.load(); }
    double callback_cpu_seconds() const { return callback_cpu_ns_.load() * 1e-9; }

private:
    class CardTap;
    static void audio_callback(void* self, std::uint8_t* stream, int bytes);
    void fill(std::int16_t* out, std::size_t frames);
    void timer_loop();
    bool start_timer();
    void stop_timer();
    void take_resampled(const std::int16_t* frames, std::size_t count);
    // Moves the machine's time on and wakes whoever waits for an IRQ0.
    void advance(pc::PitClock time);

    Session* session_ = nullptr;
    ThreadCpuLock cpu_lock_;
    std::mutex irq0_mutex_;
    std::condition_variable irq0_raised_;
    std::uint32_t device_ = 0;  // SDL_AudioDeviceID, 0 when none
    bool sdl_audio_started_ = false;
    AudioResampler resampler_;
    std::unique_ptr<CardTap> tap_;
    pc::PitClock virtual_time_ = 0;
    std::atomic<bool> held_{false};

    // Resampled frames not yet played: a fixed ring, filled and drained in the callback.
    std::mutex fifo_mutex_;
    std::vector<std::int16_t> fifo_;
    std::size_t fifo_read_ = 0, fifo_count_ = 0;

    std::thread timer_;
    std::mutex timer_mutex_;
    std::condition_variable timer_wake_;
    bool timer_stop_ = false;

    std::atomic<std::uint64_t> frames_played_{0};
    // At the end of the last callback: the virtual time of the last frame it handed the
    // device, and when (steady clock, nanoseconds).
    std::atomic<pc::PitClock> handed_time_{0};
    std::atomic<std::int64_t> handed_at_ns_{0};
    std::uint32_t device_frames_ = 0;
    std::atomic<std::uint64_t> callback_cpu_ns_{0};
    std::string notice_, error_;
};

}  // namespace gloamwick::host
