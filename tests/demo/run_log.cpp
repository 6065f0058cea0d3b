#include "run_log.h"

#include <algorithm>
#include <map>
#include <memory>

#include "hardware/hardware.h"
#include "render3d/render3d.h"

namespace gloamwick::testing {
namespace {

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

int mesh_number(const CurrentMesh& mesh) {
    for (int n = 1; n <= mesh_count; ++n)
        if (mesh.vertices == mesh_record(n) + 2) return n;
    return 0;
}

const EntryLog* RunLog::entry(int scene) const {
    for (const EntryLog& e : entries)
        if (e.scene == scene) return &e;
    return nullptr;
}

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

RunLog record_run(const RunRequest& request) {
    RunLog log;
    log.frames.reserve(20000);
    host::SessionOptions options;
    options.speed = request.speed;
    options.esc_at = request.esc_at;
    host::Session run(options);
    Recorder recorder(log);
    Demo& demo = run.demo();
    demo.script.probe = &recorder;
    run.start_up();
    while (const auto record = run.next_frame()) {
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
        if (request.hashes) frame.hash = host::frame_hash(run.screen().video_memory, run.screen().dac);
        log.frames.push_back(frame);
    }
    demo.script.probe = nullptr;
    log.terminated = run.machine().terminated();
    log.return_code = run.machine().return_code();
    log.final_video_mode = run.machine().vga().mode();
    return log;
}

const RunLog& shared_run(const host::MachineSpeed& speed) {
    static std::map<std::uint32_t, std::unique_ptr<RunLog>> runs;  // key 0: tick speed
    const std::uint32_t key = speed.kind == host::MachineSpeed::Kind::tick ? 0 : speed.frames_per_second;
    auto& slot = runs[key];
    if (!slot) slot = std::make_unique<RunLog>(record_run({speed, std::nullopt, true}));
    return *slot;
}

}  // namespace gloamwick::testing
