// The sound path's speed. Card: one second of output with 16 active voices playing.
// Song: the whole run rendered to WAV (to /dev/null) as gloamwick-capture --wav does it,
// beside openmpt123 --render of the same module (openmpt123 is run as a program, never
// linked). Live: the audio callback's processor time per second of playback under SDL's
// dummy audio driver.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "demo/demo.h"
#include "demo/runner.h"
#include "hardware/hardware.h"
#include "host/capture/audio_capture.h"
#include "host/core/session.h"
#include "host/desktop/live_time.h"

namespace {

using namespace gloamwick;

// Takes the card's mixed frames and keeps only their number, so the card benchmark times the
// mixing with no resampling or file writing. DoNotOptimize makes the frame pointer count as used.
struct Discard final : pc::Gf1Output {
    void take(const std::int16_t* frames, std::size_t count, std::uint32_t) override {
        benchmark::DoNotOptimize(frames);
        total += count;
    }
    std::uint64_t total = 0;
};

// 16 voices looping over a noise sample at different pitches, volumes and pans.
void start_sixteen_voices(pc::Pc& pc) {
    // Each write first selects a card register through port 0x343. An 8-bit value then goes to
    // 0x345, the high half of the 16-bit data port at 0x344.
    auto write8 = [&](std::uint8_t reg, std::uint8_t value) { pc.out8(0x343, reg); pc.out8(0x345, value); };
    auto write16 = [&](std::uint8_t reg, std::uint16_t value) { pc.out8(0x343, reg); pc.out16(0x344, value); };
    std::uint32_t noise = 1;
    // The counter is wider than 16 bits because it has to reach 0x10000 to end the loop.
    for (std::uint32_t a = 0; a < 0x10000; ++a) {
        noise = noise * 1103515245u + 12345u;
        write16(0x43, static_cast<std::uint16_t>(a));
        write8(0x44, 0);
        // The top byte is used because the low bits of this kind of generator repeat after short
        // periods.
        pc.out8(0x347, static_cast<std::uint8_t>(noise >> 24));
    }
    write8(0x4C, 0x07);
    pc.out8(0x240, 0);
    // The low five bits hold the active voices less one: 0xCF & 0x1F = 15, so 16 voices.
    write8(0x0E, 0xCF);
    for (std::uint8_t v = 0; v < 16; ++v) {
        // Selects the voice that the register writes below apply to, so it must come first.
        pc.out8(0x342, v);
        write16(0x01, static_cast<std::uint16_t>(200 + 150 * v));
        write16(0x09, static_cast<std::uint16_t>(0xE000 + 0x100 * v));
        write8(0x0C, v);
        write16(0x0A, 0);
        write16(0x0B, 0);
        write16(0x02, 0);
        write16(0x03, 0);
        // The high register holds the address from bit 7 up: 0x1FF * 128 = 65,408, so the loop
        // ends just inside the 65,536 bytes filled above.
        write16(0x04, 0x1FF);
        write16(0x05, 0);
        write8(0x0D, 0x03);
        // Sets the loop bit with the stop bits clear. It comes last, so the voice runs with its
        // pitch, volume and addresses already set.
        write8(0x00, 0x08);
    }
}

void card_mixing_16_voices(benchmark::State& state) {
    pc::Pc pc;
    Discard out;
    pc.card()->set_output(&out);
    start_sixteen_voices(pc);
    pc::PitClock time = 0;
    for (auto _ : state) {
        // run_until takes an absolute time, so the target grows by a second each iteration and is
        // never reset.
        time += pit::input_hz;  // one second of output, 38,587.5 frames
        pc.run_until(time);
    }
    // kIsRate divides the frames by the measured time: at 10 ms an iteration this shows about 3.86
    // million a second, and the card takes 1% of a core.
    state.counters["output_frames_per_s"] = benchmark::Counter(double(out.total), benchmark::Counter::kIsRate);
    state.SetLabel("one iteration = 1 s of output; its time / 1 s is the share of one core");
}
BENCHMARK(card_mixing_16_voices)->Unit(benchmark::kMillisecond);

void resample_one_second(benchmark::State& state) {
    std::vector<std::int16_t> in(2 * 38'587);
    // The subtraction wraps in unsigned arithmetic and the cast brings back the signed value: i =
    // 3 gives 3757 - 10000 = -6243.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int16_t>((i * 7919) % 20000 - 10000);
    host::AudioResampler resampler;
    // Started once, outside the loop, so the iterations feed it as one continuous stream.
    resampler.start(48'000);
    std::size_t produced = 0;
    for (auto _ : state)
        resampler.push(in.data(), 38'587, 16, [&](const std::int16_t*, std::size_t n) { produced += n; });
    benchmark::DoNotOptimize(produced);
    state.SetLabel("one iteration = 1 s of card output to 48 kHz");
}
BENCHMARK(resample_one_second)->Unit(benchmark::kMillisecond);

void whole_song_to_wav(benchmark::State& state) {
    for (auto _ : state) {
        host::Session run;
        host::AudioCapture audio;
        audio.open("/dev/null", 48'000, "");
        // Attached before start_up, so the sound made during start-up is part of the capture.
        run.set_card_listener(&audio);
        run.start_up();
        while (run.next_frame()) {}
        if (!audio.commit(run.now(), true)) state.SkipWithError(audio.error().c_str());
        // audio is destroyed before run, so the listener is detached while both still exist.
        run.set_card_listener(nullptr);
    }
    state.SetLabel("the whole demo run, frames included, with --wav");
}
BENCHMARK(whole_song_to_wav)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The song alone, as openmpt123 renders it: start-up (detection, reset, upload, tables),
// then 13,824 ticks of the music clock with the card's output resampled to 48 kHz and
// written as WAV to /dev/null; no frames are drawn.
void whole_song_to_wav_music_only(benchmark::State& state) {
    for (auto _ : state) {
        pc::Pc pc;
        Demo demo(pc);
        host::AudioCapture audio;
        audio.open("/dev/null", 48'000, "");
        pc.card()->set_output(&audio);
        start_up(demo);
        // An absolute time again: 13,831 ticks of 23,863 clocks, about 276.6 s, with start-up's
        // own time included.
        pc.run_until(std::uint64_t{13'824 + 7} * 23'863);
        if (!audio.commit(pc.now(), true)) state.SkipWithError(audio.error().c_str());
        pc.card()->set_output(nullptr);
    }
    state.SetLabel("start-up and 276.5 s of the song to WAV at 48 kHz");
}
BENCHMARK(whole_song_to_wav_music_only)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void openmpt123_render(benchmark::State& state) {
    const std::string directory = "/tmp/gloamwick_bench_" + std::to_string(::getpid());
    // The module is copied because openmpt123 writes its WAV beside its input; this keeps the
    // output in the temporary directory.
    const std::string prepare = "mkdir -p " + directory + " && cp " GLOAMWICK_MODULE_PATH " " + directory + "/song.s3m";
    if (std::system(prepare.c_str()) != 0) {
        state.SkipWithError("cannot copy the module for openmpt123");
        return;
    }
    // --force lets later iterations overwrite the WAV left by the first.
    const std::string render = "openmpt123 --quiet --render --force --samplerate 48000 " + directory +
                               "/song.s3m > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(render.c_str()) != 0) state.SkipWithError("openmpt123 --render failed (is it installed?)");
    }
    std::system(("rm -rf " + directory).c_str());
    state.SetLabel("openmpt123 --render of data/module.s3m at 48 kHz");
}
// Real time is needed here: the rendering runs in a child process, whose work this process's own
// CPU time does not include.
BENCHMARK(openmpt123_render)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The setenv call's last argument, 0, keeps an audio driver already chosen in the environment.
void live_audio_cpu(benchmark::State& state) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    for (auto _ : state) {
        host::Session session;
        session.start_up();
        host::LiveTimeSource source;
        if (!source.start(session)) {
            state.SkipWithError(source.error().c_str());
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        // The elapsed time is measured because a sleep may overrun its 10 seconds.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        source.stop();
        // For example, 0.05 s of callback time over 10 s gives 0.5%. This counter is the result;
        // the benchmark's own time is mostly the sleep.
        state.counters["callback_cpu_percent"] = 100 * source.callback_cpu_seconds() / seconds;
        state.counters["device_rate"] = source.device_rate();
    }
    state.SetLabel("10 s of the song live (dummy audio device), the main flow idle");
}
BENCHMARK(live_audio_cpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
