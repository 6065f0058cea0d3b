/*
 * Runs a demo session to its end and turns it into a RunLog that tests can query and compare. Two
 * streams fill the log: a probe in the script appends scene entries, drawing passes, flame steps
 * and text stamps while a frame is being made, and the recording loop appends the frame itself
 * once it is done. The log's frame count during a callback is therefore the index of the frame in
 * progress. Snapshots kept along the way let a later run copy the log up to that point and
 * continue from there.
 */
#include "run_log.h"

#include <algorithm>
#include <map>
#include <memory>

#include "hardware/hardware.h"
#include "render3d/render3d.h"

namespace gloamwick::testing {
namespace {

// Each callback copies values out at once, since the demo's state moves on after it returns. The
// log is held by reference and must outlive the recorder.
class Recorder final : public ScriptProbe {
public:
    explicit Recorder(RunLog& log) : log_(log) {}

    void scene_entered(const Demo& demo, int scene) override {
        EntryLog entry;
        entry.scene = scene;
        entry.frames_before = log_.frames.size();
        entry.pose = demo.renderer.pose;
        entry.mesh = mesh_number(demo.renderer.current_mesh);
        entry.palette_level = demo.palette.palette_level;
        entry.blend_factor = demo.palette.blend_factor;
        entry.blend_from = demo.palette.blend_from;
        entry.blend_to = demo.palette.blend_to;
        entry.flame_sources_off = demo.flame.flame_sources_off;
        entry.text_line = demo.text.text_line;
        entry.scene_ticks = demo.clock.counters.scene_ticks;
        entry.anim_ticks = demo.clock.counters.anim_ticks;
        // The cast to const has the palette read through the machine's const interface, so
        // recording cannot alter what it watches.
        std::copy_n(static_cast<const pc::Pc&>(demo.machine).vga().dac().begin(), vga::dac_bytes, entry.dac.begin());
        log_.entries.push_back(entry);
    }

    void vertices_transformed(const Demo& demo) override {
        PassLog pass;
        pass.frame = log_.frames.size();
        pass.scene = demo.script.scene;
        pass.mesh = mesh_number(demo.renderer.current_mesh);
        pass.pose = demo.renderer.pose;
        pass.vertex_count = demo.renderer.current_mesh.vertex_count;
        // The ranges start inverted (minimum 0xFFFF, maximum 0), so the first vertex sets both
        // ends. Coordinates are unsigned: one at -1 counts as 65535 and pushes the maximum off
        // screen.
        for (std::uint16_t i = 0; i < pass.vertex_count; ++i) {
            const ScreenVertex& v = demo.renderer.screen_vertices[i];
            pass.min_x = std::min(pass.min_x, v.x);
            pass.max_x = std::max(pass.max_x, v.x);
            pass.min_y = std::min(pass.min_y, v.y);
            pass.max_y = std::max(pass.max_y, v.y);
            pass.max_depth = std::max(pass.max_depth, demo.renderer.vertex_depths[i]);
        }
        pass.scene_ticks = demo.clock.counters.scene_ticks;
        log_.passes.push_back(pass);
    }

    void flame_stepped(const Demo& demo) override {
        log_.flame_steps.push_back({demo.clock.counters.ticks, demo.script.scene, demo.flame.flame_count});
    }

    void flame_text_stamped(const Demo& demo, std::uint16_t target) override {
        log_.stamps.push_back({demo.clock.counters.ticks, demo.text.text_line, target});
    }

private:
    RunLog& log_;
};

}  // namespace

// Recognises a mesh by address, not content: its vertices must start exactly two elements past the
// start of record n.
int mesh_number(const CurrentMesh& mesh) {
    for (int n = 1; n <= mesh_count; ++n)
        if (mesh.vertices == mesh_record(n) + 2) return n;
    return 0;
}

// If a scene was entered more than once, this is its first entry. The pointer is into the log's
// own vector and is good only while that vector lives and does not grow.
const EntryLog* RunLog::entry(int scene) const {
    for (const EntryLog& e : entries)
        if (e.scene == scene) return &e;
    return nullptr;
}

// The pointers refer to this log's frames, so the log must outlive the result.
std::vector<const FrameLog*> RunLog::frames_of(int scene) const {
    std::vector<const FrameLog*> out;
    for (const FrameLog& f : frames)
        if (f.scene == scene) out.push_back(&f);
    return out;
}

std::vector<const PassLog*> RunLog::passes_of(int scene) const {
    std::vector<const PassLog*> out;
    for (const PassLog& p : passes)
        if (p.scene == scene) out.push_back(&p);
    return out;
}

namespace {

host::SessionOptions options_of(const RunRequest& request) {
    host::SessionOptions options;
    options.speed = request.speed;
    options.esc_at = request.esc_at;
    return options;
}

// The snapshot and the five counts are taken together, between frames. Restoring the one and
// cutting the logs to the others therefore gives a consistent state.
void keep_point(RunLog& log, const host::Session& run) {
    log.kept.push_back({run.snapshot(), log.frames.size(), log.passes.size(), log.entries.size(),
                        log.flame_steps.size(), log.stamps.size()});
}

// The run recorded from where `run` stands (started up here if it has not been) to its end.
void record_on(host::Session& run, const RunRequest& request, RunLog& log) {
    Recorder recorder(log);
    Demo& demo = run.demo();
    // The probe is attached before start-up, so that events raised there would be logged too.
    demo.script.probe = &recorder;
    run.start_up();
    while (true) {
        // The check comes before the frame is made, so with 256 the points fall at 0, 256, 512 and
        // so on. Zero is tested first because it cannot be a divisor.
        if (request.keep_every != 0 && log.frames.size() % request.keep_every == 0) keep_point(log, run);
        // An empty result means the run is over, and no frame is logged for it.
        const auto record = run.next_frame();
        if (!record) break;
        FrameLog frame;
        frame.ticks = record->ticks;
        frame.scene = demo.script.scene;
        frame.scene_ticks = demo.clock.counters.scene_ticks;
        frame.anim_ticks = demo.clock.counters.anim_ticks;
        frame.pose = demo.renderer.pose;
        frame.mesh = mesh_number(demo.renderer.current_mesh);
        frame.palette_level = demo.palette.palette_level;
        frame.blend_factor = demo.palette.blend_factor;
        frame.blend_from = demo.palette.blend_from;
        frame.blend_to = demo.palette.blend_to;
        frame.flame_count = demo.flame.flame_count;
        frame.flame_sources_off = demo.flame.flame_sources_off;
        frame.text_line = demo.text.text_line;
        frame.next_text_line = demo.text.next_text_line;
        // Without a request for hashes the field stays 0, which saves hashing each screen.
        if (request.hashes) frame.hash = host::frame_hash(run.screen().video_memory, run.screen().dac);
        log.frames.push_back(frame);
    }
    // The recorder is local and the session outlives it, so the demo must not keep the pointer.
    demo.script.probe = nullptr;
    log.terminated = run.machine().terminated();
    log.return_code = run.machine().return_code();
    log.final_video_mode = run.machine().vga().mode();
}

// Copies the first count elements; count must not exceed the size of the list.
template <typename T>
std::vector<T> first(const std::vector<T>& all, std::size_t count) {
    return std::vector<T>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
}

bool same_pose(const ObjectPose& a, const ObjectPose& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.angle_x == b.angle_x && a.angle_y == b.angle_y &&
           a.angle_z == b.angle_z;
}

// Passing both ends of both lists makes lists of different length unequal instead of reading past
// the shorter one.
template <typename T, typename Same>
bool all_same(const std::vector<T>& a, const std::vector<T>& b, Same same) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

}  // namespace

RunLog record_run(const RunRequest& request) {
    RunLog log;
    log.frames.reserve(20000);
    host::Session run(options_of(request));
    record_on(run, request, log);
    return log;
}

// The last point that qualifies wins. With a margin of 8 and an ESC at 1000, a last frame at tick
// 991 qualifies (999 < 1000) and one at 992 does not. A point before the first frame has no ticks
// to check and qualifies always. The result is null if no point does.
const KeptPoint* kept_point_before(const RunLog& straight, std::uint32_t esc_at) {
    const KeptPoint* before = nullptr;
    for (const KeptPoint& point : straight.kept)
        if (point.frames == 0 || std::uint32_t{straight.frames[point.frames - 1].ticks} + esc_margin < esc_at)
            before = &point;
    return before;
}

RunLog record_run_from(const RunLog& straight, const RunRequest& request) {
    const KeptPoint* from = request.esc_at ? kept_point_before(straight, *request.esc_at) : nullptr;
    // With no ESC, or no usable point, the run is recorded from the start.
    if (!from) return record_run(request);
    RunLog log;
    log.frames.reserve(20000);
    // The copied part is in place before recording goes on, so the frame numbers in new passes and
    // entries continue from it.
    log.frames = first(straight.frames, from->frames);
    log.passes = first(straight.passes, from->passes);
    log.entries = first(straight.entries, from->entries);
    log.flame_steps = first(straight.flame_steps, from->flame_steps);
    log.stamps = first(straight.stamps, from->stamps);
    // The straight run may carry hashes that this request did not ask for. Clearing them gives the
    // same log as a full recording without hashes.
    if (!request.hashes)
        for (FrameLog& frame : log.frames) frame.hash = 0;
    host::Session run(options_of(request));
    run.start_up();  // what no snapshot holds
    // Restoring must follow start-up, which would otherwise overwrite the restored state. The
    // probe is not attached yet, so this start-up adds nothing to the copied logs.
    run.restore(from->snapshot);
    record_on(run, request, log);
    return log;
}

// The blend palettes are compared by address, not by content, so both logs must come from the same
// process.
bool same_log(const RunLog& a, const RunLog& b) {
    const bool frames = all_same(a.frames, b.frames, [](const FrameLog& x, const FrameLog& y) {
        return x.ticks == y.ticks && x.scene == y.scene && x.scene_ticks == y.scene_ticks &&
               x.anim_ticks == y.anim_ticks && same_pose(x.pose, y.pose) && x.mesh == y.mesh &&
               x.palette_level == y.palette_level && x.blend_factor == y.blend_factor &&
               x.blend_from == y.blend_from && x.blend_to == y.blend_to && x.flame_count == y.flame_count &&
               x.flame_sources_off == y.flame_sources_off && x.text_line == y.text_line &&
               x.next_text_line == y.next_text_line && x.hash == y.hash;
    });
    const bool passes = all_same(a.passes, b.passes, [](const PassLog& x, const PassLog& y) {
        return x.frame == y.frame && x.scene == y.scene && x.mesh == y.mesh && same_pose(x.pose, y.pose) &&
               x.vertex_count == y.vertex_count && x.min_x == y.min_x && x.max_x == y.max_x &&
               x.min_y == y.min_y && x.max_y == y.max_y && x.max_depth == y.max_depth &&
               x.scene_ticks == y.scene_ticks;
    });
    const bool entries = all_same(a.entries, b.entries, [](const EntryLog& x, const EntryLog& y) {
        return x.scene == y.scene && x.frames_before == y.frames_before && same_pose(x.pose, y.pose) &&
               x.mesh == y.mesh && x.palette_level == y.palette_level && x.blend_factor == y.blend_factor &&
               x.blend_from == y.blend_from && x.blend_to == y.blend_to &&
               x.flame_sources_off == y.flame_sources_off && x.text_line == y.text_line &&
               x.scene_ticks == y.scene_ticks && x.anim_ticks == y.anim_ticks && x.dac == y.dac;
    });
    const bool flame_steps = all_same(a.flame_steps, b.flame_steps, [](const FlameStepLog& x, const FlameStepLog& y) {
        return x.ticks == y.ticks && x.scene == y.scene && x.flame_count == y.flame_count;
    });
    const bool stamps = all_same(a.stamps, b.stamps, [](const StampLog& x, const StampLog& y) {
        return x.ticks == y.ticks && x.text_line == y.text_line && x.target == y.target;
    });
    return frames && passes && entries && flame_steps && stamps && a.terminated == b.terminated &&
           a.return_code == b.return_code && a.final_video_mode == b.final_video_mode;
}

// Each log is held through a pointer in a static map, so a returned reference stays valid when
// other speeds are added later.
const RunLog& shared_run(const host::MachineSpeed& speed) {
    static std::map<std::uint32_t, std::unique_ptr<RunLog>> runs;  // key 0: tick speed
    const std::uint32_t key = speed.kind == host::MachineSpeed::Kind::tick ? 0 : speed.frames_per_second;
    auto& slot = runs[key];
    // The first caller for a speed pays for the whole run, recorded without an ESC.
    if (!slot) slot = std::make_unique<RunLog>(record_run({speed, std::nullopt, true, 256}));
    return *slot;
}

}  // namespace gloamwick::testing
