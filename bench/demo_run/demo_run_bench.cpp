// A whole deterministic run of the demo at tick speed, every frame hashed as the capture
// tool's --hashes does (rows unchanged since the last frame are not hashed again),
// nothing written and no sound output taken. Reports the time of
// the whole run, and per scene the mean time of the demo's own frame work (end test,
// drawing, presentation and the frame hash), to find the slowest scene, and the heaviest
// single frame: the demo's frame work alone (the hash left out), each frame's fastest of
// the iterations so that an interruption of the machine does not count. Argument 1 runs
// the default machine, whose card mixes the song as time passes (its output is dropped);
// argument 0 a machine without a card, where time passes with no audio work at all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "demo/demo.h"
#include "host/core/frame_hash.h"
#include "host/core/session.h"

namespace {

using namespace gloamwick;
using Clock = std::chrono::steady_clock;

void whole_run_at_tick_speed(benchmark::State& state) {
    std::array<double, 45> frame_seconds{};
    std::array<std::uint64_t, 45> frames{};
    double advance_seconds = 0;
    std::uint64_t total_frames = 0;
    std::vector<double> fastest_frame;  // by frame number
    std::vector<int> scene_of_frame;
    for (auto _ : state) {
        host::SessionOptions options;
        if (state.range(0) == 0) options.machine.card_base.reset();
        host::Session run(options);
        run.start_up();
        host::FrameHasher hasher;
        std::uint64_t checksum = 0;
        for (std::size_t frame = 0;; ++frame) {
            const auto before_advance = Clock::now();
            run.advance();  // time moves to the next tick: interrupts, music, card
            const auto before_frame = Clock::now();
            if (!run.run_frame()) break;
            const double work = std::chrono::duration<double>(Clock::now() - before_frame).count();
            if (frame == fastest_frame.size()) {
                fastest_frame.push_back(work);
                scene_of_frame.push_back(run.demo().script.scene);
            } else if (work < fastest_frame[frame]) {
                fastest_frame[frame] = work;
            }
            const host::Screen screen = run.screen();
            checksum ^= hasher.hash(screen.video_memory, screen.dac);
            const auto after = Clock::now();
            const int scene = run.demo().script.scene;
            frame_seconds[scene] += std::chrono::duration<double>(after - before_frame).count();
            ++frames[scene];
            advance_seconds += std::chrono::duration<double>(before_frame - before_advance).count();
            ++total_frames;
        }
        benchmark::DoNotOptimize(checksum);
    }
    int slowest = 1;
    for (int n = 1; n <= 43; ++n)
        if (frames[n] && frame_seconds[n] / frames[n] > frame_seconds[slowest] / frames[slowest]) slowest = n;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(total_frames) / iterations;
    state.counters["slowest_scene"] = slowest;
    state.counters["slowest_scene_frame_us"] = 1e6 * frame_seconds[slowest] / frames[slowest];
    state.counters["mean_frame_us"] = [&] {
        double sum = 0;
        for (double s : frame_seconds) sum += s;
        return 1e6 * sum / static_cast<double>(total_frames);
    }();
    state.counters["time_advance_us_per_frame"] = 1e6 * advance_seconds / static_cast<double>(total_frames);
    std::size_t heaviest = 0;
    for (std::size_t frame = 1; frame < fastest_frame.size(); ++frame)
        if (fastest_frame[frame] > fastest_frame[heaviest]) heaviest = frame;
    if (!fastest_frame.empty()) {
        state.counters["heaviest_frame"] = static_cast<double>(heaviest);
        state.counters["heaviest_frame_scene"] = scene_of_frame[heaviest];
        state.counters["heaviest_frame_us"] = 1e6 * fastest_frame[heaviest];
    }
}

// A frame of the run, the scene it drew in and the time of its work.
struct FrameWork {
    std::size_t frame = 0;
    int scene = 0;
    double seconds = 0;
};

// Every frame of `passes` whole runs, each judged by its fastest run (so that a slow spell
// in one run cannot hide or promote a frame).
std::vector<FrameWork> fastest_frame_work(int passes) {
    std::vector<FrameWork> work;
    for (int pass = 0; pass < passes; ++pass) {
        host::Session run;
        run.start_up();
        for (std::size_t frame = 0;; ++frame) {
            run.advance();
            const auto before = Clock::now();
            if (!run.run_frame()) break;
            const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
            if (frame == work.size()) work.push_back({frame, run.demo().script.scene, seconds});
            else work[frame].seconds = std::min(work[frame].seconds, seconds);
        }
    }
    return work;
}

// The chosen frames (in the run's order) drawn again from snapshots taken just before
// each, `replays` times, the frames taking turns so that a slow spell of the machine falls
// on all of them alike; each one's fastest time replaces the run's.
void replay_frames(std::vector<FrameWork>& chosen, int replays) {
    host::Session run;
    run.start_up();
    std::vector<host::Session::Snapshot> before_frame;
    for (std::size_t frame = 0; before_frame.size() < chosen.size(); ++frame) {
        run.advance();
        if (frame == chosen[before_frame.size()].frame) before_frame.push_back(run.snapshot());
        if (!run.run_frame()) break;
    }
    std::vector<double> fastest(before_frame.size(), 1e9);
    for (int r = 0; r < replays; ++r) {
        for (std::size_t i = 0; i < before_frame.size(); ++i) {
            run.restore(before_frame[i]);
            const auto before = Clock::now();
            benchmark::DoNotOptimize(run.run_frame());
            fastest[i] = std::min(fastest[i], std::chrono::duration<double>(Clock::now() - before).count());
        }
    }
    for (std::size_t i = 0; i < fastest.size(); ++i) chosen[i].seconds = fastest[i];
}

FrameWork heaviest_of(const std::vector<FrameWork>& frames) {
    FrameWork heaviest;
    for (const FrameWork& f : frames)
        if (f.seconds > heaviest.seconds) heaviest = f;
    return heaviest;
}

void report_heaviest(benchmark::State& state, const FrameWork& heaviest) {
    state.counters["heaviest_frame"] = static_cast<double>(heaviest.frame);
    state.counters["heaviest_frame_scene"] = heaviest.scene;
    state.counters["heaviest_frame_us"] = 1e6 * heaviest.seconds;
}

constexpr int replays = 200;

// The heaviest frames again, each drawn from a snapshot taken just before it, so that a
// busy machine moves the figure far less than in the whole runs above: three runs find the
// 32 frames whose work took longest, and each is drawn 200 times (replay_frames). The
// figure is the largest of their fastest times.
void heaviest_frames_replayed(benchmark::State& state) {
    constexpr std::size_t candidates = 32;
    FrameWork heaviest;
    for (auto _ : state) {
        std::vector<FrameWork> work = fastest_frame_work(3);
        const std::size_t kept = std::min(candidates, work.size());
        std::partial_sort(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(kept), work.end(),
                          [](const FrameWork& a, const FrameWork& b) { return a.seconds > b.seconds; });
        std::vector<FrameWork> chosen(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(kept));
        std::sort(chosen.begin(), chosen.end(), [](const FrameWork& a, const FrameWork& b) { return a.frame < b.frame; });
        replay_frames(chosen, replays);
        heaviest = heaviest_of(chosen);
    }
    report_heaviest(state, heaviest);
}
BENCHMARK(heaviest_frames_replayed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same for every scene: each scene's heaviest frame of three runs, replayed as above,
// one counter a scene (scene_NN_us, the frame's work in microseconds), so that a change to
// one scene's drawing shows where it lands.
void heaviest_frame_of_each_scene(benchmark::State& state) {
    std::vector<FrameWork> chosen;
    for (auto _ : state) {
        const std::vector<FrameWork> work = fastest_frame_work(3);
        std::map<int, FrameWork> by_scene;
        for (const FrameWork& f : work)
            if (f.seconds > by_scene[f.scene].seconds) by_scene[f.scene] = f;
        chosen.clear();
        for (const auto& [scene, heaviest] : by_scene) chosen.push_back(heaviest);
        std::sort(chosen.begin(), chosen.end(), [](const FrameWork& a, const FrameWork& b) { return a.frame < b.frame; });
        replay_frames(chosen, replays);
    }
    for (const FrameWork& f : chosen) {
        char name[16];
        std::snprintf(name, sizeof name, "scene_%02d_us", f.scene);
        state.counters[name] = 1e6 * f.seconds;
    }
    report_heaviest(state, heaviest_of(chosen));
}
BENCHMARK(heaviest_frame_of_each_scene)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The frame hash alone, over one frame's 64,768 bytes: FNV-1a is one serial chain of
// multiplications, a fixed share of every frame of the run above.
void frame_hash_of_one_frame(benchmark::State& state) {
    std::vector<std::uint8_t> video(64000), dac(768);
    for (std::size_t i = 0; i < video.size(); ++i) video[i] = static_cast<std::uint8_t>(i * 7);
    for (auto _ : state) benchmark::DoNotOptimize(host::frame_hash(video.data(), dac.data()));
}
BENCHMARK(frame_hash_of_one_frame)->Unit(benchmark::kMicrosecond);

// A whole run as the capture makes --wav alone: no picture (the objects undrawn, the
// buffers left alone), the card's sound kept at 48 kHz through the players' resampler.
// Compare with openmpt123 --render of data/module.s3m (bench/audio).
void whole_run_without_picture(benchmark::State& state) {
    std::uint64_t samples = 0;
    for (auto _ : state) {
        host::SessionOptions options;
        options.picture = false;
        options.sound_rate = 48'000;
        host::Session run(options);
        run.start_up();
        std::vector<std::int16_t> sound;
        while (run.next_frame()) {
            run.take_sound(sound);
            samples += sound.size();
            sound.clear();
        }
        run.finish_sound(sound);
        samples += sound.size();
    }
    state.counters["seconds_of_sound"] = static_cast<double>(samples) / 2 / 48'000 / static_cast<double>(state.iterations());
}
BENCHMARK(whole_run_without_picture)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(whole_run_at_tick_speed)->ArgName("card")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
