// The study views against what the run itself did: the tracker's row against the card
// writes of the row step, the anatomy's panes against the buffers the renderer wrote, a
// voice's scope against the sample it plays, and a run with every view open against one
// without (frames, port accesses and the card's output alike).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "demo/demo.h"
#include "hardware/hardware.h"
#include "host/core/frame_image.h"
#include "host/core/seeking.h"
#include "host/core/session.h"
#include "host/core/study_views.h"

#include "traced_session.h"

namespace gloamwick::host {
namespace {

constexpr std::uint16_t card_base = 0x240;
constexpr StudySet every_view{true, true, true};

// A port access as the tracker test reads the trace.
struct CardWrite {
    pc::PitClock time;
    std::uint16_t port;
    std::uint16_t value;
};

TEST(StudyTracker, NamesTheRowTheCardWasLastToldToPlay) {
    std::vector<CardWrite> writes;
    SessionOptions options;
    options.trace = [&writes](const pc::PortAccess& a) {
        if (a.direction != pc::PortDirection::in8 && a.port == card_base + gf1::voice_select_port)
            writes.push_back({a.clock, a.port, a.value});
    };
    Session session(options);
    session.start_study();
    session.start_up();
    // Moments in the opening, the objects and the finale, the last where a row steps.
    // Twelve frames in a row hold two row steps at speed 6, each drawn at the time of the
    // IRQ0 that played its row.
    std::vector<std::uint64_t> moments = {400, 7100, 11000, 12500};
    for (std::uint64_t frame = 3002; frame < 3014; ++frame) moments.push_back(frame);
    std::sort(moments.begin(), moments.end());
    for (const std::uint64_t frame : moments) {
        while (session.frames() <= frame) ASSERT_TRUE(session.next_frame());
        const StudyView view = session.study_view(session.now(), session.now());
        ASSERT_TRUE(view.song_heard) << "frame " << frame;
        const SongStep& step = view.heard;
        EXPECT_EQ(step.pattern, module_byte(*view.music, module_order_list_offset + step.order));
        // Every channel the row names is a voice the row step selected, at the step's time.
        const PatternRows rows = decode_pattern(*view.music, step.pattern);
        std::set<std::uint16_t> named, selected;
        for (int c = 0; c < tracker_channels; ++c) {
            const TrackerCell& cell = rows[step.row][std::size_t(c)];
            if (cell.has_note || cell.has_volume || cell.has_command) named.insert(std::uint16_t(c));
        }
        for (const CardWrite& w : writes)
            if (w.time == step.time) selected.insert(w.value);
        EXPECT_EQ(named, selected) << "frame " << frame << ": order " << step.order << " row " << int(step.row);
        // No later row has told the card anything before the frame's time.
        const bool later = std::any_of(writes.begin(), writes.end(), [&](const CardWrite& w) {
            return w.time > step.time && w.time <= view.time;
        });
        EXPECT_FALSE(later) << "frame " << frame << ": a later row step reached the card";
        // A host whose sound runs ahead by a tick hears that tick's row no later.
        const StudyView behind = session.study_view(session.now(), session.now() - 23'864);
        ASSERT_TRUE(behind.song_heard);
        EXPECT_LE(behind.heard.time, session.now() - 23'864);
        EXPECT_LE(behind.heard.time, step.time);
        // The view draws the row heard.
        RgbaImage image(study_panel_width, tracker_view_height);
        draw_tracker_view(view, image, 0, 0);
        int bar = 0;
        for (int y = 0; y < image.height(); ++y) bar += image.pixel(5, y).r == 96;
        EXPECT_EQ(bar, 2 * 10) << "the row heard stands on a bar of a line's height in both banks of channels";
    }
}

// A run gone back to a snapshot has no row steps of its own until the next row: the
// tracker reads the row played from where the pattern player stands, and draws what the
// straight run draws.
TEST(StudyTracker, AfterARestoreTheViewsAreTheStraightRuns) {
    Session straight, restored;
    straight.start_study();
    restored.start_study();
    straight.start_up();
    restored.start_up();  // links the program's routines, as a watched session's start-up does
    while (straight.frames() < 3050) ASSERT_TRUE(straight.next_frame());
    const Session::Snapshot snapshot = straight.snapshot();
    restored.restore(snapshot);
    ASSERT_TRUE(straight.next_frame());
    ASSERT_TRUE(restored.next_frame());
    for (const bool anatomy : {false, true}) {
        RgbaImage a(study_panel_width, anatomy_view_height), b(study_panel_width, anatomy_view_height);
        const StudyView va = straight.study_view(straight.now(), straight.now());
        const StudyView vb = restored.study_view(restored.now(), restored.now());
        ASSERT_TRUE(vb.song_heard);
        EXPECT_EQ(va.shown->frame, vb.shown->frame);
        EXPECT_EQ(va.shown->ticks, vb.shown->ticks);
        EXPECT_EQ(va.heard.order, vb.heard.order);
        EXPECT_EQ(va.heard.row, vb.heard.row);
        if (anatomy) {
            draw_anatomy_view(va, a, 0, 0);
            draw_anatomy_view(vb, b, 0, 0);
        } else {
            draw_tracker_view(va, a, 0, 0);
            draw_tracker_view(vb, b, 0, 0);
        }
        const auto differ = std::mismatch(a.data(), a.data() + 4 * a.width() * a.height(), b.data());
        EXPECT_EQ(differ.first, a.data() + 4 * a.width() * a.height())
            << (anatomy ? "anatomy" : "tracker") << " differs at pixel " << (differ.first - a.data()) / 4 % a.width() << ","
            << (differ.first - a.data()) / 4 / a.width();
    }
}

TEST(StudyTracker, CellsInTrackerNotation) {
    struct Case {
        TrackerCell cell;
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {{}, "... .. .. ...", "an empty entry"},
        {{true, false, false, 0x34, 5, 0, 0, 0}, "E-3 05 .. ...", "note E in octave 3, instrument 5"},
        {{true, true, false, 0x41, 12, 64, 0, 0}, "C#4 12 64 ...", "a volume"},
        {{true, false, false, 0xFE, 0, 0, 0, 0}, "^^^ .. .. ...", "a note-off"},
        {{false, false, true, 0, 0, 0, 1, 0x06}, "... .. .. A06", "set speed 6, as a letter and hex"},
        {{false, true, false, 0, 0, 8, 0, 0}, "... .. 08 ...", "a volume alone"},
    };
    for (const Case& c : cases) EXPECT_EQ(cell_text(c.cell), c.text) << c.why;
}

TEST(StudySet, ParsesAnySubsetOfTheThreeNames) {
    EXPECT_EQ(parse_study_set("tracker,anatomy,voices"), every_view);
    EXPECT_EQ(parse_study_set("voices"), (StudySet{false, false, true}));
    EXPECT_EQ(parse_study_set("voices,tracker"), (StudySet{true, false, true}));
    for (const char* bad : {"", "tracker,", ",voices", "tracker,tracker", "scopes", "Tracker"})
        EXPECT_FALSE(parse_study_set(bad)) << bad;
}

// The depth pane shows each byte as a grey of that value; the colour pane each byte
// through the DAC.
TEST(StudyAnatomy, PanesAreTheBuffersTheRendererWrote) {
    Session session;
    session.start_study();
    session.start_up();
    RgbaImage image(study_panel_width, anatomy_view_height);
    const PaneRect colour = anatomy_colour_pane, depth = anatomy_depth_pane;

    // Scene 20 presents its colour buffer as its 3D passes left it (no text), then clears.
    ASSERT_TRUE(session.run_to_scene(20));
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(session.next_frame());
    StudyView view = session.study_view(session.now(), session.now());
    ASSERT_TRUE(view.shown);
    const StudyFrame& shown = *view.shown;
    EXPECT_EQ(shown.frame, session.frames() - 1);
    ASSERT_GT(shown.passes, 0);
    EXPECT_GT(shown.pixels, 1000u) << "a mesh close up covers thousands of pixels";
    EXPECT_GT(shown.triangles, 100u);
    const Screen screen = session.screen();
    EXPECT_TRUE(std::equal(screen.video_memory + active_first, screen.video_memory + active_end,
                           shown.colour.begin() + active_first))
        << "the colour pane's buffer is the one present_frame copied to the screen";
    EXPECT_TRUE(std::equal(shown.dac.begin(), shown.dac.end(), screen.dac));
    draw_anatomy_view(view, image, 0, 0);
    int lit = 0;
    for (int y = 0; y < colour.height; ++y)
        for (int x = 0; x < colour.width; ++x) {
            const std::uint8_t index = shown.colour[std::size_t(y * 320 + x)];
            const Rgba pane = image.pixel(colour.x + x, colour.y + y);
            ASSERT_EQ(pane.r, expand_dac_component(screen.dac[3 * index])) << x << "," << y;
            ASSERT_EQ(pane.g, expand_dac_component(screen.dac[3 * index + 1])) << x << "," << y;
            ASSERT_EQ(pane.b, expand_dac_component(screen.dac[3 * index + 2])) << x << "," << y;
            const std::uint8_t d = shown.depth[std::size_t(y * 320 + x)];
            ASSERT_EQ(image.pixel(depth.x + x, depth.y + y).r, d) << x << "," << y;
            lit += d != 0;
        }
    EXPECT_EQ(std::uint32_t(lit), shown.pixels) << "after a clear, every byte the passes changed is lit";
    // A host whose picture runs behind finds the frames before, each as it was drawn.
    const StudyFrame* before = session.study_view(shown.time - 1, session.now()).shown;
    ASSERT_TRUE(before);
    EXPECT_EQ(before->frame, shown.frame - 1);

    // Scene 25 fades instead of clearing: the demo's depth buffer at the boundary is the
    // pane's, each byte decayed by 2.
    ASSERT_TRUE(session.run_to_scene(25));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(session.next_frame());
    view = session.study_view(session.now(), session.now());
    ASSERT_TRUE(view.shown);
    ASSERT_GT(view.shown->passes, 0);
    const auto& faded = session.demo().buffers.depth_buffer;
    const auto& drawn = view.shown->depth;
    int covered = 0;
    for (std::uint32_t i = active_first; i < active_end; ++i) {
        ASSERT_EQ(faded[i], drawn[i] > 2 ? drawn[i] - 2 : 0) << "offset " << i;
        covered += drawn[i] != 0;
    }
    EXPECT_GT(covered, 1000);
}

// A voice playing a sine of 64 bytes a period, one byte a frame, at a known volume: its
// scope over the last frame is that sine, scaled by the voice's gain.
// The anatomy numbers its frame as the overlay, the timeline and a capture do: by the
// ticks at tick speed, also in a live run whose host was late and let ticks pass between
// two frames (the session's own count of frames drawn is then behind).
TEST(StudyAnatomy, NumbersTheFrameAsTheTimelineDoes) {
    Session session;
    session.start_study();
    session.start_up();
    std::optional<FrameReport> report;
    for (int n = 0; n < 400; ++n) {
        ASSERT_TRUE(report = session.run_frame());
        session.advance();
        if (n % 50 == 0) session.machine().run_until(session.now() + 3 * 23'864);  // two ticks missed
    }
    ASSERT_LT(session.frames(), report->ticks);
    const StudyView view = session.study_view(session.now(), session.now());
    ASSERT_NE(view.shown, nullptr);
    EXPECT_EQ(view.shown->ticks, report->ticks);
    EXPECT_EQ(view.shown->frame, timeline_frame(*report, session.speed()));
}

TEST(StudyVoices, AScopeHasTheShapeOfTheSamplePlayed) {
    Session session;
    session.start_study();
    pc::Pc& pc = session.machine();
    auto write8 = [&](std::uint8_t reg, std::uint8_t value) {
        pc.out8(card_base + gf1::register_select_port, reg);
        pc.out8(card_base + gf1::data_high_port, value);
    };
    auto write16 = [&](std::uint8_t reg, std::uint16_t value) {
        pc.out8(card_base + gf1::register_select_port, reg);
        pc.out16(card_base + gf1::data_low_port, value);
    };
    constexpr std::uint32_t start = 0x1000, length = 256;
    std::vector<int> sample(length);
    for (std::uint32_t k = 0; k < length; ++k) {
        sample[k] = static_cast<int>(std::lround(100 * std::sin(2 * M_PI * k / 64.0)));
        write16(gf1::memory_address_low, static_cast<std::uint16_t>(start + k));
        write8(gf1::memory_address_high, 0);
        pc.out8(card_base + gf1::memory_data_port, static_cast<std::uint8_t>(sample[k]));
    }
    write8(gf1::reset, gf1::reset_run | gf1::reset_output_enable);
    constexpr std::uint8_t voice = 3;
    pc.out8(card_base + gf1::voice_select_port, voice);
    write16(gf1::frequency_control, 1024);  // one byte a frame
    write16(gf1::current_volume, 0xF000);
    write8(gf1::pan, gf1::pan_centre);
    write16(gf1::current_high, static_cast<std::uint16_t>(start >> 7));
    write16(gf1::current_low, 0);
    write16(gf1::start_high, static_cast<std::uint16_t>(start >> 7));
    write16(gf1::start_low, 0);
    write16(gf1::end_high, static_cast<std::uint16_t>((start + length) >> 7));
    write16(gf1::end_low, 0);
    write8(gf1::voice_control, gf1::control_loop);
    session.run_until(pit::input_hz / 10);  // a tenth of a second

    const StudyView view = session.study_view(session.now(), session.now());
    const std::vector<std::int16_t> levels = scope_levels(view, voice);
    ASSERT_EQ(levels.size(), scope_frames(view));
    ASSERT_GT(levels.size(), 700u);
    const int peak = *std::max_element(levels.begin(), levels.end());
    ASSERT_GT(peak, 1000) << "a voice at half gain is loud in its scope";
    // Some phase of the sine matches every level to within one step of the scale's rounding.
    bool found = false;
    for (std::uint32_t phase = 0; phase < length && !found; ++phase) {
        bool all = true;
        for (std::size_t k = 0; k < levels.size() && all; ++k)
            all = std::abs(levels[k] - sample[(k + phase) % length] * peak / 100) <= peak / 100 + 2;
        found = all;
    }
    EXPECT_TRUE(found) << "the scope holds the sample's sine";
    for (std::uint32_t v = 0; v < 14; ++v) {
        if (v == voice) continue;
        for (const std::int16_t level : scope_levels(view, v)) ASSERT_EQ(level, 0) << "voice " << v << " is silent";
    }
}

// Every frame, port access and card frame of the run is what a plain run gives, with the
// views open and drawn; the views' panels stay apart from the screen.
TEST(StudyRun, ViewsLeaveTheRunAsItWas) {
    TracedSession plain, studied;
    studied.session().start_study();
    RgbaImage frame;
    std::uint64_t frames = 0;
    for (;;) {
        const auto a = plain.next();
        const auto b = studied.next();
        ASSERT_EQ(a.has_value(), b.has_value()) << "frame " << frames;
        if (!a) break;
        ASSERT_EQ(*a, *b) << "frame " << frames;
        if (frames % 50 == 0) {
            const Screen screen = studied.session().screen();
            draw_study_frame(screen.video_memory, screen.dac, studied.session().study_view(studied.session().now(), studied.session().now()),
                             every_view, frame);
        }
        ++frames;
    }
    EXPECT_EQ(plain.last(), studied.last()) << "shutdown";
    EXPECT_EQ(frames, Session::script_last_tick() + 1u);
}

}  // namespace
}  // namespace gloamwick::host
