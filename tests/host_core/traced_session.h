// A session for the host core's tests that folds every port access and card frame into the
// frame under way, so that each frame of a run is a few hashes: the port accesses and the
// card's output since the frame before, and the screen at its boundary.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>

#include "host/core/frame_hash.h"
#include "host/core/seeking.h"
#include "host/core/session.h"
#include "host/core/timeline.h"

#include "run_hash.h"

namespace gloamwick::host {

struct FrameTrace {
    FrameReport report;  // the frame's number, scene, ticks and time
    std::uint64_t ports = run_hash_start;
    std::uint64_t card = run_hash_start;
    std::uint64_t screen = 0;
    friend bool operator==(const FrameTrace& a, const FrameTrace& b) {
        return a.report.frame == b.report.frame && a.report.scene == b.report.scene &&
               a.report.ticks == b.report.ticks && a.report.time == b.report.time && a.ports == b.ports &&
               a.card == b.card && a.screen == b.screen;
    }
    friend void PrintTo(const FrameTrace& t, std::ostream* out) {
        *out << "frame " << t.report.frame << " (scene " << t.report.scene << ", ticks " << t.report.ticks
             << ", time " << t.report.time << ") ports " << std::hex << t.ports << " card " << t.card
             << " screen " << t.screen << std::dec;
    }
};

// The frame as shown: its number, scene, ticks and screen (what led to it is another matter).
inline bool same_picture(const FrameTrace& a, const FrameTrace& b) {
    return a.report.frame == b.report.frame && a.report.scene == b.report.scene &&
           a.report.ticks == b.report.ticks && a.screen == b.screen;
}

class TracedSession final : public pc::Gf1Output {
public:
    explicit TracedSession(SessionOptions options = {}) {
        options.trace = [this](const pc::PortAccess& a) {
            mix_port_access(current_.ports, a);
        };
        session_.emplace(options);
        session_->set_card_listener(this);
    }
    ~TracedSession() override { session_->set_card_listener(nullptr); }
    TracedSession(const TracedSession&) = delete;
    TracedSession& operator=(const TracedSession&) = delete;

    void take(const std::int16_t* frames, std::size_t count, std::uint32_t active_voices) override {
        mix_card_frames(current_.card, frames, count, active_voices);
    }

    // The next frame and what it did; nothing once the script has ended (what shutdown
    // did is then in last()).
    std::optional<FrameTrace> next() {
        const auto report = session_->next_frame();
        FrameTrace trace = current_;
        current_ = {};
        if (!report) {
            last_ = trace;
            return std::nullopt;
        }
        shown_ = *report;
        return finish(trace);
    }
    // A snapshot; what the frame under way has done so far is forgotten, so that the
    // next frame holds only what follows the snapshot, as a frame after its restore does.
    Session::Snapshot snapshot() {
        current_ = {};
        return session_->snapshot();
    }
    // Seeks to frame `target` and forgets what the seek itself did, as a frame after it
    // begins afresh.
    bool seek_to(std::uint64_t target, const Timeline& timeline) {
        const auto report = seek(*session_, shown_, timeline, target);
        current_ = {};
        if (!report) return false;
        shown_ = *report;
        return true;
    }
    // The frame shown last, with the screen as it stands.
    FrameTrace shown_trace() { return finish(FrameTrace{}); }
    const FrameReport& shown() const { return shown_; }
    const FrameTrace& last() const { return last_; }
    Session& session() { return *session_; }

private:
    FrameTrace finish(FrameTrace trace) {
        trace.report = shown_;
        const Screen screen = session_->screen();
        trace.screen = frame_hash(screen.video_memory, screen.dac);
        return trace;
    }

    std::optional<Session> session_;
    FrameTrace current_, last_;
    FrameReport shown_;
};

}  // namespace gloamwick::host
