#include "host/web/web_player.h"

#include <algorithm>
#include <cstring>

#include "demo/runner.h"
#include "host/core/frame_image.h"
#include "pc/gf1.h"

namespace gloamwick::host {
namespace {
constexpr std::uint16_t enter_key = 0x1C00;  // what the key read reports (scan code << 8)
}  // namespace

// Hands the card's output to the resampler while the page wants sound; the frames made
// during the unseen run up to a scene are dropped.
class WebPlayer::SoundTap final : public pc::Gf1Output {
public:
    explicit SoundTap(WebPlayer& player) : player_(player) {}
    void take(const std::int16_t* frames, std::size_t count, std::uint32_t active_voices) override {
        if (!player_.sound_wanted_) return;
        player_.resampler_.push(frames, count, active_voices, [this](const std::int16_t* out, std::size_t made) {
            player_.sound_.insert(player_.sound_.end(), out, out + 2 * made);
        });
    }

private:
    WebPlayer& player_;
};

WebPlayer::WebPlayer() = default;
WebPlayer::~WebPlayer() = default;

void WebPlayer::start(const WebPlayerOptions& options) {
    options_ = options;
    pc::PcConfig config;
    if (!options.card) config.card_base.reset();
    pc_ = std::make_unique<pc::Pc>(config);
    demo_ = std::make_unique<Demo>(*pc_);
    tap_ = std::make_unique<SoundTap>(*this);
    if (pc_->card()) pc_->card()->set_output(tap_.get());
    rgba_.assign(4 * screen_bytes, 0);

    // A run that starts at a later scene answers the key wait at once, as a capture does.
    if (options.scene <= 1) {
        pc_->set_key_wait([this] {
            key_wait_screen_.assign(pc_->vga().memory(), pc_->vga().memory() + screen_bytes);
            key_wait_screen_.insert(key_wait_screen_.end(), pc_->vga().dac().begin(), pc_->vga().dac().end());
            key_wait_up_ = true;
            return enter_key;
        });
    }
    start_up(*demo_);
    next_frame_time_ = pc_->now();

    // The unseen run: frames at the chosen speed, without sound, up to the first frame of
    // the scene; that frame is drawn when start() returns.
    if (options.scene > 1) {
        for (;;) {
            const WebStep step = advance(~pc::PitClock{0});
            if (step == WebStep::ended || (step == WebStep::frame_drawn && frame_scene_ >= options.scene)) break;
        }
    }
}

bool WebPlayer::start_sound(std::uint32_t output_rate) {
    if (!resampler_.start(output_rate)) return false;
    sound_.reserve(2 * output_rate);
    sound_wanted_ = true;
    return true;
}

bool WebPlayer::has_card() const { return pc_ && pc_->card() != nullptr; }

pc::PitClock WebPlayer::now() const { return pc_ ? pc_->now() : 0; }

pc::PitClock WebPlayer::next_frame_time() const {
    if (options_.speed.kind == MachineSpeed::Kind::frames_per_second)
        return host::frame_time(frames_, options_.speed.frames_per_second);
    return pc_->next_irq0_time();  // tick, and max, which has no meaning without a host clock
}

void WebPlayer::run_until(pc::PitClock time) {
    if (time > pc_->now() || pc_->next_irq0_time() <= time) pc_->run_until(time);
    release_held_keys();
}

WebStep WebPlayer::advance(pc::PitClock target) {
    if (ended_) return WebStep::ended;
    if (key_wait_up_) return WebStep::key_wait;
    if (next_frame_time_ > target) {
        run_until(target);
        return WebStep::time_reached;
    }
    run_until(next_frame_time_);
    const FrameResult result = run_frame(*demo_);
    if (result.script_ended) {
        shut_down(*demo_);
        ended_ = true;
        return WebStep::ended;
    }
    ++frames_;
    frame_ticks_ = result.ticks;
    frame_time_ = pc_->now();
    frame_scene_ = demo_->script.scene;
    next_frame_time_ = next_frame_time();
    return WebStep::frame_drawn;
}

void WebPlayer::key(std::uint8_t scan_code) {
    if (!pc_ || ended_) return;
    const std::uint8_t make = scan_code & ~pc::scan_release;
    if ((scan_code & pc::scan_release) == 0) {
        irq0_at_press_[make] = pc_->irq0_total();
        pc_->keyboard().key_event(scan_code);
        if (key_wait_up_) {
            // The key the wait was for: it was answered when start-up asked; drop it from
            // the BIOS queue so that it is not read twice.
            std::uint16_t taken = 0;
            pc_->keyboard().take_key(taken);
            key_wait_up_ = false;
        }
        return;
    }
    if (pc_->irq0_total() > irq0_at_press_[make] || key_wait_up_) {
        pc_->keyboard().key_event(scan_code);
        return;
    }
    held_releases_.push_back({scan_code, irq0_at_press_[make]});
}

void WebPlayer::release_held_keys() {
    const std::uint64_t irq0 = pc_->irq0_total();
    auto still_held = [irq0](const HeldRelease& held) { return irq0 <= held.irq0_at_press; };
    for (const HeldRelease& held : held_releases_)
        if (!still_held(held)) pc_->keyboard().key_event(held.scan_code);
    held_releases_.erase(std::remove_if(held_releases_.begin(), held_releases_.end(),
                                        [&](const HeldRelease& held) { return !still_held(held); }),
                         held_releases_.end());
}

const std::uint8_t* WebPlayer::screen_rgba() {
    const std::uint8_t* memory = pc_->vga().memory();
    const std::uint8_t* dac = pc_->vga().dac().data();
    if (key_wait_up_) {
        memory = key_wait_screen_.data();
        dac = key_wait_screen_.data() + screen_bytes;
    }
    std::uint8_t palette[256][4];  // r, g, b, a: the byte order of the page's image data
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) palette[i][c] = expand_dac_component(dac[3 * i + c]);
        palette[i][3] = 0xFF;
    }
    std::uint8_t* out = rgba_.data();
    for (std::uint32_t i = 0; i < screen_bytes; ++i, out += 4) std::memcpy(out, palette[memory[i]], 4);
    return rgba_.data();
}

std::uint64_t WebPlayer::screen_hash() {
    return hasher_.hash(pc_->vga().memory(), pc_->vga().dac().data());
}

}  // namespace gloamwick::host
