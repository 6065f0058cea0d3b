// One run of the demo on the emulated PC, as every host drives it: the session owns the
// machine and the demo (on the heap: together they are larger than a small stack), starts
// the program up, runs it one frame at a time, paces the frames by the machine speed,
// and reports each frame's scene, ticks and time, so that no host looks inside the demo.
// It can take a snapshot of the whole run and go back to it exactly.
//
// The session has no clock and no threads of its own. A deterministic host (the capture,
// a web page, tests) moves time with advance() between frames:
//
//     host::Session session(options);
//     session.start_up();
//     while (const auto frame = session.next_frame()) { ...show session.screen()... }
//
// A live host moves the machine's time from a thread of its own (run_until() from an
// audio callback or a timer, after handing the machine a CPU lock with set_cpu_lock()),
// calls run_frame() and asks live_pace() when the next frame may start, giving the time
// of its own monotonic clock.
//
// Hosts reach the machine only through the session: its keyboard (keys()), the key wait,
// the card's output, its time and CPU lock, and the program's exit status.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "demo/script_state.h"
#include "host/core/audio_resampler.h"
#include "host/core/key_relay.h"
#include "host/core/machine_speed.h"
#include "host/core/study_state.h"
#include "pc/machine_state.h"
#include "pc/machine_time.h"
#include "pc/pc.h"

namespace gloamwick {
struct Demo;
}

namespace gloamwick::host {

// The script's scenes are numbered from 1 to this.
inline constexpr int scene_count = gloamwick::scene_count;

struct SessionOptions {
    pc::PcConfig machine;
    MachineSpeed speed;
    // Puts ESC down just before the T-th IRQ0 after the clock is installed, up again
    // before the (T + 3)-th.
    std::optional<std::uint32_t> esc_at;
    // Receives every port access from start-up on, when set.
    pc::PortTraceSink trace;
    // The session keeps the machine's sound at this rate (8,000 to 192,000), for take_sound();
    // 0: it keeps none.
    std::uint32_t sound_rate = 0;
    // False when no host looks at the picture (a capture of the sound alone): the run
    // skips drawing its 3D objects and its buffer routines, and every port access, frame
    // report and sample stays the same; screen() then shows what little is still drawn.
    bool picture = true;
};

// A frame as the session reports it at the frame's boundary.
struct FrameReport {
    std::uint64_t frame = 0;   // from 0
    int scene = 0;             // the scene that drew it, 1 to 43
    std::uint16_t ticks = 0;   // the value of `ticks` its end test read
    pc::PitClock time = 0;     // the virtual time it was drawn at
};

// The screen as it stands: 64,000 bytes of video memory shown and the 768 DAC bytes.
struct Screen {
    const std::uint8_t* video_memory = nullptr;
    const std::uint8_t* dac = nullptr;
};

// A read-only look at the run as it stands, for an overlay.
struct SessionStatus {
    std::uint64_t frames = 0;        // frames drawn so far
    int scene = 0;                   // 1 to 43; 44 once the script has ended
    std::uint16_t ticks = 0;         // the clock's `ticks` now
    pc::PitClock time = 0;           // virtual time now
    bool ended = false;              // the script has ended and shutdown has run
    bool card = false;               // the machine has a sound card (and the song plays)
    std::uint16_t song_order = 0;    // the song's position in its order list
    std::uint8_t song_pattern = 0;   // the pattern at that position
    std::uint8_t song_row = 0;       // the row within it (0 to 63)
    std::uint32_t card_voices = 0;   // voices the card mixes (its active-voice setting, 14 to 32)
    std::uint32_t card_voices_playing = 0;  // of those, the voices running through memory
    std::uint32_t card_voices_running = 0;  // the same as a set: bit v for voice v
};

// What the program has asked of its off-screen picture since start-up, done or not (a run
// without the picture counts the same): how often it showed it on the screen, cleared it
// and faded it. A frame that clears hands nothing of the picture before it on; the
// timeline reads these to know how far back a seek must draw the picture from.
struct PictureSteps {
    std::uint32_t shown = 0;
    std::uint32_t cleared = 0;
    std::uint32_t faded = 0;
};

// When a live host may start the next frame.
struct LivePace {
    enum class Wait {
        none,       // now
        irq0,       // once more than `irq0_beyond` IRQ0s have been raised; then ask again
        host_time,  // at `host_microseconds` on the host's clock; then ask again
    };
    Wait wait = Wait::none;
    std::uint64_t irq0_beyond = 0;
    std::uint64_t host_microseconds = 0;
};

class Session {
public:
    class Snapshot;

    explicit Session(const SessionOptions& options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The `ticks` value after which the script's last scene ends: a whole run at tick
    // speed draws this many frames plus one.
    static std::uint16_t script_last_tick();

    // The emulated keyboard: keys from the host's, and the BIOS key queue.
    KeyRelay& keys() { return keys_; }
    // Answers the BIOS key read of start-up's missing-card message (a key is read at
    // once with Enter unless a wait is set): the host shows the screen and returns the
    // key, scan code << 8 | character.
    void set_key_wait(pc::KeyWait wait);
    bool has_card() const { return pc_->card() != nullptr; }
    // The program's exit status, once shutdown has run.
    std::uint8_t exit_status() const { return pc_->return_code(); }

    // Virtual time, and what a host that moves it itself needs: live time from a thread
    // of its own, or a page that moves it in steps smaller than a frame.
    pc::PitClock now() const { return pc_->now(); }
    // Moves virtual time on to `time`, running every interrupt that falls due on the way.
    void run_until(pc::PitClock time) { pc_->run_until(time); }
    pc::PitClock next_irq0_time() const { return pc_->next_irq0_time(); }
    // IRQ0s raised since power-on (any thread may read it), and since the program last
    // set the timer's rate (the demo's clock ticks).
    std::uint64_t irq0_total() const { return pc_->irq0_total(); }
    std::uint64_t irq0_since_restart() const { return pc_->irq0_since_restart(); }
    // The lock under which interrupts run while time moves on another thread (null: one
    // thread again). status() takes it while it reads.
    void set_cpu_lock(pc::CpuLock* lock) { pc_->set_cpu_lock(lock); }

    // The whole machine, for tests that look inside it; hosts use the controls above.
    pc::Pc& machine() { return *pc_; }
    const pc::Pc& machine() const { return *pc_; }

    // The program's start-up: video mode, the card's detection and upload, the clock. It
    // takes no virtual time. On a machine without a card the program waits for a key here
    // (answered at once with Enter unless a key wait is set on the machine).
    void start_up();
    // Runs exactly one frame at the present virtual time and reports it; nothing once the
    // script has ended, when shutdown has run (the clock restored, the card silenced,
    // text mode, the program's exit).
    std::optional<FrameReport> run_frame();
    // Deterministic pacing: virtual time moves past the boundary of the frame last drawn
    // to the time of the next one (the next IRQ0 at `tick` and `max` speed, frame k + 1's
    // time at N frames per second). Does nothing when time has already moved for it.
    void advance();
    // advance(), then run_frame().
    std::optional<FrameReport> next_frame();
    // The virtual time advance() moves to after the frame last drawn. A host that moves the
    // machine's time in smaller steps of its own (a page that makes sound as it is played)
    // stops short of it, then lets advance() reach it.
    pc::PitClock next_frame_time() const;
    // Deterministic frames (next_frame) up to the first frame of `scene` (1 to 43), which
    // is drawn and reported; nothing when the script ends on the way.
    std::optional<FrameReport> run_to_scene(int scene);
    // Live pacing at the boundary of the frame last drawn, with the host's monotonic clock
    // at `host_microseconds`: at `tick` speed the next frame waits until the timer has
    // ticked past the `ticks` that frame read; at N frames per second frame k of the live
    // run starts k / N seconds after the first (a host more than 250 ms behind starts
    // counting again rather than rushing); at `max` at once.
    LivePace live_pace(std::uint64_t host_microseconds);

    // Whether the frames from the next one on draw the picture (options.picture at first).
    void set_picture(bool wanted);
    bool draws_picture() const;
    PictureSteps picture_steps() const;

    bool ended() const { return ended_; }
    std::uint64_t frames() const { return frames_; }
    const MachineSpeed& speed() const { return options_.speed; }
    Screen screen() const;
    // Read under the CPU lock, so the music and the card stand still while they are read.
    SessionStatus status() const;

    // The sound made since the last call, interleaved stereo at options.sound_rate (the
    // card's output through the players' resampler, or silence on a machine without a
    // card), appended to `out`.
    void take_sound(std::vector<std::int16_t>& out);
    // The host ends the sound here: what take_sound() would give, and the resampler's
    // tail up to the last card frame's time.
    void finish_sound(std::vector<std::int16_t>& out);
    // Another listener for the card's output, unresampled (null for none).
    void set_card_listener(pc::Gf1Output* listener);

    // The whole run as it stands between two frames: the machine (card memory included),
    // the demo and the session's count of frames. Restoring one makes every later frame,
    // port access and card sample the same as they were after it was taken. Snapshots are
    // taken and restored only while virtual time stands still (no live time source
    // running), and go back into the session they came from or another made with the
    // same options, or with an esc_at the run had not reached yet (the scripted ESC is
    // counted in the machine's IRQ0s, which the snapshot holds). The sound kept for
    // take_sound() starts afresh after a restore.
    Snapshot snapshot() const;
    void restore(const Snapshot& snapshot);

    // The study views' watch on the run: from the first call on, the session records the
    // song's row steps, each card voice's part of the mix and the 3D buffers as each frame's
    // passes drew them. Every frame, port access and sample stays what it was without.
    void start_study();
    bool studying() const { return study_ != nullptr; }
    // The run for the study views: the frame shown is the last drawn at or before
    // `shown_time` (of the few the session keeps), the song and the voices are those of
    // `heard_time`, the virtual time whose sound the host's speakers give now. A capture
    // gives now() for both; the player its last frame's time and a time behind it by the
    // audio device's queue; the page the time of the frame it shows for both. Read under
    // the CPU lock; the view's references hold until the next frame runs. Needs start_study().
    StudyView study_view(pc::PitClock shown_time, pc::PitClock heard_time) const;

    // The program's state, for tests that look inside it; hosts use the reports above.
    Demo& demo() { return *demo_; }

private:
    class SoundTap;
    void before_irq0(std::uint64_t irq0_since_restart);

    SessionOptions options_;
    std::unique_ptr<pc::Pc> pc_;
    std::unique_ptr<Demo> demo_;
    std::unique_ptr<SoundTap> sound_;
    std::unique_ptr<StudyRecorder> study_;
    KeyRelay keys_;
    std::uint64_t frames_ = 0;
    bool started_ = false;
    bool frame_open_ = false;  // a frame has been drawn and time has not yet moved past it
    bool ended_ = false;
    std::uint16_t last_ticks_ = 0;
    // Live pacing at N frames per second.
    std::uint64_t paced_frame_ = ~0ull;  // the frame the due time below is for
    std::uint64_t live_frames_ = 0;
    std::uint64_t live_origin_us_ = 0;
    std::uint64_t live_due_us_ = 0;
    // The card memory of the last snapshot, which the next one shares while it holds.
    mutable pc::MachineState::SharedMemory last_card_memory_;
};

class Session::Snapshot {
public:
    Snapshot(Snapshot&&) noexcept;
    Snapshot& operator=(Snapshot&&) noexcept;
    ~Snapshot();

    // Bytes the snapshot holds, counting card memory it shares with another snapshot.
    std::size_t bytes() const;
    // Whether it shares the card's memory with `other` (both taken while it was unchanged).
    bool shares_card_memory_with(const Snapshot& other) const;
    // The part of bytes() that is the card's memory, shared or not.
    std::size_t card_memory_bytes() const;
    std::uint64_t frames() const;
    // Whether `other` holds the same run at the same point: the machine (video memory, the
    // DAC and the card's memory included), the demo (its frame buffers included) and the
    // count of frames, value for value (every field, every byte of the buffers; never the
    // padding between fields). From two such snapshots every later frame, port access and
    // card sample is the same.
    bool same_run_as(const Snapshot& other) const;

private:
    friend class Session;
    struct Parts;
    explicit Snapshot(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace gloamwick::host
