// The capture's frame outputs: one frame compressed to PNG on one core (the unit the PNG
// pool spreads over every core) by libpng and by the workers' own encoder, 400 frames
// through the PNG pool with one worker and with one per core, as --png hands them over, and
// the hashes of 400 frames of the run in a row, one at a time and four at a time. Files go
// to a temporary directory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "hardware/hardware.h"
#include "host/capture/frame_workers.h"
#include "host/capture/png_encoder.h"
#include "host/capture/png_writer.h"
#include "host/core/frame_hash.h"
#include "host/core/session.h"

namespace {

using namespace gloamwick;

// A frame of the run with an object on the screen (the first ankh scene's neighbourhood).
struct SampleFrame {
    std::vector<std::uint8_t> video, dac;
    SampleFrame() {
        host::Session run;
        run.start_up();
        for (int k = 0; k < 6000 && run.next_frame(); ++k) {
        }
        const host::Screen screen = run.screen();
        video.assign(screen.video_memory, screen.video_memory + host::screen_bytes);
        dac.assign(screen.dac, screen.dac + vga::dac_bytes);
    }
};

const SampleFrame& sample() {
    static const SampleFrame frame;
    return frame;
}

std::string temporary_directory() {
    char pattern[] = "/tmp/gloamwick-capture-bench.XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return made ? made : "/tmp";
}

void png_of_one_frame(benchmark::State& state) {
    const SampleFrame& frame = sample();
    const std::string directory = temporary_directory();
    std::string error;
    for (auto _ : state)
        if (!host::write_frame_png(directory + "/frame.png", frame.video.data(), frame.dac.data(), error))
            state.SkipWithError(error.c_str());
    std::remove((directory + "/frame.png").c_str());
    ::rmdir(directory.c_str());
}
BENCHMARK(png_of_one_frame)->Unit(benchmark::kMillisecond);

void png_of_one_frame_by_a_workers_encoder(benchmark::State& state) {
    const SampleFrame& frame = sample();
    const std::string directory = temporary_directory();
    host::FramePngEncoder encoder;
    std::string error;
    for (auto _ : state)
        if (!encoder.write(directory + "/frame.png", frame.video.data(), frame.dac.data(), error))
            state.SkipWithError(error.c_str());
    std::remove((directory + "/frame.png").c_str());
    ::rmdir(directory.c_str());
}
BENCHMARK(png_of_one_frame_by_a_workers_encoder)->Unit(benchmark::kMillisecond);

// 400 frames of the run in a row from the first ankh scene's neighbourhood, as the hashes
// take them.
const std::vector<std::vector<std::uint8_t>>& run_frames() {
    static const std::vector<std::vector<std::uint8_t>> frames = [] {
        std::vector<std::vector<std::uint8_t>> made;
        host::Session run;
        run.start_up();
        for (int k = 0; k < 5800 && run.next_frame(); ++k) {
        }
        while (made.size() < 400 && run.next_frame()) {
            const host::Screen screen = run.screen();
            std::vector<std::uint8_t> bytes(screen.video_memory, screen.video_memory + host::screen_bytes);
            bytes.insert(bytes.end(), screen.dac, screen.dac + vga::dac_bytes);
            made.push_back(std::move(bytes));
        }
        return made;
    }();
    return frames;
}

void hashes_of_400_frames_one_at_a_time(benchmark::State& state) {
    const auto& frames = run_frames();
    for (auto _ : state) {
        host::FrameHasher hasher;
        for (const auto& frame : frames) benchmark::DoNotOptimize(hasher.hash(frame.data(), frame.data() + host::screen_bytes));
    }
}
BENCHMARK(hashes_of_400_frames_one_at_a_time)->Unit(benchmark::kMillisecond);

void hashes_of_400_frames_four_at_a_time(benchmark::State& state) {
    const auto& frames = run_frames();
    std::uint64_t hashes[host::FrameBatchHasher::lanes];
    for (auto _ : state) {
        host::FrameBatchHasher hasher;
        for (const auto& frame : frames)
            if (hasher.add(frame.data(), frame.data() + host::screen_bytes)) benchmark::DoNotOptimize(hasher.take(hashes));
        benchmark::DoNotOptimize(hasher.take(hashes));
    }
}
BENCHMARK(hashes_of_400_frames_four_at_a_time)->Unit(benchmark::kMillisecond);

// Argument: workers (0: one per core).
void png_pool_of_400_frames(benchmark::State& state) {
    const SampleFrame& frame = sample();
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int workers = state.range(0) == 0 ? cores : static_cast<int>(state.range(0));
    const std::string directory = temporary_directory();
    constexpr int frames = 400;
    for (auto _ : state) {
        host::FrameWorkers pool(workers, 2 * workers, 1, [&](const host::CopiedFrame& copy, std::string& error) {
            return host::write_frame_png(directory + "/frame_" + std::to_string(copy.frame % 8) + "_" +
                                             std::to_string(copy.frame) + ".png",
                                         copy.video_memory, copy.dac, error);
        });
        for (int n = 0; n < frames; ++n) pool.hand_over(static_cast<std::uint64_t>(n), 0, frame.video.data(), frame.dac.data());
        if (!pool.finish()) state.SkipWithError(pool.error().c_str());
    }
    for (int n = 0; n < frames; ++n)
        std::remove((directory + "/frame_" + std::to_string(n % 8) + "_" + std::to_string(n) + ".png").c_str());
    ::rmdir(directory.c_str());
    state.counters["workers"] = workers;
}
BENCHMARK(png_pool_of_400_frames)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
