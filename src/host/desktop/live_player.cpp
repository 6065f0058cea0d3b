#include "host/desktop/live_player.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "hardware/hardware.h"
#include "host/core/moment.h"
#include "host/core/run_time.h"
#include "host/desktop/hangup_signal.h"
#include "host/desktop/overlay.h"

namespace gloamwick::host {
namespace {

// The bar stays this long after the pointer's last move or click, while playing.
constexpr std::chrono::seconds bar_seconds{3};

// ESC, closing the window, or SDL's quit (Ctrl+C, SIGTERM).
bool ends_the_demo(const SDL_Event& event) {
    return event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) ||
           (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE);
}

// The help: the keys from the table the key handler uses, then what the pointer does.
std::vector<std::string> help_lines() {
    std::vector<std::string> lines{"Keys (every other key goes to the emulated PC):"};
    const std::string keys = player_keys_help();
    for (std::size_t start = 0; start < keys.size();) {
        const std::size_t end = keys.find('\n', start);
        lines.push_back(keys.substr(start, end - start));
        start = end == std::string::npos ? keys.size() : end + 1;
    }
    lines.push_back("  ESC        end the demo");
    lines.push_back("");
    lines.push_back("The pointer: a move or a click shows the bar;");
    lines.push_back("  click the picture to pause or resume, the timeline to go there.");
    return lines;
}

}  // namespace

LivePlayer::LivePlayer(Session& session, LiveTimeSource& live_time, Presenter& presenter, const Timeline& timeline,
                       Say say)
    : session_(session), live_time_(live_time), presenter_(presenter), timeline_(timeline), say_(std::move(say)),
      speed_(session.speed()) {}

void LivePlayer::pump_events() {
    session_.keys().release_due();
    if (hangup_requested()) request_quit();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            request_quit();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) request_quit();
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED)
                presenter_.present_again();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: key(event.key);
            break;
        case SDL_MOUSEMOTION:
            pointer_moved();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) click(event.button.x, event.button.y);
            break;
        default:
            break;
        }
    }
    say_presenter_notice();
}

std::uint16_t LivePlayer::wait_for_key() {
    for (;;) {
        present();
        pump_events();
        std::uint16_t key = 0;
        if (session_.keys().take_key(key)) return key;
        SDL_WaitEventTimeout(nullptr, 50);
    }
}

void LivePlayer::boundary(const FrameReport& frame) {
    using clock = std::chrono::steady_clock;
    shown_ = frame;
    watching_ = true;
    const auto now = clock::now();
    if (speed_.kind != MachineSpeed::Kind::max || now - last_present_ >= std::chrono::milliseconds(10)) {
        present();
        last_present_ = now;
    }
    pump_events();
    while (paused_) {
        SDL_WaitEventTimeout(nullptr, 100);
        pump_events();
        if (paused_ && overlay_) present_again();  // the overlay's pause clock moves on
    }
    for (;;) {
        const LivePace pace = session_.live_pace(host_microseconds());
        if (pace.wait == LivePace::Wait::none) return;
        if (pace.wait == LivePace::Wait::irq0) {
            live_time_.wait_for_irq0_beyond(pace.irq0_beyond);
            continue;
        }
        const auto due = origin_ + std::chrono::microseconds(pace.host_microseconds);
        std::this_thread::sleep_for(std::min<clock::duration>(due - clock::now(), std::chrono::milliseconds(10)));
        pump_events();
        if (paused_) return boundary(shown_);  // paused while waiting for the frame time
    }
}

void LivePlayer::present() {
    const Screen screen = session_.screen();
    set_overlay(true);
    update_bar();
    if (study_.any()) set_study();
    presenter_.present(screen.video_memory, screen.dac);
}

// The views follow the sound: the row and the scopes are those of the moment the speakers
// play, which the audio device's queue puts behind the machine's time.
void LivePlayer::set_study() {
    if (!study_.any()) {
        presenter_.set_study(nullptr);
        return;
    }
    draw_study_panel(session_.study_view(session_.now(), live_time_.heard_time()), study_, study_panel_);
    presenter_.set_study(&study_panel_);
}

void LivePlayer::toggle_study(bool StudySet::*view) {
    study_.*view = !(study_.*view);
    session_.start_study();  // from the first view opened on, the session watches the run
    set_study();
    present_again();
}

void LivePlayer::present_again() {
    set_overlay(false);
    update_bar();
    presenter_.present_again();
}

bool LivePlayer::update_bar() {
    const auto now = std::chrono::steady_clock::now();
    const bool shown = presenter_.bar_shown();
    if (paused_ && shown) bar_until_ = std::max(bar_until_, now + bar_seconds);
    if (!watching_ || now >= bar_until_) {
        presenter_.set_bar(std::nullopt);
        return shown;
    }
    BarView view;
    view.paused = paused_;
    view.total_ms = run_milliseconds();
    view.shown_ms = frame_milliseconds(timeline_shown().frame, speed_);
    view.mapped = double(frame_milliseconds(timeline_.frames_mapped(), speed_)) / double(view.total_ms);
    for (int scene = 2; scene <= scene_count; ++scene)
        if (const auto start = timeline_.scene_start(scene))
            view.scene_starts.push_back(double(frame_milliseconds(start->frame, speed_)) / double(view.total_ms));
    presenter_.set_bar(std::move(view));
    return true;
}

void LivePlayer::pointer_moved() {
    if (!watching_) return;
    const bool shown = presenter_.bar_shown();
    bar_until_ = std::chrono::steady_clock::now() + bar_seconds;
    if (!shown && paused_) present_again();  // while playing the next frame shows it
}

void LivePlayer::click(int window_x, int window_y) {
    if (!watching_) return;
    double share = 0;
    const BarPart part = presenter_.bar_part_at(window_x, window_y, share);
    bar_until_ = std::chrono::steady_clock::now() + bar_seconds;
    switch (part) {
    case BarPart::fullscreen:
        presenter_.toggle_fullscreen();
        say_presenter_notice();
        break;
    case BarPart::timeline:
        if (!quit_requested_) {
            std::uint64_t target = moment_frame(Moment{Moment::Unit::milliseconds,
                                                       std::uint64_t(share * double(run_milliseconds() - 1))},
                                                speed_);
            if (const auto last = timeline_.last_frame()) target = std::min(target, *last);
            go_to(target);
        }
        break;
    case BarPart::bar:
        break;
    case BarPart::play:
    case BarPart::outside:
        if (!quit_requested_) toggle_pause();
        break;
    }
    present_again();
}

void LivePlayer::say_presenter_notice() {
    if (const std::string notice = presenter_.take_notice(); !notice.empty()) say_(notice);
}

// The overlay's lines for the frame shown, or none when it is hidden.
void LivePlayer::set_overlay(bool new_frame) {
    using clock = std::chrono::steady_clock;
    const auto now = clock::now();
    if (new_frame) shown_at_.push_back(now);
    while (!shown_at_.empty() && now - shown_at_.front() > std::chrono::seconds(1)) shown_at_.pop_front();
    if (!overlay_ || !watching_) {
        presenter_.set_overlay({});
        return;
    }
    OverlayReport report;
    report.scene = shown_.scene;
    report.ticks = shown_.ticks;
    report.frame = timeline_frame(shown_, speed_);  // as a capture numbers it
    // While paused, the rate the frames came at before.
    report.frames_per_second = paused_ ? paused_rate_ : double(shown_at_.size());
    const SessionStatus status = session_.status();
    if (status.card) {
        report.song = SongPosition{status.song_order, status.song_pattern, status.song_row};
        report.mixed_voices = int(status.card_voices);
        report.sounding_voices = status.card_voices_running;
    }
    if (paused_) report.paused_seconds = std::chrono::duration<double>(now - paused_at_).count();
    presenter_.set_overlay(overlay_lines(report));
}

void LivePlayer::request_quit() {
    if (quit_requested_) return;
    quit_requested_ = true;
    session_.keys().send(keyboard::scan_escape);
    if (paused_) resume();  // ESC ends the demo at once, paused or not
}

void LivePlayer::key(const SDL_KeyboardEvent& event) {
    const bool down = event.type == SDL_KEYDOWN;
    const SDL_Scancode code = event.keysym.scancode;
    // Until the first frame (the missing-card key wait) only fullscreen is the
    // player's: any key answers "Press a key!", Space too.
    const auto control = player_control(code, event.keysym.mod);
    if (control && (watching_ || *control == PlayerControl::fullscreen)) {
        if (down) act(*control, event.repeat != 0);
        return;
    }
    const auto make = pc_make_code(code);
    if (!make) return;
    if (down) {
        session_.keys().press(*make);
        // ESC ends the demo at once, paused or not; no seek after it may take it back.
        if (*make == keyboard::scan_escape && watching_) {
            quit_requested_ = true;
            if (paused_) resume();
        }
    } else {
        session_.keys().release(*make);
    }
}

void LivePlayer::act(PlayerControl control, bool repeat) {
    switch (control) {
    case PlayerControl::fullscreen:
        if (!repeat) presenter_.toggle_fullscreen();
        say_presenter_notice();
        return;
    case PlayerControl::overlay:
        if (!repeat) {
            overlay_ = !overlay_;
            present_again();
        }
        return;
    case PlayerControl::study_tracker:
    case PlayerControl::study_anatomy:
    case PlayerControl::study_voices:
        if (!repeat)
            toggle_study(control == PlayerControl::study_tracker   ? &StudySet::tracker
                         : control == PlayerControl::study_anatomy ? &StudySet::anatomy
                                                                   : &StudySet::voices);
        return;
    case PlayerControl::help:
        if (!repeat) {
            help_ = !help_;
            presenter_.set_help(help_ ? help_lines() : std::vector<std::string>{});
            present_again();
        }
        return;
    default:
        break;
    }
    if (quit_requested_) return;
    switch (control) {
    case PlayerControl::pause:
        if (!repeat) toggle_pause();
        return;
    case PlayerControl::step_forward:
        if (paused_) go(SeekKind::step_forward);
        return;
    case PlayerControl::step_back:
        if (paused_) go(SeekKind::step_back);
        return;
    case PlayerControl::next_scene:
        if (!repeat) go(SeekKind::next_scene);
        return;
    case PlayerControl::previous_scene:
        if (!repeat) go(SeekKind::previous_scene);
        return;
    case PlayerControl::forward_10s: go(SeekKind::forward_10s); return;
    case PlayerControl::back_10s: go(SeekKind::back_10s); return;
    case PlayerControl::from_start:
        if (!repeat) go(SeekKind::from_start);
        return;
    default:
        return;
    }
}

void LivePlayer::toggle_pause() {
    if (paused_) {
        resume();
    } else {
        pause();
    }
}

// The picture and the sound stop together; the run is then brought to the frame shown
// exactly as the straight run has it (a live run can differ where the host fell behind),
// so that steps from it and the sound after it are those of the straight run.
void LivePlayer::pause() {
    live_time_.hold();
    paused_ = true;
    paused_at_ = std::chrono::steady_clock::now();
    paused_rate_ = double(shown_at_.size());
    // In the first hundredths of a second (longer at N frames a second) the timeline may
    // not have reached the frame yet: the run stands as it is then.
    const std::uint64_t frame = timeline_shown().frame;
    if (timeline_.frames_mapped() > frame) seek_to(frame);
}

void LivePlayer::resume() {
    paused_ = false;
    if (!live_time_.resume()) {
        say_("cannot run the machine in real time: " + live_time_.error());
        time_runs_ = false;
    }
    present_again();
}

// A way to end waiting in the window's queue behind the event being answered: ESC,
// closing the window, Ctrl+C or SIGTERM (SDL's quit), or a hangup.
bool LivePlayer::end_is_queued() const {
    if (hangup_requested()) return true;
    SDL_PumpEvents();
    const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (count <= 0) return false;
    std::vector<SDL_Event> queued(static_cast<std::size_t>(count));
    const int peeked = SDL_PeepEvents(queued.data(), count, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < peeked; ++i)
        if (ends_the_demo(queued[static_cast<std::size_t>(i)])) return true;
    return false;
}

// Seeks queued before a way to end are dropped, so that ESC ends the demo at once
// however many seek keys came first.
void LivePlayer::go(SeekKind kind) {
    if (const auto target = seek_target(kind, timeline_shown(), timeline_, speed_)) go_to(*target);
}

void LivePlayer::go_to(std::uint64_t target) {
    if (end_is_queued()) return;
    const bool playing = !paused_;
    if (playing) live_time_.hold();
    seek_to(target);
    if (playing && !live_time_.resume()) {
        say_("cannot run the machine in real time: " + live_time_.error());
        time_runs_ = false;
    }
}

// Live time is held here. Frames the timeline has not mapped yet are reached by running
// on from the frame shown.
void LivePlayer::seek_to(std::uint64_t target) {
    const auto report = seek(session_, timeline_shown(), timeline_, target);
    if (!report) return;
    shown_ = *report;
    present();
}

// The frame shown as the timeline numbers frames.
FrameReport LivePlayer::timeline_shown() const {
    FrameReport frame = shown_;
    frame.frame = timeline_frame(shown_, speed_);
    return frame;
}

// The host's monotonic clock as the session's live pacing reads it.
std::uint64_t LivePlayer::host_microseconds() const {
    const auto since = std::chrono::steady_clock::now() - origin_;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

bool quit_while_running_ahead() {
    if (hangup_requested()) return true;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (ends_the_demo(event)) return true;
    return false;
}

Scout::Scout(Timeline& timeline, const Say& say, ScoutStart start) : timeline_(timeline) {
    if (start == ScoutStart::not_at_all) return;
    try {
        thread_ = std::thread([this, start] {
            if (start == ScoutStart::held) stop_.wait(false);
            while (!stop_.load() && timeline_.scout(25)) {
            }
        });
    } catch (const std::system_error& failure) {
        say(std::string("cannot map the run for seeking (") + failure.what() + "); seeking runs on from the frame shown");
    }
}

Scout::~Scout() {
    stop_ = true;
    stop_.notify_all();
    if (thread_.joinable()) thread_.join();
}

}  // namespace gloamwick::host
