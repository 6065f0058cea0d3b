// The host core's session: the run of the demo every host drives, its pacing, its reports and
// its snapshots.
#include "host/core/session.h"

#include <algorithm>

#include "demo/demo.h"
#include "demo/runner.h"
#include "demo/scene_script.h"
#include "demo/scenes.h"
#include "hardware/hardware.h"
#include "host/core/seeking.h"
#include "music/module_format.h"
#include "pc/keyboard.h"

#include <cstring>

namespace gloamwick::host {

namespace {
// A live host this far behind the due time of a frame starts counting again.
constexpr std::uint64_t live_resync_us = 250'000;
}  // namespace

// The card's output, to the host's listener and to the session's own resampled sound.
class Session::SoundTap final : public pc::Gf1Output {
public:
    pc::Gf1Output* listener = nullptr;
    bool keeping = false;  // the session keeps resampled sound
    AudioResampler resampler;
    std::vector<std::int16_t> pending;
    std::uint64_t silent_frames = 0;  // made so far on a machine without a card

    // The listener gets the card's frames as they come, before resampling. The resampler hands
    // back n stereo frames at a time, which are 2 * n samples, hence the doubled end pointer.
    void take(const std::int16_t* frames, std::size_t count, std::uint32_t active_voices) override {
        if (listener) listener->take(frames, count, active_voices);
        if (keeping)
            resampler.push(frames, count, active_voices, [this](const std::int16_t* out, std::size_t n) {
                pending.insert(pending.end(), out, out + 2 * n);
            });
    }
};

namespace {
// Empties the renderer's working arrays for one object: its vertices on the screen, their
// depths and shades and the edge list. Each object's drawing sets every entry it reads
// before reading it, so between frames they hold only what the last object left, which no
// later frame reads; a run restored from a snapshot without the picture has other leftovers
// there. (A test runs the whole run with them scrambled at every frame boundary.)
void forget_object_scratch(Renderer& renderer) {
    renderer.screen_vertices = {};
    renderer.vertex_depths = {};
    renderer.vertex_shades = {};
    renderer.edge_list = {};
}

// Empties the rows of the colour and depth buffers that are never shown (0-9, 190-199, and
// the spare bytes after them). Presentation, clearing and fading take rows 10-189 only, and
// an object drawn there reads and writes each pixel's depth and colour for that pixel alone,
// so nothing in them ever reaches the screen, the ports or the time; a run restored from a
// snapshot without the picture lacks what objects left there. (A test scrambles them too.)
void forget_rows_off_screen(FrameBuffers& buffers) {
    for (auto* buffer : {&buffers.colour_buffer, &buffers.depth_buffer}) {
        std::memset(buffer->data(), 0, active_first);
        std::memset(buffer->data() + active_end, 0, buffer->size() - active_end);
    }
}
}  // namespace

// The demo's state as a copy: every part of Demo except its machine.
struct DemoCopy {
    DemoState state;

    explicit DemoCopy(const Demo& demo) : state(demo) {}
    // The wiring is the restoring demo's own: the machine and the music its clock routine
    // works on, a test's probe and whether the session draws the objects. So a snapshot
    // also goes into another session made with the same options, as a timeline's scout
    // hands its snapshots to the watched one.
    void restore(Demo& demo) const {
        const bool picture_wanted = demo.buffers.picture_wanted;
        ScriptProbe* probe = demo.script.probe;
        static_cast<DemoState&>(demo) = state;
        if (state.clock.machine) demo.clock.machine = &demo.machine;
        if (state.clock.music) demo.clock.music = &demo.music;
        demo.buffers.picture_wanted = picture_wanted;
        demo.script.probe = probe;
    }
    // The same state member by member, its wiring aside: whether the clock routine is
    // wired to a machine and a music, not which (each session's own), and no test's probe.
    // (Not as bytes: copies of equal states may differ in their padding.)
    bool same_as(const DemoCopy& other) const {
        if ((state.clock.machine == nullptr) != (other.state.clock.machine == nullptr) ||
            (state.clock.music == nullptr) != (other.state.clock.music == nullptr))
            return false;
        const auto unwired = [](const DemoState& from) {
            auto copy = std::make_unique<DemoState>(from);
            copy->clock.machine = nullptr;
            copy->clock.music = nullptr;
            copy->script.probe = nullptr;
            forget_object_scratch(copy->renderer);
            forget_rows_off_screen(copy->buffers);
            return copy;
        };
        return *unwired(state) == *unwired(other.state);
    }
};

// The session's own counters travel with the machine and the demo. Without frame_open the next
// advance() could not tell whether time still has to move, and without last_ticks live_pace()
// would compare against a frame drawn before the restore.
struct Session::Snapshot::Parts {
    pc::MachineState machine;
    DemoCopy demo;
    std::uint64_t frames = 0;
    bool started = false;
    bool frame_open = false;
    bool ended = false;
    std::uint16_t last_ticks = 0;
};

Session::Snapshot::Snapshot(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defined here, where Parts is complete, because unique_ptr needs the full type to delete it.
Session::Snapshot::Snapshot(Snapshot&&) noexcept = default;
Session::Snapshot& Session::Snapshot::operator=(Snapshot&&) noexcept = default;
Session::Snapshot::~Snapshot() = default;

std::size_t Session::Snapshot::bytes() const { return sizeof(Parts) + parts_->machine.bytes(); }

std::size_t Session::Snapshot::card_memory_bytes() const { return parts_->machine.card_memory_bytes(); }

bool Session::Snapshot::shares_card_memory_with(const Snapshot& other) const {
    return parts_->machine.shares_card_memory_with(other.parts_->machine);
}

std::uint64_t Session::Snapshot::frames() const { return parts_->frames; }

bool Session::Snapshot::same_run_as(const Snapshot& other) const {
    const Parts& a = *parts_;
    const Parts& b = *other.parts_;
    return a.frames == b.frames && a.started == b.started && a.frame_open == b.frame_open && a.ended == b.ended &&
           a.last_ticks == b.last_ticks && a.machine.same_as(b.machine) && a.demo.same_as(b.demo);
}

Session::Session(const SessionOptions& options)
    : options_(options), pc_(std::make_unique<pc::Pc>(options.machine)), demo_(std::make_unique<Demo>(*pc_)),
      sound_(std::make_unique<SoundTap>()), keys_(*pc_) {
    if (options_.esc_at) pc_->set_before_irq0([this](std::uint64_t n) { before_irq0(n); });
    if (options_.trace) pc_->set_trace(options_.trace);
    demo_->buffers.picture_wanted = options_.picture;
    if (options_.sound_rate != 0) {
        sound_->keeping = true;
        if (!sound_->resampler.start(options_.sound_rate)) sound_->keeping = false;
    }
    if (pc::Gf1* card = pc_->card(); card && sound_->keeping) card->set_output(sound_.get());
}

Session::~Session() {
    // What the card still holds goes nowhere: the host's listener may be gone already.
    sound_->listener = nullptr;
    if (pc::Gf1* card = pc_->card()) {
        card->set_output(nullptr);
        card->set_voice_observer(nullptr);
    }
}

// The row the pattern player played last, read from where it stands, for a run that has
// no row steps recorded yet (gone back to a snapshot, or watched from the middle on): the
// row before the next, or the last row of the order before. The embedded song breaks no pattern, so this
// is the row played; none at the song's start.
namespace {
bool last_row_played(const MusicState& music, SongStep& step) {
    std::uint16_t order = music.order_index;
    std::uint8_t row = music.row;
    if (row > 0) {
        --row;
    } else {
        if (order == 0) return false;
        --order;
        while (order > 0 && module_byte(music, module_order_list_offset + order) == order_skip) --order;
        row = rows_per_pattern - 1;
    }
    step = {};
    step.order = order;
    step.pattern = module_byte(music, module_order_list_offset + order);
    step.row = row;
    step.speed = music.speed;
    return true;
}
}  // namespace

// The scripted ESC, and the study's look at the song before each IRQ0.
void Session::before_irq0(std::uint64_t n) {
    pc::Pc& machine = *pc_;
    if (study_) study_->before_irq0(machine.now(), demo_->music);
    if (!options_.esc_at || machine.pit().restarts() == 0) return;  // the demo's clock is not installed yet
    const std::uint64_t press = *options_.esc_at;
    if (n == press) machine.keyboard().set_data(keyboard::scan_escape);
    if (n == press + 3) machine.keyboard().set_data(keyboard::scan_escape | keyboard::scan_release);
}

void Session::start_study() {
    if (study_) return;
    pc::Pc& machine = *pc_;
    machine.cli();
    study_ = std::make_unique<StudyRecorder>();
    demo_->script.probe = study_.get();
    machine.set_before_irq0([this](std::uint64_t n) { before_irq0(n); });
    if (pc::Gf1* card = machine.card()) card->set_voice_observer(study_.get());
    machine.sti();
}

StudyView Session::study_view(pc::PitClock shown_time, pc::PitClock heard_time) const {
    StudyView view;
    if (!study_) return view;
    const Demo& demo = *demo_;
    pc::Pc& machine = *pc_;
    machine.cli();
    view.time = machine.now();
    view.heard_time = std::min(heard_time, view.time);
    view.shown = study_->frame_at(shown_time);
    view.music = &demo.music;
    view.recorder = study_.get();
    const int scene = view.shown ? view.shown->scene : std::clamp(demo.script.scene, 1, scene_count);
    view.starts_after = scene <= 1 ? 0 : gloamwick::scene(std::min(scene, scene_count) - 1).ends_after;
    view.ends_after = gloamwick::scene(std::clamp(scene, 1, scene_count)).ends_after;
    view.flame_scene = scene >= finale_scenes.front().number;
    if (const pc::Gf1* card = machine.card()) {
        view.card = true;
        view.active_voices = card->active_voices();
        view.card_rate_hz = card->output_rate_hz();
        if (view.shown) view.voices = view.shown->voices;
        else
            for (std::uint32_t v = 0; v < gf1::voice_count; ++v) view.voices[v] = card->voice(v);
        // The card has played up to now(); the frames since heard_time are still on their way.
        view.scope_frames_back = card->frames_rendered_since(view.heard_time);
    }
    study_->settle(demo.music);  // a row the last IRQ0 played is heard from its time on
    view.song_heard = study_->step_at(view.heard_time, view.heard);
    if (!view.song_heard && study_->no_steps()) view.song_heard = last_row_played(demo.music, view.heard);
    machine.sti();
    return view;
}

void Session::set_key_wait(pc::KeyWait wait) { pc_->set_key_wait(std::move(wait)); }

std::uint16_t Session::script_last_tick() { return gloamwick::script_last_tick(); }

void Session::start_up() {
    if (started_) return;
    started_ = true;
    gloamwick::start_up(*demo_);
}

std::optional<FrameReport> Session::run_frame() {
    if (ended_) return std::nullopt;
    if (!started_) start_up();
    if (study_) study_->frame_starting();
    const FrameResult result = gloamwick::run_frame(*demo_);
    if (study_ && !result.script_ended) {
        // Numbered as the timeline, the overlay and a capture number it (by the ticks at
        // tick speed), not by the frames this run happened to draw.
        FrameReport drawn;
        drawn.frame = frames_;
        drawn.ticks = result.ticks;
        drawn.time = pc_->now();
        study_->frame_finished(*demo_, timeline_frame(drawn, options_.speed), drawn.time, result.ticks,
                               pc_->vga().dac().data(), pc_->card());
    }
    if (result.script_ended) {
        shut_down(*demo_);
        ended_ = true;
        frame_open_ = false;
        return std::nullopt;
    }
    FrameReport report;
    report.frame = frames_++;
    report.scene = demo_->script.scene;
    report.ticks = result.ticks;
    report.time = pc_->now();
    last_ticks_ = result.ticks;
    frame_open_ = true;
    return report;
}

// Clearing frame_open_ makes a second call do nothing. Before the first frame it is still false,
// so next_frame() draws frame 0 at the start-up time.
void Session::advance() {
    if (!frame_open_) return;
    frame_open_ = false;
    pc_->run_until(next_frame_time());
}

pc::PitClock Session::next_frame_time() const {
    switch (options_.speed.kind) {
    case MachineSpeed::Kind::frames_per_second:
        return frame_time(frames_, options_.speed.frames_per_second);
    case MachineSpeed::Kind::tick:
    case MachineSpeed::Kind::max:  // no pacing exists without a host clock: one frame per tick
        break;
    }
    return pc_->next_irq0_time();
}

std::optional<FrameReport> Session::next_frame() {
    advance();
    return run_frame();
}

std::optional<FrameReport> Session::run_to_scene(int scene) {
    // At least one new frame is drawn, even when the run already stands in the scene or past it;
    // in that case the very next frame is returned.
    while (const auto report = next_frame())
        if (report->scene >= scene) return report;
    return std::nullopt;
}

LivePace Session::live_pace(std::uint64_t host_microseconds) {
    LivePace pace;
    switch (options_.speed.kind) {
    case MachineSpeed::Kind::tick: {
        // The IRQ0 total is read before `ticks`. A timer thread may raise an IRQ0 between the two
        // reads; this order then ends the wait at once, while the opposite order would count that
        // IRQ0 as already seen and wait for one more.
        const std::uint64_t delivered = pc_->irq0_total();
        if (read_counter(*pc_, demo_->clock.counters.ticks) == last_ticks_) {
            pace.wait = LivePace::Wait::irq0;
            pace.irq0_beyond = delivered;
        }
        break;
    }
    case MachineSpeed::Kind::frames_per_second: {
        // The host asks again after waiting, so the due time is worked out once for each frame;
        // counting on every call would push it further away each time.
        if (paced_frame_ != frames_) {
            paced_frame_ = frames_;
            if (live_frames_ == 0) live_origin_us_ = host_microseconds;
            ++live_frames_;
            // Counted from the origin rather than added step by step, so rounding does not build
            // up: at 60 frames per second the due times are 16,666, 33,333 and 50,000 microseconds
            // after it.
            live_due_us_ = live_origin_us_ + live_frames_ * 1'000'000 / options_.speed.frames_per_second;
            // This late, the frame is due now and starts at once. The zero count makes the first
            // call for the following frame set a new origin, so that frame comes one full period
            // after that call.
            if (host_microseconds > live_due_us_ + live_resync_us) {
                live_origin_us_ = host_microseconds;
                live_frames_ = 0;
                live_due_us_ = host_microseconds;
            }
        }
        if (host_microseconds < live_due_us_) {
            pace.wait = LivePace::Wait::host_time;
            pace.host_microseconds = live_due_us_;
        }
        break;
    }
    case MachineSpeed::Kind::max:
        break;
    }
    return pace;
}

void Session::set_picture(bool wanted) { demo_->buffers.picture_wanted = wanted; }

bool Session::draws_picture() const { return demo_->buffers.picture_wanted; }

PictureSteps Session::picture_steps() const {
    const FrameBuffers& buffers = demo_->buffers;
    return {buffers.presented, buffers.cleared, buffers.faded};
}

Screen Session::screen() const { return {pc_->vga().memory(), pc_->vga().dac().data()}; }

SessionStatus Session::status() const {
    SessionStatus status;
    const Demo& demo = *demo_;
    pc::Pc& machine = *pc_;
    machine.cli();
    status.frames = frames_;
    status.scene = demo.script.scene;
    status.ticks = pc_->read_shared_word(demo.clock.counters.ticks);
    status.time = pc_->now();
    status.ended = ended_;
    const MusicState& music = demo.music;
    status.song_order = music.order_index;
    status.song_pattern = module_byte(music, module_order_list_offset + music.order_index);
    status.song_row = music.row;
    if (pc::Gf1* card = pc_->card()) {
        status.card = true;
        status.card_voices = card->active_voices();
        for (std::uint32_t v = 0; v < status.card_voices; ++v)
            if ((card->voice(v).voice_control & gf1::control_stop_bits) == 0) {
                ++status.card_voices_playing;
                status.card_voices_running |= 1u << v;
            }
    }
    machine.sti();
    return status;
}

void Session::take_sound(std::vector<std::int16_t>& out) {
    SoundTap& sound = *sound_;
    if (options_.sound_rate == 0) return;
    if (pc_->card()) {
        out.insert(out.end(), sound.pending.begin(), sound.pending.end());
        sound.pending.clear();
        return;
    }
    const std::uint64_t due = pc_->now() * options_.sound_rate / pit::input_hz;
    if (due > sound.silent_frames) {
        out.resize(out.size() + 2 * (due - sound.silent_frames), 0);
        sound.silent_frames = due;
    }
}

void Session::finish_sound(std::vector<std::int16_t>& out) {
    // The pending sound goes out before the resampler's tail, which follows it in time. Silence
    // made without a card has no tail.
    take_sound(out);
    if (!pc_->card() || !sound_->keeping) return;
    sound_->resampler.finish([&out](const std::int16_t* frames, std::size_t n) { out.insert(out.end(), frames, frames + 2 * n); });
}

void Session::set_card_listener(pc::Gf1Output* listener) {
    pc::Gf1* card = pc_->card();
    if (!card) return;
    card->set_output(nullptr);  // what the card holds goes to the listeners so far
    sound_->listener = listener;
    // The tap stays attached while either the listener or the resampled sound needs it.
    card->set_output(listener || sound_->keeping ? sound_.get() : nullptr);
}

Session::Snapshot Session::snapshot() const {
    // These values fill Parts by position, and the three neighbouring bools would swap unnoticed
    // if the order changed. Passing the last card memory lets this snapshot share it.
    auto parts = std::unique_ptr<Snapshot::Parts>(new Snapshot::Parts{
        pc::MachineState::save(*pc_, last_card_memory_), DemoCopy(*demo_), frames_, started_, frame_open_, ended_,
        last_ticks_});
    last_card_memory_ = parts->machine.card_memory();
    return Snapshot(std::move(parts));
}

void Session::restore(const Snapshot& snapshot) {
    const Snapshot::Parts& parts = *snapshot.parts_;
    parts.machine.restore(*pc_);
    parts.demo.restore(*demo_);
    frames_ = parts.frames;
    started_ = parts.started;
    frame_open_ = parts.frame_open;
    ended_ = parts.ended;
    last_ticks_ = parts.last_ticks;
    paced_frame_ = ~0ull;
    live_frames_ = 0;
    if (study_) study_->clear();
    SoundTap& sound = *sound_;
    if (sound.keeping) sound.resampler.start(options_.sound_rate);
    sound.pending.clear();
    sound.silent_frames = pc_->now() * options_.sound_rate / pit::input_hz;
}

}  // namespace gloamwick::host
