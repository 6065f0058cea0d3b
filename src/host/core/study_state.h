// What the study views read of a run: the recorder a session attaches while views are open
// (the song's row steps by time, each card voice's part of the mix, the 3D buffers as the
// last drawing pass left them) and the read-only view the session hands out at a frame's
// boundary. Nothing here changes what the demo draws or plays: the recorder only watches.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "demo/script_state.h"
#include "music/music_state.h"
#include "pc/gf1.h"
#include "pc/machine_time.h"
#include "render3d/renderer.h"
#include "screen/screen.h"

namespace gloamwick::host {

// A row of the song as the pattern player stepped it: at `time` it played `row` of
// `pattern` (order list position `order`), after which the song's speed was `speed`.
struct SongStep {
    pc::PitClock time = 0;
    std::uint16_t order = 0;
    std::uint8_t pattern = 0;
    std::uint8_t row = 0;
    std::uint8_t speed = 0;
};

// Card frames kept for each voice's scope: a third of a second and more at any rate the
// card mixes at, so that a host whose machine runs ahead of its sound (the page keeps a
// tenth of a second queued) still finds what is heard.
inline constexpr std::size_t scope_history_frames = 16384;

// A frame as the anatomy shows it, kept when it was drawn: a host whose picture runs
// behind the machine (the page shows each frame once its sound is heard) looks back to it.
struct StudyFrame {
    std::uint64_t frame = 0;  // as the timeline numbers it (by the ticks at tick speed)
    pc::PitClock time = 0;
    int scene = 0;
    std::uint16_t ticks = 0;
    // The 3D passes: how many, the triangles they drew (every corner on the screen), their
    // rows (one span each), the depth buffer's pixels they changed, the last one's mesh
    // (1 to 7) and pose.
    int passes = 0;
    std::uint32_t triangles = 0;
    std::uint32_t spans = 0;
    std::uint32_t pixels = 0;
    int last_mesh = 0;
    ObjectPose last_pose;
    // The colour and depth buffers after the passes (as they stood, where there were none;
    // rows 0-9 and 190-199, which the program never shows, as 0), the flame's buffer and the
    // DAC at the frame's boundary.
    std::array<std::uint8_t, screen_bytes> colour{};
    std::array<std::uint8_t, screen_bytes> depth{};
    std::array<std::uint8_t, flame_buffer_bytes> flame{};
    std::array<std::uint8_t, 768> dac{};
    // The card's voice registers at the boundary (all stopped without a card).
    std::array<pc::Gf1Voice, gf1::voice_count> voices{};
};

// The study's own watch on a run. The session owns it, attaches it as the card's voice
// observer and as the script's probe, and feeds it the song's position before each IRQ0.
class StudyRecorder final : public pc::Gf1VoiceObserver, public ScriptProbe {
public:
    // ---- The song: row steps, oldest first in a ring.
    static constexpr std::size_t step_history = 512;
    // Before IRQ0 at `time`: the music as the interrupts before it left it.
    void before_irq0(pc::PitClock time, const MusicState& music);
    // After the IRQ0 last run: a row it played is recorded now rather than at the next one.
    void settle(const MusicState& music);
    // The step heard at `time`: the last one at or before it, and whether there is one.
    bool step_at(pc::PitClock time, SongStep& step) const;

    // ---- The voices: each one's part of the mix, as signed 16-bit levels.
    void voice_played(std::uint32_t voice, const std::int64_t* left, const std::int64_t* right,
                      std::size_t frame_count) override;
    void block_played(std::size_t frame_count) override;
    std::uint64_t frames_played() const { return frames_played_; }
    // Voice v's level `frames_back` card frames before the last one played (0 the last).
    std::int16_t scope_level(std::uint32_t voice, std::uint64_t frames_back) const;

    // ---- The 3D buffers.
    void vertices_transformed(const Demo& demo) override;
    // Between frames: the frame about to run, and after it the last pass drawn again into
    // the copy of the buffers taken before it (the demo clears its own at the frame's end).
    void frame_starting();
    void frame_finished(const Demo& demo, std::uint64_t frame, pc::PitClock time, std::uint16_t ticks,
                        const std::uint8_t* dac, const pc::Gf1* card);
    // The newest frame kept drawn at or before `time` (the oldest kept when none is), or
    // null before the first.
    static constexpr std::size_t frames_kept = 16;
    const StudyFrame* frame_at(pc::PitClock time) const;

    // Forgets the song, the scopes and the frames (after a jump in the run's time).
    void clear();
    // No row has stepped since the recorder started or was cleared.
    bool no_steps() const { return step_count_ == 0; }

private:
    std::array<SongStep, step_history> steps_{};
    std::size_t step_count_ = 0;  // steps ever recorded

    bool have_last_ = false;
    std::uint16_t last_order_ = 0;
    std::uint8_t last_row_ = 0;
    pc::PitClock last_irq0_ = 0;

    std::array<std::array<std::int16_t, scope_history_frames>, gf1::voice_count> scopes_{};
    std::uint64_t frames_played_ = 0;

    // The frame under way.
    int passes_ = 0;
    std::uint32_t triangles_ = 0, spans_ = 0;
    int last_mesh_ = 0;
    ObjectPose last_pose_;
    std::unique_ptr<FrameBuffers> drawn_ = std::make_unique<FrameBuffers>();
    std::unique_ptr<FrameBuffers> frame_start_ = std::make_unique<FrameBuffers>();
    std::unique_ptr<Renderer> scratch_ = std::make_unique<Renderer>();
    // The frames drawn, newest at frames_[(frame_count_ - 1) % frames_kept].
    std::array<std::unique_ptr<StudyFrame>, frames_kept> frames_;
    std::size_t frame_count_ = 0;
};

// The run at a frame's boundary as the study views read it: const references into the
// demo, the machine's screen, a copy of the card's voice registers and the recorder.
struct StudyView {
    pc::PitClock time = 0;         // the machine's time now
    pc::PitClock heard_time = 0;   // the time whose sound is coming out of the speakers
    // The frame shown (its anatomy, scene, ticks and DAC); never null in a view of a
    // session that has drawn a frame with the recorder on.
    const StudyFrame* shown = nullptr;
    const MusicState* music = nullptr;
    const StudyRecorder* recorder = nullptr;
    // The scene's line of the script.
    std::uint16_t starts_after = 0;  // the scene runs while `ticks` is above this ...
    std::uint16_t ends_after = 0;    // ... and up to this
    bool flame_scene = false;        // the finale's scenes, which draw the flame
    // The card, when the machine has one.
    bool card = false;
    std::uint32_t active_voices = 0;
    double card_rate_hz = 0;
    std::array<pc::Gf1Voice, gf1::voice_count> voices{};  // as the frame shown left them
    // The song's step heard at heard_time, when one has been recorded.
    bool song_heard = false;
    SongStep heard;
    // The card frame heard at heard_time, counted back from the last one played.
    std::uint64_t scope_frames_back = 0;
};

}  // namespace gloamwick::host
