// Seeking's costs: the timeline's scout mapping the whole run without the picture (with the
// snapshots it keeps and their memory), and a watched session sent to frames across the
// run. The seek targets are the frames just before a snapshot, so that most seeks draw the
// picture the longest way from the snapshot before (interval - 1 frames, more in a trail or
// the finale, where the picture is drawn from further back), and the first frame of every
// scene.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/core/seeking.h"
#include "host/core/timeline.h"

namespace {

using namespace gloamwick::host;

void map_the_whole_run(benchmark::State& state) {
    std::size_t snapshots = 0, bytes = 0;
    for (auto _ : state) {
        Timeline timeline(SessionOptions{}, std::uint64_t(state.range(0)));
        while (timeline.scout(1000)) {
        }
        snapshots = timeline.snapshot_count();
        bytes = timeline.memory_bytes();
    }
    state.counters["snapshots"] = double(snapshots);
    state.counters["snapshot_MB"] = double(bytes) / 1e6;
}
BENCHMARK(map_the_whole_run)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);

// One shared timeline per interval: mapping it is the benchmark above.
const Timeline& mapped(std::uint64_t interval) {
    static std::vector<std::unique_ptr<Timeline>> timelines;
    for (const auto& t : timelines)
        if (t->interval() == interval) return *t;
    timelines.push_back(std::make_unique<Timeline>(SessionOptions{}, interval));
    while (timelines.back()->scout(1000)) {
    }
    return *timelines.back();
}

// Seeks to each target in turn, alternating with frame 0 so that each seek restores.
void seek_across_the_run(benchmark::State& state, bool scene_starts) {
    const std::uint64_t interval = std::uint64_t(state.range(0));
    const Timeline& timeline = mapped(interval);
    std::vector<std::uint64_t> targets;
    if (scene_starts) {
        for (int scene = 1; scene <= scene_count; ++scene) targets.push_back(timeline.scene_start(scene)->frame);
    } else {
        for (std::uint64_t f = interval - 1; f <= *timeline.last_frame(); f += interval) targets.push_back(f);
    }
    Session watched;
    watched.start_up();
    FrameReport shown = *watched.run_frame();
    std::size_t next = 0;
    for (auto _ : state) {
        const auto report = seek(watched, shown, timeline, targets[next]);
        if (!report) {
            state.SkipWithError("seek failed");
            break;
        }
        shown = *report;
        next = (next + 1) % targets.size();
    }
    state.counters["targets"] = double(targets.size());
}
void seek_to_frames_before_a_snapshot(benchmark::State& state) { seek_across_the_run(state, false); }
void seek_to_scene_starts(benchmark::State& state) { seek_across_the_run(state, true); }
BENCHMARK(seek_to_frames_before_a_snapshot)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(seek_to_scene_starts)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
