// The demo as the browser page drives it, on the page's one thread: the page asks the
// machine to catch up with a moment of virtual time (the sound it has played, plus what it
// keeps queued), and the player runs frames and the card's sound up to it, stopping after
// each frame drawn so that the page can take its picture. The frames are those of the
// deterministic run at the same machine speed, whatever the page's own pace. The run is a
// host::Session; the player adds the page's resampled sound, its keys and the key wait.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "host/core/audio_resampler.h"
#include "host/core/frame_hash.h"
#include "host/core/machine_speed.h"
#include "host/core/seeking.h"
#include "host/core/session.h"
#include "host/core/study_views.h"
#include "host/core/timeline.h"
#include "pc/pc.h"

namespace gloamwick::host {

struct WebPlayerOptions {
    bool card = true;
    MachineSpeed speed;
    int scene = 1;  // the first scene shown; earlier ones run unseen
    std::uint64_t frame = 0;  // or the first frame shown (a moment of the run); 0: none
};

// What one call of advance() ended with.
enum class WebStep : std::int32_t {
    time_reached = 0,  // virtual time stands at the target, no frame boundary on the way
    frame_drawn = 1,   // a frame was drawn and time stands at its boundary
    ended = 2,         // the script has ended (ESC or the last scene); shutdown has run
    key_wait = 3,      // the missing-card message is up: time stands until a key comes
};

class WebPlayer {
public:
    WebPlayer();
    ~WebPlayer();
    WebPlayer(const WebPlayer&) = delete;
    WebPlayer& operator=(const WebPlayer&) = delete;

    // Starts up the demo and runs it unseen, in silence, to the first frame of the chosen
    // scene, or to the chosen frame (which is then drawn). A frame past the run's end leaves
    // the run ended, its last frame drawn.
    void start(const WebPlayerOptions& options);
    // From now on the card's output is resampled to `output_rate` and kept for the page;
    // false for a rate the resampler refuses.
    bool start_sound(std::uint32_t output_rate);

    // Moves virtual time on towards `target`, stopping right after the next frame drawn.
    WebStep advance(pc::PitClock target);

    // A key of the host's keyboard as a set-1 scan code (make, or make | 0x80 on release).
    // A release is held back until the timer has ticked once since the key went down, so
    // that the demo, which looks at the port once a tick, sees every key.
    void key(std::uint8_t scan_code);

    pc::PitClock now() const;
    bool ended() const { return session_ && session_->ended(); }
    bool waiting_for_key() const { return key_wait_up_; }
    bool has_card() const;

    // Seeking, for the page's keys and its timeline. The whole run is mapped ahead without
    // the picture, so many frames a call (false once it is all mapped); a seek
    // goes from the frame the page shows (`shown`, which is behind the last frame drawn by
    // the sound queued) to where `kind` leads, or to `target`, draws that frame exactly as
    // the straight run has it, and starts the kept sound afresh from the card's state
    // there. False when there is nowhere to go (or the timeline cannot tell yet). A run
    // that has ended (its last frame played, or ESC) is taken back into the run this way.
    bool scout(std::uint32_t frames);
    bool seek(SeekKind kind, const FrameReport& shown);
    bool seek_to(std::uint64_t target);
    const Timeline* timeline() const { return timeline_.get(); }
    // The run as it stands (song position, the card's voices), for the page's overlay.
    SessionStatus status() const { return session_->status(); }

    // The study views: from start_study() on the session watches the run; study_rgba()
    // draws the open views (a panel study_panel_width wide and study_panel_height(views)
    // high, RGBA) for the frame the page shows, drawn at `shown_time`, as they stood
    // when its sound was heard.
    void start_study() { session_->start_study(); }
    const std::uint8_t* study_rgba(StudySet views, pc::PitClock shown_time);

    // The last frame drawn: its number (from 0), the scene that drew it, the ticks its end
    // test read and its time.
    const FrameReport& frame() const { return frame_; }

    // The screen as shown now, 320 x 200 RGBA bytes (the message screen during the key wait).
    const std::uint8_t* screen_rgba();
    // The frame hash of the screen as it stands (video memory and DAC).
    std::uint64_t screen_hash();

    // Sound made since the last take: interleaved 16-bit stereo at the output rate.
    const std::int16_t* sound() const { return sound_.data(); }
    std::uint32_t sound_frames() const { return static_cast<std::uint32_t>(sound_.size() / 2); }
    void take_sound() { sound_.clear(); }

private:
    class SoundTap;
    void run_until(pc::PitClock time);
    WebStep frame_step(const std::optional<FrameReport>& report);

    std::unique_ptr<Session> session_;
    std::unique_ptr<Timeline> timeline_;
    std::unique_ptr<SoundTap> tap_;
    AudioResampler resampler_;
    std::uint32_t sound_rate_ = 0;  // 0 until the page starts the sound
    std::vector<std::int16_t> sound_;
    FrameReport frame_;
    bool first_frame_drawn_ = false;

    // The missing-card key wait: start-up goes on at once, and the page shows the screen
    // as it stood at the wait until a key comes; only then does time move.
    bool key_wait_up_ = false;
    std::vector<std::uint8_t> key_wait_screen_;  // video memory, then the DAC

    std::vector<std::uint8_t> rgba_;
    RgbaImage study_panel_;
    FrameHasher hasher_;
};

}  // namespace gloamwick::host
