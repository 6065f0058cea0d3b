// What the page's JavaScript calls: plain functions over one WebPlayer made on the heap and
// handed to the page as an address. Times are PIT clocks as doubles (exact below 2^53, some
// 239 years of virtual time); the screen and the sound are addresses in the module's memory.
#include <cstdint>
#include <new>
#include <string>

#include "host/core/machine_speed.h"
#include "host/core/moment.h"
#include "host/core/scene_captions.h"
#include "host/web/web_player.h"

#define GLOAMWICK_EXPORT(name) extern "C" __attribute__((export_name(#name)))

using gloamwick::host::MachineSpeed;
using gloamwick::host::WebPlayer;
using gloamwick::host::WebPlayerOptions;

namespace {
WebPlayer& player(std::uintptr_t handle) { return *reinterpret_cast<WebPlayer*>(handle); }

// The text of a moment on its way in from the page, and the sentence that refused the last.
std::string moment_text;
std::string moment_problem;
}  // namespace

// The `ticks` after which the script's last scene ends: the run's length in the demo's
// 50 Hz time, known before any run is mapped.
GLOAMWICK_EXPORT(gw_script_last_tick) std::int32_t gw_script_last_tick() {
    return gloamwick::host::Session::script_last_tick();
}

// The script's scenes are numbered from 1 to this.
GLOAMWICK_EXPORT(gw_scene_count) std::int32_t gw_scene_count() { return gloamwick::host::scene_count; }

// frames_per_second 0 is tick speed. Returns the player, started up and run to `scene` or
// to `frame` (when above 0), or 0 when there is no memory for it.
GLOAMWICK_EXPORT(gw_create)
std::uintptr_t gw_create(std::int32_t card, std::int32_t frames_per_second, std::int32_t scene, double frame) {
    WebPlayerOptions options;
    options.card = card != 0;
    if (frames_per_second > 0) {
        options.speed.kind = MachineSpeed::Kind::frames_per_second;
        options.speed.frames_per_second = static_cast<std::uint32_t>(frames_per_second);
    }
    options.scene = scene;
    options.frame = frame > 0 ? static_cast<std::uint64_t>(frame) : 0;
    auto* made = new (std::nothrow) WebPlayer;
    if (made) made->start(options);
    return reinterpret_cast<std::uintptr_t>(made);
}

// 1 when the sound is kept from now on at `output_rate`, 0 for a rate out of range.
GLOAMWICK_EXPORT(gw_start_sound) std::int32_t gw_start_sound(std::uintptr_t handle, std::int32_t output_rate) {
    return player(handle).start_sound(static_cast<std::uint32_t>(output_rate));
}

GLOAMWICK_EXPORT(gw_destroy) void gw_destroy(std::uintptr_t handle) { delete &player(handle); }

GLOAMWICK_EXPORT(gw_advance) std::int32_t gw_advance(std::uintptr_t handle, double target) {
    return static_cast<std::int32_t>(player(handle).advance(static_cast<gloamwick::pc::PitClock>(target)));
}

GLOAMWICK_EXPORT(gw_key) void gw_key(std::uintptr_t handle, std::int32_t scan_code) {
    player(handle).key(static_cast<std::uint8_t>(scan_code));
}

GLOAMWICK_EXPORT(gw_now) double gw_now(std::uintptr_t handle) { return static_cast<double>(player(handle).now()); }
GLOAMWICK_EXPORT(gw_has_card) std::int32_t gw_has_card(std::uintptr_t handle) { return player(handle).has_card(); }
GLOAMWICK_EXPORT(gw_ended) std::int32_t gw_ended(std::uintptr_t handle) { return player(handle).ended(); }
GLOAMWICK_EXPORT(gw_waiting_for_key) std::int32_t gw_waiting_for_key(std::uintptr_t handle) {
    return player(handle).waiting_for_key();
}

// The last frame drawn: its number, ticks, time and scene.
GLOAMWICK_EXPORT(gw_frame) double gw_frame(std::uintptr_t handle) { return static_cast<double>(player(handle).frame().frame); }
GLOAMWICK_EXPORT(gw_frame_ticks) std::int32_t gw_frame_ticks(std::uintptr_t handle) { return player(handle).frame().ticks; }
GLOAMWICK_EXPORT(gw_frame_time) double gw_frame_time(std::uintptr_t handle) {
    return static_cast<double>(player(handle).frame().time);
}
GLOAMWICK_EXPORT(gw_scene) std::int32_t gw_scene(std::uintptr_t handle) { return player(handle).frame().scene; }

// Seeking: 1 while more of the run is left to map.
GLOAMWICK_EXPORT(gw_scout) std::int32_t gw_scout(std::uintptr_t handle, std::int32_t frames) {
    return player(handle).scout(static_cast<std::uint32_t>(frames));
}
// `kind` as host::SeekKind; the frame the page shows by its number, ticks, time and scene.
// 1 when the player went there (the frame then drawn is the last frame).
GLOAMWICK_EXPORT(gw_seek)
std::int32_t gw_seek(std::uintptr_t handle, std::int32_t kind, double frame, std::int32_t ticks, double time,
                     std::int32_t scene) {
    gloamwick::host::FrameReport shown;
    shown.frame = static_cast<std::uint64_t>(frame);
    shown.ticks = static_cast<std::uint16_t>(ticks);
    shown.time = static_cast<gloamwick::pc::PitClock>(time);
    shown.scene = scene;
    return player(handle).seek(static_cast<gloamwick::host::SeekKind>(kind), shown);
}
GLOAMWICK_EXPORT(gw_seek_to) std::int32_t gw_seek_to(std::uintptr_t handle, double frame) {
    return player(handle).seek_to(static_cast<std::uint64_t>(frame));
}
// What the timeline knows: a scene's first frame (-1 while not yet mapped), the last frame
// (-1 until the whole run is mapped).
GLOAMWICK_EXPORT(gw_scene_start) double gw_scene_start(std::uintptr_t handle, std::int32_t scene) {
    const auto start = player(handle).timeline()->scene_start(scene);
    return start ? static_cast<double>(start->frame) : -1;
}
GLOAMWICK_EXPORT(gw_last_frame) double gw_last_frame(std::uintptr_t handle) {
    const auto last = player(handle).timeline()->last_frame();
    return last ? static_cast<double>(*last) : -1;
}

// A scene's few words (scene_captions.h) as a NUL-terminated string in the module's memory.
GLOAMWICK_EXPORT(gw_scene_caption) std::uintptr_t gw_scene_caption(std::int32_t scene) {
    return reinterpret_cast<std::uintptr_t>(gloamwick::host::scene_caption(scene));
}

// The run as it stands after the last frame drawn, for the page's overlay: the song's order,
// pattern and row, the voices the card mixes (0 without a card) and, as bits, those running.
GLOAMWICK_EXPORT(gw_song_order) std::int32_t gw_song_order(std::uintptr_t handle) {
    return player(handle).status().song_order;
}
GLOAMWICK_EXPORT(gw_song_pattern) std::int32_t gw_song_pattern(std::uintptr_t handle) {
    return player(handle).status().song_pattern;
}
GLOAMWICK_EXPORT(gw_song_row) std::int32_t gw_song_row(std::uintptr_t handle) { return player(handle).status().song_row; }
GLOAMWICK_EXPORT(gw_card_voices) std::int32_t gw_card_voices(std::uintptr_t handle) {
    return static_cast<std::int32_t>(player(handle).status().card_voices);
}
GLOAMWICK_EXPORT(gw_card_voices_running) double gw_card_voices_running(std::uintptr_t handle) {
    return static_cast<double>(player(handle).status().card_voices_running);
}

// The study views, `views` a set of bits: 1 the tracker, 2 the anatomy, 4 the voices.
namespace {
gloamwick::host::StudySet study_set(std::int32_t views) { return {(views & 1) != 0, (views & 2) != 0, (views & 4) != 0}; }
}  // namespace
GLOAMWICK_EXPORT(gw_study_start) void gw_study_start(std::uintptr_t handle) { player(handle).start_study(); }
GLOAMWICK_EXPORT(gw_study_width) std::int32_t gw_study_width() { return gloamwick::host::study_panel_width; }
GLOAMWICK_EXPORT(gw_study_height) std::int32_t gw_study_height(std::int32_t views) {
    return gloamwick::host::study_panel_height(study_set(views));
}
// The panel for the frame shown, drawn at `shown_time`: RGBA, gw_study_width() x gw_study_height(views).
GLOAMWICK_EXPORT(gw_study_rgba) std::uintptr_t gw_study_rgba(std::uintptr_t handle, std::int32_t views, double shown_time) {
    return reinterpret_cast<std::uintptr_t>(
        player(handle).study_rgba(study_set(views), static_cast<gloamwick::pc::PitClock>(shown_time)));
}

GLOAMWICK_EXPORT(gw_screen_rgba) std::uintptr_t gw_screen_rgba(std::uintptr_t handle) {
    return reinterpret_cast<std::uintptr_t>(player(handle).screen_rgba());
}
// The frame hash as a 64-bit integer (a BigInt on the page).
GLOAMWICK_EXPORT(gw_screen_hash) std::uint64_t gw_screen_hash(std::uintptr_t handle) { return player(handle).screen_hash(); }

GLOAMWICK_EXPORT(gw_sound) std::uintptr_t gw_sound(std::uintptr_t handle) {
    return reinterpret_cast<std::uintptr_t>(player(handle).sound());
}
GLOAMWICK_EXPORT(gw_sound_frames) std::int32_t gw_sound_frames(std::uintptr_t handle) {
    return static_cast<std::int32_t>(player(handle).sound_frames());
}
GLOAMWICK_EXPORT(gw_take_sound) void gw_take_sound(std::uintptr_t handle) { player(handle).take_sound(); }

// A moment of the run as the page's address gives it (?t=), read by the rules of the
// desktop's --at and the capture's --from: the page writes the text's UTF-8 bytes at
// gw_moment_text(length), then gw_moment() gives the frame shown then at the machine speed
// (frames_per_second 0: tick), or -1 with the sentence at gw_moment_problem().
GLOAMWICK_EXPORT(gw_moment_text) std::uintptr_t gw_moment_text(std::int32_t length) {
    moment_text.assign(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    return reinterpret_cast<std::uintptr_t>(moment_text.data());
}
GLOAMWICK_EXPORT(gw_moment) double gw_moment(std::int32_t frames_per_second) {
    const auto moment = gloamwick::host::parse_moment("?t=", moment_text, moment_problem);
    if (!moment) return -1;
    MachineSpeed speed;
    if (frames_per_second > 0) {
        speed.kind = MachineSpeed::Kind::frames_per_second;
        speed.frames_per_second = static_cast<std::uint32_t>(frames_per_second);
    }
    return static_cast<double>(gloamwick::host::moment_frame(*moment, speed));
}
GLOAMWICK_EXPORT(gw_moment_problem) std::uintptr_t gw_moment_problem() {
    return reinterpret_cast<std::uintptr_t>(moment_problem.c_str());
}
