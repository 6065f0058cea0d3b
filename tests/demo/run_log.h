// A whole deterministic run of the demo, watched from inside through the script's probe:
// every frame's counters and script parameters, every drawing pass's pose and the range
// of its projected vertices, every flame step and every stamp of a closing line.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "demo/demo.h"
#include "hardware/hardware.h"
#include "host/core/frame_hash.h"
#include "host/core/session.h"

namespace gloamwick::testing {

struct FrameLog {
    std::uint16_t ticks = 0;     // what the frame's end test read
    int scene = 0;               // the scene that drew it
    std::uint16_t scene_ticks = 0;  // at its boundary
    std::uint16_t anim_ticks = 0;
    ObjectPose pose;             // at its boundary
    int mesh = 0;                // current mesh at its boundary (0: none recognised)
    std::uint16_t palette_level = 0;
    std::int16_t blend_factor = 0;
    const std::uint8_t* blend_from = nullptr;
    const std::uint8_t* blend_to = nullptr;
    std::uint16_t flame_count = 0;
    std::uint8_t flame_sources_off = 0;
    std::uint16_t text_line = 0;
    std::uint16_t next_text_line = 0;
    std::uint64_t hash = 0;      // frame hash at its boundary
};

struct PassLog {
    std::size_t frame = 0;
    int scene = 0;
    int mesh = 0;
    ObjectPose pose;             // as transform_vertices saw it
    std::uint16_t vertex_count = 0;
    std::uint16_t min_x = 0xFFFF, max_x = 0, min_y = 0xFFFF, max_y = 0;  // unsigned screen values
    std::uint8_t max_depth = 0;  // the nearest vertex's VertexDepths entry
    std::uint16_t scene_ticks = 0;
    bool on_screen() const { return max_x <= 319 && max_y <= 199; }
};

struct EntryLog {
    int scene = 0;
    std::size_t frames_before = 0;  // frames drawn before the entry steps ran
    ObjectPose pose;                // after the entry steps
    int mesh = 0;
    std::uint16_t palette_level = 0;
    std::int16_t blend_factor = 0;
    const std::uint8_t* blend_from = nullptr;
    const std::uint8_t* blend_to = nullptr;
    std::uint8_t flame_sources_off = 0;
    std::uint16_t text_line = 0;
    std::uint16_t scene_ticks = 0;
    std::uint16_t anim_ticks = 0;
    std::array<std::uint8_t, vga::dac_bytes> dac{};
};

struct FlameStepLog {
    std::uint16_t ticks = 0;
    int scene = 0;
    std::uint16_t flame_count = 0;
};

struct StampLog {
    std::uint16_t ticks = 0;
    std::uint16_t text_line = 0;
    std::uint16_t target = 0;
};

// A point of a run kept for runs that leave it later (an ESC): the session's snapshot
// between two frames and how much of each of the run's logs came before it.
struct KeptPoint {
    host::Session::Snapshot snapshot;
    std::size_t frames = 0;
    std::size_t passes = 0;
    std::size_t entries = 0;
    std::size_t flame_steps = 0;
    std::size_t stamps = 0;
};

struct RunLog {
    std::vector<FrameLog> frames;
    std::vector<PassLog> passes;
    std::vector<EntryLog> entries;
    std::vector<FlameStepLog> flame_steps;
    std::vector<StampLog> stamps;
    bool terminated = false;
    std::uint8_t return_code = 0xFF;
    std::uint8_t final_video_mode = 0;
    std::vector<KeptPoint> kept;  // with RunRequest::keep_every, from before the first frame on

    // The entry of scene n, or nothing if it never ran.
    const EntryLog* entry(int scene) const;
    // Frames of scene n, first to last.
    std::vector<const FrameLog*> frames_of(int scene) const;
    std::vector<const PassLog*> passes_of(int scene) const;
};

struct RunRequest {
    host::MachineSpeed speed;
    std::optional<std::uint32_t> esc_at;
    bool hashes = false;
    std::uint32_t keep_every = 0;  // a kept point every this many frames (0: none)
};

RunLog record_run(const RunRequest& request);
// A whole run at this speed with frame hashes and a kept point every 256 frames, made once
// per process and shared.
const RunLog& shared_run(const host::MachineSpeed& speed);
// The run `request` asks for (an ESC at request.esc_at), at the speed of `straight`, a run
// without the ESC that kept its points: its logs up to its last kept point at least
// esc_margin ticks before the ESC, where the two runs are still one, then the session
// restored there and recorded on. The same log as record_run(request) from the start, at
// the cost of the frames after the point (EscapeKey tests compare the two).
RunLog record_run_from(const RunLog& straight, const RunRequest& request);
inline constexpr std::uint16_t esc_margin = 8;
// The kept point of `straight` that record_run_from goes on from for an ESC at esc_at.
const KeptPoint* kept_point_before(const RunLog& straight, std::uint32_t esc_at);

// The same frames, passes, entries, flame steps, stamps and end (the kept points aside).
bool same_log(const RunLog& a, const RunLog& b);

// Mesh n (1 to 7) whose record `vertices` points into, or 0.
int mesh_number(const CurrentMesh& mesh);

}  // namespace gloamwick::testing
