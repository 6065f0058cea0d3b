#include "host/desktop/live_time.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

#include "hardware/hardware.h"

namespace gloamwick::host {
namespace {

// Virtual time moves on in slices of about a millisecond inside the callback, so that it
// runs only just ahead of what the device needs.
constexpr pc::PitClock slice_clocks = pit::input_hz / 1000;
// The timer thread wakes at the next IRQ0's time, and at least this often.
constexpr auto longest_sleep = std::chrono::milliseconds(10);

std::uint64_t thread_cpu_ns() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::uint64_t(t.tv_sec) * 1'000'000'000u + std::uint64_t(t.tv_nsec);
}

// While an audio device is sought, the audio libraries' own complaints (ALSA's nine lines
// when there is no sound card, a sound server that is not running) go nowhere: the
// player says what happened in its one sentence instead. Standard error is pointed at
// /dev/null for that time and given back after.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

// Passes the card's frames through the resampler into the play-out ring.
class LiveTimeSource::CardTap final : public pc::Gf1Output {
public:
    explicit CardTap(LiveTimeSource& owner) : owner_(owner) {}
    void take(const std::int16_t* frames, std::size_t count, std::uint32_t active_voices) override {
        if (owner_.held_) return;  // a seek's run-ahead, made while time was held: never played
        owner_.resampler_.push(frames, count, active_voices,
                               [this](const std::int16_t* out, std::size_t n) { owner_.take_resampled(out, n); });
    }

private:
    LiveTimeSource& owner_;
};

LiveTimeSource::LiveTimeSource() = default;
LiveTimeSource::~LiveTimeSource() { stop(); }

bool LiveTimeSource::start(Session& session, const LiveTimeOptions& options) {
    stop();
    session_ = &session;
    session.set_cpu_lock(&cpu_lock_);
    virtual_time_ = session.now();
    notice_.clear();
    error_.clear();

    if (options.audio && session.has_card()) {
        std::string why;
        std::optional<QuietStandardError> quiet(std::in_place);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
        } else {
            sdl_audio_started_ = true;
            SDL_AudioSpec want{}, have{};
            want.freq = static_cast<int>(options.device_rate);
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            want.samples = options.device_frames;
            want.callback = &LiveTimeSource::audio_callback;
            want.userdata = this;
            // The buffer size is kept (SDL buffers between it and the device's own), so
            // that each callback moves time by about 10 ms and ticks do not come in bursts.
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
            quiet.reset();
            if (device_ == 0) {
                why = SDL_GetError();
            } else if (!resampler_.start(static_cast<std::uint32_t>(have.freq))) {
                why = resampler_.error();
                SDL_CloseAudioDevice(device_);
                device_ = 0;
            } else {
                fifo_.assign(2 * (std::size_t{have.samples} + 16 * AudioResampler::slice_frames), 0);
                fifo_read_ = fifo_count_ = 0;
                device_frames_ = have.samples;
                tap_ = std::make_unique<CardTap>(*this);
                session.set_card_listener(tap_.get());
                SDL_PauseAudioDevice(device_, 0);
                return true;
            }
        }
        quiet.reset();
        if (sdl_audio_started_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            sdl_audio_started_ = false;
        }
        notice_ = "no audio device could be opened (" + (why.empty() ? std::string("no reason given") : why) +
                  "); playing without sound";
    }

    return start_timer();
}

bool LiveTimeSource::start_timer() {
    timer_stop_ = false;
    try {
        timer_ = std::thread([this] { timer_loop(); });
    } catch (const std::system_error& failure) {
        error_ = std::string("cannot start the timer thread: ") + failure.what();
        return false;
    }
    return true;
}

void LiveTimeSource::stop_timer() {
    if (!timer_.joinable()) return;
    {
        std::lock_guard lock(timer_mutex_);
        timer_stop_ = true;
    }
    timer_wake_.notify_all();
    timer_.join();
}

void LiveTimeSource::stop() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // returns once no callback runs
        device_ = 0;
    }
    if (sdl_audio_started_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdl_audio_started_ = false;
    }
    stop_timer();
    held_ = false;
    if (session_ && tap_) session_->set_card_listener(nullptr);
    tap_.reset();
    if (session_) session_->set_cpu_lock(nullptr);  // one thread again
}

void LiveTimeSource::hold() {
    if (!session_ || held_) return;
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, 1);
        SDL_LockAudioDevice(device_);  // returns once a callback under way has finished
        held_ = true;
        SDL_UnlockAudioDevice(device_);
    } else {
        stop_timer();
        held_ = true;
    }
}

bool LiveTimeSource::resume() {
    if (!session_ || !held_) return true;
    virtual_time_ = session_->now();
    held_ = false;
    if (device_ == 0) return start_timer();
    // What was made before the hold belongs to another moment: the sound starts afresh
    // from the card as it stands now.
    {
        std::lock_guard lock(fifo_mutex_);
        fifo_read_ = fifo_count_ = 0;
    }
    resampler_.start(resampler_.output_rate());
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void LiveTimeSource::advance(pc::PitClock time) {
    session_->run_until(time);
    { std::lock_guard lock(irq0_mutex_); }  // a waiter is either waiting or has not yet looked
    irq0_raised_.notify_all();
}

void LiveTimeSource::wait_for_irq0_beyond(std::uint64_t count) {
    std::unique_lock lock(irq0_mutex_);
    irq0_raised_.wait(lock, [&] { return session_->irq0_total() > count; });
}

void LiveTimeSource::audio_callback(void* self, std::uint8_t* stream, int bytes) {
    auto* source = static_cast<LiveTimeSource*>(self);
    const std::uint64_t started = thread_cpu_ns();
    source->fill(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(bytes) / 4);
    source->callback_cpu_ns_.fetch_add(thread_cpu_ns() - started);
}

// Renders until the ring holds the frames asked for, then plays them out of it.
void LiveTimeSource::fill(std::int16_t* out, std::size_t frames) {
    for (;;) {
        {
            std::lock_guard lock(fifo_mutex_);
            if (fifo_count_ >= frames) break;
        }
        virtual_time_ += slice_clocks;
        advance(virtual_time_);
    }
    std::lock_guard lock(fifo_mutex_);
    const std::size_t capacity = fifo_.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        out[2 * i] = fifo_[2 * fifo_read_];
        out[2 * i + 1] = fifo_[2 * fifo_read_ + 1];
        fifo_read_ = (fifo_read_ + 1) % capacity;
    }
    fifo_count_ -= frames;
    frames_played_.fetch_add(frames);
    // The frames left in the ring were made after the last one handed over.
    const std::uint32_t rate = resampler_.output_rate();
    if (rate != 0) {
        handed_time_.store(virtual_time_ - std::min<pc::PitClock>(virtual_time_, pc::PitClock{fifo_count_} * pit::input_hz / rate));
        handed_at_ns_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
    }
}

pc::PitClock LiveTimeSource::heard_time() const {
    const pc::PitClock now = session_ ? session_->now() : 0;
    const std::uint32_t rate = resampler_.output_rate();
    if (device_ == 0 || rate == 0 || held_) return now;
    // The buffer just handed over plays after the one the device is playing: the sound
    // heard at the callback was about two buffers before the last frame handed over.
    const pc::PitClock queued = pc::PitClock{2} * device_frames_ * pit::input_hz / rate;
    const std::int64_t since_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count() -
                                  handed_at_ns_.load();
    const pc::PitClock since = since_ns > 0 ? pc::PitClock(since_ns) * pit::input_hz / 1'000'000'000u : 0;
    const pc::PitClock handed = handed_time_.load();
    const pc::PitClock heard = handed > queued ? handed - queued + std::min(since, queued) : 0;
    return std::min(heard, now);
}

void LiveTimeSource::take_resampled(const std::int16_t* frames, std::size_t count) {
    std::lock_guard lock(fifo_mutex_);
    const std::size_t capacity = fifo_.size() / 2;
    for (std::size_t i = 0; i < count && fifo_count_ < capacity; ++i) {
        const std::size_t at = (fifo_read_ + fifo_count_) % capacity;
        fifo_[2 * at] = frames[2 * i];
        fifo_[2 * at + 1] = frames[2 * i + 1];
        ++fifo_count_;
    }
}

// Virtual time follows the monotonic clock: base + elapsed seconds x 1,193,182.
void LiveTimeSource::timer_loop() {
    using clock = std::chrono::steady_clock;
    const clock::time_point started = clock::now();
    const pc::PitClock base = virtual_time_;
    auto wall_of = [&](pc::PitClock time) {
        const auto ns = static_cast<unsigned __int128>(time - base) * 1'000'000'000u / pit::input_hz;
        return started + std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
    };
    std::unique_lock lock(timer_mutex_);
    while (!timer_stop_) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - started).count();
        const auto target = base + static_cast<pc::PitClock>(
                                       static_cast<unsigned __int128>(elapsed) * pit::input_hz / 1'000'000'000u);
        lock.unlock();
        advance(target);
        virtual_time_ = target;
        lock.lock();
        const clock::time_point wake = std::min(wall_of(session_->next_irq0_time()), clock::now() + longest_sleep);
        timer_wake_.wait_until(lock, wake, [this] { return timer_stop_; });
    }
}

}  // namespace gloamwick::host
