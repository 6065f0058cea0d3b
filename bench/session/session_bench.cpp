// Snapshots of a run in the middle of the demo (scene 20, the song playing): the time to
// take one and to restore one, and the bytes each holds. A first snapshot copies the
// card's 1 MB of memory; later ones compare it with the copy before and share it, since
// the song only plays from memory once it is loaded.
#include <benchmark/benchmark.h>

#include <optional>

#include "hardware/hardware.h"
#include "host/core/session.h"

namespace {

using namespace gloamwick;

host::Session& session_at_scene_20() {
    static host::Session session;
    static const bool ready = [] {
        session.start_up();
        return session.run_to_scene(20).has_value();
    }();
    benchmark::DoNotOptimize(ready);
    return session;
}

void take_first_snapshot(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        host::Session fresh;  // no snapshot before it to share the card's memory with
        fresh.start_up();
        fresh.next_frame();
        state.ResumeTiming();
        const host::Session::Snapshot snapshot = fresh.snapshot();
        bytes = snapshot.bytes();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(take_first_snapshot)->Unit(benchmark::kMicrosecond);

void take_snapshot_sharing_card_memory(benchmark::State& state) {
    host::Session& session = session_at_scene_20();
    const host::Session::Snapshot earlier = session.snapshot();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const host::Session::Snapshot snapshot = session.snapshot();
        if (!snapshot.shares_card_memory_with(earlier)) state.SkipWithError("card memory not shared");
        bytes = snapshot.bytes() - gf1::max_memory_bytes;
    }
    state.counters["bytes_of_its_own"] = static_cast<double>(bytes);
}
BENCHMARK(take_snapshot_sharing_card_memory)->Unit(benchmark::kMicrosecond);

void restore_snapshot(benchmark::State& state) {
    host::Session& session = session_at_scene_20();
    const host::Session::Snapshot snapshot = session.snapshot();
    for (auto _ : state) session.restore(snapshot);
    session.restore(snapshot);
}
BENCHMARK(restore_snapshot)->Unit(benchmark::kMicrosecond);

// Stepping back one frame the way a watching host would: restore a snapshot taken 50
// frames earlier and run 49 frames forward.
void step_back_from_50_frames(benchmark::State& state) {
    host::Session& session = session_at_scene_20();
    const host::Session::Snapshot snapshot = session.snapshot();
    for (auto _ : state) {
        session.restore(snapshot);
        for (int k = 0; k < 49; ++k) session.next_frame();
    }
    session.restore(snapshot);
}
BENCHMARK(step_back_from_50_frames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
