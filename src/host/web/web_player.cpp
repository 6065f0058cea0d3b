#include "host/web/web_player.h"

#include <algorithm>

#include "hardware/hardware.h"
#include "host/core/frame_image.h"
#include "pc/gf1.h"
#include "pc/keyboard.h"

namespace gloamwick::host {
namespace {
constexpr std::uint16_t enter_key = 0x1C00;  // what the key read reports (scan code << 8)
}  // namespace

// The card's output through the page's resampler, once the page has a sound rate.
class WebPlayer::SoundTap final : public pc::Gf1Output {
public:
    explicit SoundTap(WebPlayer& player) : player_(player) {}
    void take(const std::int16_t* frames, std::size_t count, std::uint32_t active_voices) override {
        player_.resampler_.push(frames, count, active_voices, [this](const std::int16_t* out, std::size_t made) {
            player_.sound_.insert(player_.sound_.end(), out, out + 2 * made);
        });
    }

private:
    WebPlayer& player_;
};

WebPlayer::WebPlayer() = default;
WebPlayer::~WebPlayer() {
    if (session_) session_->set_card_listener(nullptr);
}

void WebPlayer::start(const WebPlayerOptions& options) {
    SessionOptions session_options;
    if (!options.card) session_options.machine.card_base.reset();
    session_options.speed = options.speed;
    session_ = std::make_unique<Session>(session_options);
    timeline_ = std::make_unique<Timeline>(session_options);
    tap_ = std::make_unique<SoundTap>(*this);
    rgba_.assign(4 * screen_bytes, 0);

    // A run that starts later answers the key wait at once, as a capture does.
    if (options.scene <= 1 && options.frame == 0) {
        session_->set_key_wait([this] {
            const Screen screen = session_->screen();
            key_wait_screen_.assign(screen.video_memory, screen.video_memory + screen_bytes);
            key_wait_screen_.insert(key_wait_screen_.end(), screen.dac, screen.dac + vga::dac_bytes);
            key_wait_up_ = true;
            return enter_key;
        });
    }
    session_->start_up();

    // Unseen and in silence up to the first frame of the scene or the frame, which stands
    // drawn exactly as the straight run draws it: the map, without the picture, up to there
    // (a few hundredths of a second), and a seek from frame 0. A frame past the end leaves
    // the run ended (shutdown has run), its last frame drawn.
    if (options.scene > 1 || options.frame > 0) {
        frame_step(session_->run_frame());
        std::optional<std::uint64_t> target;
        while (!(target = start_frame(*timeline_, options.scene, options.frame))) timeline_->scout(1000);
        if (const auto report = host::seek(*session_, frame_, *timeline_, *target)) frame_step(report);
        if (options.scene <= 1 && options.frame > *target) session_->next_frame();
    }
}

bool WebPlayer::start_sound(std::uint32_t output_rate) {
    if (!resampler_.start(output_rate)) return false;
    sound_rate_ = output_rate;
    sound_.reserve(2 * output_rate);
    session_->set_card_listener(tap_.get());
    return true;
}

// The page shows each frame once its sound is heard: the frame's time is the time heard.
const std::uint8_t* WebPlayer::study_rgba(StudySet views, pc::PitClock shown_time) {
    draw_study_panel(session_->study_view(shown_time, shown_time), views, study_panel_);
    return study_panel_.data();
}

bool WebPlayer::has_card() const { return session_ && session_->has_card(); }

pc::PitClock WebPlayer::now() const { return session_ ? session_->now() : 0; }

void WebPlayer::run_until(pc::PitClock time) {
    Session& session = *session_;
    if (time > session.now() || session.next_irq0_time() <= time) session.run_until(time);
    session.keys().release_due();
}

WebStep WebPlayer::frame_step(const std::optional<FrameReport>& report) {
    if (!report) return WebStep::ended;
    frame_ = *report;
    first_frame_drawn_ = true;
    return WebStep::frame_drawn;
}

WebStep WebPlayer::advance(pc::PitClock target) {
    if (session_->ended()) return WebStep::ended;
    if (key_wait_up_) return WebStep::key_wait;
    if (!first_frame_drawn_) return frame_step(session_->run_frame());  // frame 0, at start-up's time
    const pc::PitClock next = session_->next_frame_time();
    if (next > target) {
        run_until(target);
        return WebStep::time_reached;
    }
    session_->advance();
    session_->keys().release_due();
    return frame_step(session_->run_frame());
}

bool WebPlayer::scout(std::uint32_t frames) { return timeline_->scout(frames); }

bool WebPlayer::seek(SeekKind kind, const FrameReport& shown) {
    if (!first_frame_drawn_ || key_wait_up_) return false;
    const auto target = seek_target(kind, shown, *timeline_, session_->speed());
    return target && seek_to(*target);
}

bool WebPlayer::seek_to(std::uint64_t target) {
    if (!first_frame_drawn_ || key_wait_up_) return false;
    if (const auto last = timeline_->last_frame()) target = std::min(target, *last);
    // Keys let go meanwhile are let go now: the machine's count of ticks moves with the seek.
    session_->keys().release_all();
    const auto report = host::seek(*session_, frame_, *timeline_, target);
    if (!report) return false;
    frame_ = *report;
    // What the run-ahead made is not heard; the sound starts again from this frame.
    sound_.clear();
    if (sound_rate_ != 0) resampler_.start(sound_rate_);
    return true;
}

void WebPlayer::key(std::uint8_t scan_code) {
    if (!session_ || session_->ended()) return;
    KeyRelay& keys = session_->keys();
    const std::uint8_t make = scan_code & ~keyboard::scan_release;
    if ((scan_code & keyboard::scan_release) == 0) {
        keys.press(make);
        if (key_wait_up_) {
            // The key the wait was for: it was answered when start-up asked; drop it from
            // the BIOS queue so that it is not read twice.
            std::uint16_t taken = 0;
            keys.take_key(taken);
            key_wait_up_ = false;
        }
        return;
    }
    if (key_wait_up_) {
        keys.send(scan_code);  // time stands: there is no tick to wait for
        return;
    }
    keys.release(make);
}

const std::uint8_t* WebPlayer::screen_rgba() {
    const Screen screen = session_->screen();
    const std::uint8_t* memory = key_wait_up_ ? key_wait_screen_.data() : screen.video_memory;
    const std::uint8_t* dac = key_wait_up_ ? key_wait_screen_.data() + screen_bytes : screen.dac;
    screen_to_rgba32(memory, dac, rgba_.data());
    return rgba_.data();
}

std::uint64_t WebPlayer::screen_hash() {
    const Screen screen = session_->screen();
    return hasher_.hash(screen.video_memory, screen.dac);
}

}  // namespace gloamwick::host
