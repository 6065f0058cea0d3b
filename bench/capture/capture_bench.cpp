// The capture's frame outputs: one frame compressed to PNG on one core (the unit the PNG
// pool spreads over every core), and 400 frames through the PNG pool with one worker and
// with one per core, as --png hands them over. Files go to a temporary directory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "hardware/hardware.h"
#include "host/capture/frame_workers.h"
#include "host/capture/png_writer.h"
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
