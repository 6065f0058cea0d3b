// The study recorder: the song's row steps, the card voices' parts of the mix and the 3D
// buffers of the frame, watched without changing the run.
#include "host/core/study_state.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "demo/demo.h"
#include "music/module_format.h"
#include "render3d/render3d.h"

namespace gloamwick::host {

// ---- The song --------------------------------------------------------------------------

// The pattern player moves its row (and, at a pattern's end, its order) only when it plays
// a row, so a change since the last IRQ0 means the row it held then was played at that
// IRQ0's time.
void StudyRecorder::before_irq0(pc::PitClock time, const MusicState& music) {
    settle(music);
    have_last_ = true;
    last_order_ = music.order_index;
    last_row_ = music.row;
    last_irq0_ = time;
}

void StudyRecorder::settle(const MusicState& music) {
    if (have_last_ && (music.row != last_row_ || music.order_index != last_order_)) {
        SongStep step;
        step.time = last_irq0_;
        step.order = last_order_;
        step.pattern = module_byte(music, module_order_list_offset + last_order_);
        step.row = last_row_;
        step.speed = music.speed;
        steps_[step_count_ % step_history] = step;
        ++step_count_;
        last_order_ = music.order_index;
        last_row_ = music.row;
    }
}

bool StudyRecorder::step_at(pc::PitClock time, SongStep& step) const {
    const std::size_t kept = std::min(step_count_, step_history);
    for (std::size_t back = 1; back <= kept; ++back) {
        const SongStep& candidate = steps_[(step_count_ - back) % step_history];
        if (candidate.time <= time) {
            step = candidate;
            return true;
        }
    }
    return false;
}

// ---- The voices --------------------------------------------------------------------------

namespace {
// A voice's part of the mix (full scale 2^39 per 16-bit step, as the card scales its sum),
// the two sides averaged, saturated to 16 bits.
std::int16_t level(std::int64_t left, std::int64_t right) {
    const std::int64_t value = ((left >> 39) + (right >> 39)) / 2;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
}
}  // namespace

void StudyRecorder::voice_played(std::uint32_t voice, const std::int64_t* left, const std::int64_t* right,
                                 std::size_t frame_count) {
    if (voice >= gf1::voice_count) return;
    std::array<std::int16_t, scope_history_frames>& scope = scopes_[voice];
    for (std::size_t f = 0; f < frame_count; ++f)
        scope[(frames_played_ + f) % scope_history_frames] = level(left[f], right[f]);
}

void StudyRecorder::block_played(std::size_t frame_count) { frames_played_ += frame_count; }

std::int16_t StudyRecorder::scope_level(std::uint32_t voice, std::uint64_t frames_back) const {
    if (voice >= gf1::voice_count || frames_back >= scope_history_frames || frames_back >= frames_played_) return 0;
    return scopes_[voice][(frames_played_ - 1 - frames_back) % scope_history_frames];
}

// ---- The 3D buffers ------------------------------------------------------------------------

void StudyRecorder::frame_starting() {
    passes_ = 0;
    triangles_ = 0;
    spans_ = 0;
    last_mesh_ = 0;
}

// Each pass's triangles are counted as draw_faces takes them (every corner on the screen),
// and the buffers are kept as they stand before it: the last pass is drawn again into that
// copy once the frame is done, since by then the demo has cleared or faded its own.
void StudyRecorder::vertices_transformed(const Demo& demo) {
    const Renderer& renderer = demo.renderer;
    const CurrentMesh& mesh = renderer.current_mesh;
    for (std::uint16_t f = 0; f < mesh.face_count; ++f) {
        const std::uint8_t* face = mesh.faces + 6 * f;
        int top = screen_height, bottom = -1;
        bool visible = true;
        for (int k = 0; k < 3; ++k) {
            const ScreenVertex& v = renderer.screen_vertices[data::read_u16(face + 2 * k)];
            visible = visible && v.x < screen_width && v.y < screen_height;
            top = std::min<int>(top, v.y);
            bottom = std::max<int>(bottom, v.y);
        }
        if (!visible) continue;
        ++triangles_;
        spans_ += static_cast<std::uint32_t>(bottom - top + 1);
    }
    if (passes_ == 0) *frame_start_ = demo.buffers;
    *drawn_ = demo.buffers;
    ++passes_;
    last_mesh_ = 0;
    for (int n = 1; n <= mesh_count; ++n) {
        select_mesh(*scratch_, mesh_record(n));
        if (scratch_->current_mesh.faces == mesh.faces) last_mesh_ = n;
    }
    last_pose_ = renderer.pose;
}

// The renderer still holds the last pass's screen vertices, depths and shades (shaded with
// the pose the pass lit it by), so drawing its faces again gives the pass's pixels.
void StudyRecorder::frame_finished(const Demo& demo, std::uint64_t frame, pc::PitClock time, std::uint16_t ticks,
                                   const std::uint8_t* dac, const pc::Gf1* card) {
    std::unique_ptr<StudyFrame>& slot = frames_[frame_count_ % frames_kept];
    if (!slot) slot = std::make_unique<StudyFrame>();
    StudyFrame& kept = *slot;
    ++frame_count_;
    kept.frame = frame;
    kept.time = time;
    kept.scene = demo.script.scene;
    kept.ticks = ticks;
    kept.passes = passes_;
    kept.triangles = triangles_;
    kept.spans = spans_;
    kept.last_mesh = last_mesh_;
    kept.last_pose = last_pose_;
    kept.pixels = 0;
    const FrameBuffers* buffers = &demo.buffers;
    if (passes_ > 0) {
        *scratch_ = demo.renderer;
        draw_faces(*scratch_, *drawn_);
        const std::uint8_t* before = frame_start_->depth_buffer.data();
        const std::uint8_t* after = drawn_->depth_buffer.data();
        for (std::uint32_t i = active_first; i < active_end; ++i) kept.pixels += before[i] != after[i];
        buffers = drawn_.get();
    }
    // The rows the program shows, clears and fades (10-189). Those above and below, which it
    // never shows, are kept as 0: what objects leave there carries nothing to any frame, and
    // a session that a seek brought here from the timeline's map (made without the picture)
    // holds other leftovers there than the straight run does.
    for (auto [from, to] : {std::pair{&buffers->colour_buffer, &kept.colour}, std::pair{&buffers->depth_buffer, &kept.depth}}) {
        std::fill(to->begin(), to->end(), std::uint8_t{0});
        std::copy(from->begin() + active_first, from->begin() + active_end, to->begin() + active_first);
    }
    kept.flame = demo.buffers.flame_buffer;
    std::copy_n(dac, kept.dac.size(), kept.dac.begin());
    for (std::uint32_t v = 0; v < gf1::voice_count; ++v) kept.voices[v] = card ? card->voice(v) : pc::Gf1Voice{};
}

const StudyFrame* StudyRecorder::frame_at(pc::PitClock time) const {
    const std::size_t kept = std::min(frame_count_, frames_kept);
    const StudyFrame* found = nullptr;
    for (std::size_t back = 1; back <= kept; ++back) {
        found = frames_[(frame_count_ - back) % frames_kept].get();
        if (found->time <= time) break;
    }
    return found;
}

void StudyRecorder::clear() {
    step_count_ = 0;
    have_last_ = false;
    frames_played_ = 0;
    for (auto& scope : scopes_) scope.fill(0);
    frame_count_ = 0;
    frame_starting();
}

}  // namespace gloamwick::host
