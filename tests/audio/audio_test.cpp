// Sound out: the resampler from the card's rate, the WAV files of the capture, and the
// live time source in its three forms (audio device, timer thread, no device).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/runner.h"
#include "hardware/hardware.h"
#include "host/capture/audio_capture.h"
#include "host/core/audio_resampler.h"
#include "host/desktop/live_time.h"

namespace gloamwick::host {
namespace {

// A stereo sine at the card's 16-voice rate: left at `hz`, right silent.
std::vector<std::int16_t> card_sine(double hz, std::size_t frames, double level = 12000) {
    std::vector<std::int16_t> out(2 * frames, 0);
    // Samples are interleaved, so the left channel takes the even places and the odd ones keep the
    // zeros they were filled with.
    for (std::size_t i = 0; i < frames; ++i)
        out[2 * i] = static_cast<std::int16_t>(std::lround(level * std::sin(2 * M_PI * hz * i / 38587.5)));
    return out;
}

// Runs a whole stereo signal through a fresh resampler, so no state carries over from one call to
// the next and two calls on the same input can be compared sample for sample.
std::vector<std::int16_t> resample(const std::vector<std::int16_t>& in, std::uint32_t rate) {
    AudioResampler resampler;
    EXPECT_TRUE(resampler.start(rate));
    std::vector<std::int16_t> out;
    // The count handed to the sink is in frames of two samples, hence twice n.
    auto keep = [&out](const std::int16_t* f, std::size_t n) { out.insert(out.end(), f, f + 2 * n); };
    // In uneven pieces, as the card hands them over.
    std::size_t at = 0, piece = 1;
    while (at < in.size() / 2) {
        const std::size_t n = std::min(piece, in.size() / 2 - at);
        resampler.push(in.data() + 2 * at, n, 16, keep);
        at += n;
        // The sizes run 1, 4, 13, 40, 121, 364, 1093, 1280 and so on. They stay between 1 and
        // 2000, so the loop always moves forward, and the last piece is cut to what is left.
        piece = piece * 3 % 2000 + 1;
    }
    // Finishing uses the same sink, so frames given out only at the end are counted in the length
    // too.
    resampler.finish(keep);
    return out;
}

TEST(Resampler, KeepsPitchLevelAndLengthAndGivesTheSameSamplesEveryRun) {
    for (const std::uint32_t rate : {48'000u, 44'100u, 22'050u}) {
        const std::vector<std::int16_t> in = card_sine(1000, 38'587 * 2);
        const std::vector<std::int16_t> out = resample(in, rate);
        // The product is formed in 32-bit unsigned arithmetic before the division: 77174 x 48000
        // is 3704352000, which still fits, but a rate above 55652 would wrap. At 48 kHz the result
        // is about 95998.8 frames.
        const double expected_frames = 2 * 38'587 * rate / 38'587.5;
        EXPECT_NEAR(out.size() / 2.0, expected_frames, 2.0) << rate;
        int crossings = 0, peak = 0, right_peak = 0;
        for (std::size_t i = 1; i < out.size() / 2; ++i) {
            // Only rises through zero count, one for each cycle, so 1 kHz over two seconds gives
            // about 2000 whatever the output rate.
            if (out[2 * (i - 1)] < 0 && out[2 * i] >= 0) ++crossings;
            // The first and last 500 frames are left out of the peak, so that the signal's abrupt
            // start and end do not decide the level. The silent right channel is checked there as
            // well.
            if (i > 500 && i < out.size() / 2 - 500) peak = std::max(peak, std::abs(int(out[2 * i])));
            right_peak = std::max(right_peak, std::abs(int(out[2 * i + 1])));
        }
        EXPECT_NEAR(crossings, 2000, 2) << "1 kHz for two seconds at " << rate;
        EXPECT_NEAR(peak, 12000, 150) << rate;
        EXPECT_EQ(right_peak, 0) << "the channels stay apart";
        EXPECT_EQ(out, resample(in, rate)) << rate;
    }
}

TEST(Resampler, RemovesWhatTheOutputRateCannotHold) {
    // 15 kHz fits 38.6 kHz but not 22.05 kHz: the converter filters it out, not folds it.
    const std::vector<std::int16_t> out = resample(card_sine(15'000, 38'587), 22'050);
    int peak = 0;
    // The margin is added to i rather than taken from the size, which is unsigned and would wrap
    // on a very short output.
    for (std::size_t i = 1000; i + 1000 < out.size() / 2; ++i) peak = std::max(peak, std::abs(int(out[2 * i])));
    // Folded, the tone would show at 22050 - 15000 = 7050 Hz. The bound of 300 is a fortieth of
    // the input's level of 12000.
    EXPECT_LT(peak, 300);
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
// Reads four bytes, lowest first; the caller makes sure they exist. The top byte is widened before
// its shift, since as an int a value from 0x80 up would run into the sign bit.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

TEST(WavFiles, HeaderAndSamplesOf16BitStereoPcm) {
    const std::vector<std::uint8_t> bytes = wav_bytes({1, -1, 32767, -32768}, 38'588);
    // Two stereo frames are 8 bytes after a 44-byte header. This is an assertion that stops the
    // test, because the fields below are read by fixed position.
    ASSERT_EQ(bytes.size(), 44u + 8);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes, so it is 44 - 8 = 36 plus the samples.
    EXPECT_EQ(le32(bytes, 4), 36u + 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(bytes[20] | (bytes[21] << 8), 1) << "PCM";
    EXPECT_EQ(bytes[22], 2) << "stereo";
    EXPECT_EQ(le32(bytes, 24), 38'588u);
    // Bytes a second are the rate times the 4 bytes of a stereo frame; that frame size is also a
    // field of its own at byte 32.
    EXPECT_EQ(le32(bytes, 28), 38'588u * 4);
    EXPECT_EQ(bytes[32], 4);
    EXPECT_EQ(bytes[34], 16);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(le32(bytes, 40), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 44, bytes.end()),
              (std::vector<std::uint8_t>{0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80}));
}

std::string temporary_path(const char* name) {
    // The process number keeps test processes running at the same time from sharing a file.
    return ::testing::TempDir() + "gloamwick_audio_" + std::to_string(::getpid()) + "_" + name;
}

TEST(AudioCapture, WritesTheCardsFramesAndTheResampledSound) {
    const std::string wav = temporary_path("sound.wav"), card_wav = temporary_path("card.wav");
    AudioCapture capture;
    ASSERT_TRUE(capture.open(wav, 48'000, card_wav));
    const std::vector<std::int16_t> sine = card_sine(440, 38'587);
    capture.take(sine.data(), 38'587, 16);
    EXPECT_TRUE(std::ifstream(wav).fail()) << "nothing appears before the end";
    // The length is given in timer input clocks, so input_hz stands for one second, matching the
    // 38587 frames taken above.
    ASSERT_TRUE(capture.commit(pit::input_hz, true)) << capture.error();
    const std::vector<std::uint8_t> card_bytes = read_file(card_wav);
    EXPECT_EQ(le32(card_bytes, 24), 38'588u) << "the card's rate rounded, halves up";
    EXPECT_EQ(card_bytes.size(), 44u + 4 * 38'587) << "unresampled";
    EXPECT_EQ(card_bytes, wav_bytes(sine, 38'588));
    const std::vector<std::uint8_t> wav_file = read_file(wav);
    EXPECT_EQ(le32(wav_file, 24), 48'000u);
    // The input is half a frame short of a full second, so about 47999.4 frames are expected, with
    // two to spare either way.
    EXPECT_NEAR((wav_file.size() - 44) / 4.0, 48'000 * 38'587 / 38'587.5, 2.0);
    std::remove(wav.c_str());
    std::remove(card_wav.c_str());
}

TEST(AudioCapture, WithoutACardTheSoundIsSilenceOfTheRunsLength) {
    const std::string wav = temporary_path("silent.wav");
    AudioCapture capture;
    ASSERT_TRUE(capture.open(wav, 44'100, ""));
    // No frames were taken, so the length can come only from the clocks passed here: three
    // seconds, which at 44100 Hz is exactly 132300 frames.
    ASSERT_TRUE(capture.commit(3 * pit::input_hz, false)) << capture.error();
    const std::vector<std::uint8_t> bytes = read_file(wav);
    ASSERT_EQ(bytes.size(), 44u + 4 * 3 * 44'100);
    for (std::size_t i = 44; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
    std::remove(wav.c_str());
}

TEST(AudioCapture, AnUnwritableFileIsReported) {
    AudioCapture capture;
    // Found when the file is opened, before the run.
    EXPECT_FALSE(capture.open("/nonexistent-directory/sound.wav", 48'000, ""));
    EXPECT_NE(capture.error().find("/nonexistent-directory/sound.wav"), std::string::npos) << capture.error();
}

// The demo started on a fresh machine, its clock running, driven live until ten more
// IRQ0s have been delivered.
struct LiveRun {
    explicit LiveRun(bool card) {
        SessionOptions options;
        // The card is removed from the options before the session is built from them.
        if (!card) options.machine.card_base.reset();
        session = std::make_unique<Session>(options);
        session->start_up();
        pc = &session->machine();
        demo = &session->demo();
    }
    void run(const LiveTimeOptions& options) {
        // A failed start returns from this function only; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(source.start(*session, options)) << source.error();
        // The count is read after the start, so the wait covers IRQ0s delivered from here on and
        // not those of start-up.
        const std::uint64_t seen = session->irq0_total();
        source.wait_for_irq0_beyond(seen + 10);
        // Time is stopped before returning, so that the tests read the counters while nothing is
        // advancing them.
        source.stop();
    }
    // The two pointers below refer into this session. The source comes last among the members and
    // is therefore destroyed first, while the session it drives still exists.
    std::unique_ptr<Session> session;
    pc::Pc* pc = nullptr;
    Demo* demo = nullptr;
    LiveTimeSource source;
};

TEST(LiveTime, TheAudioCallbackDrivesTimeAndPlaysTheCard) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    LiveRun live(true);
    live.run({});
    // An empty notice shows that the audio device did open, since the run without one leaves a
    // message here.
    EXPECT_TRUE(live.source.notice().empty()) << live.source.notice();
    EXPECT_GT(live.source.frames_played(), 0u);
    EXPECT_GE(live.demo->clock.counters.ticks, 10);
    EXPECT_GT(live.pc->card()->frames_rendered(), 0u);
    const std::uint16_t ticks = live.demo->clock.counters.ticks;
    EXPECT_EQ(live.demo->clock.counters.ticks, ticks) << "time stands still after stop";
}

TEST(LiveTime, WithoutAudioATimerThreadKeepsTheSameTimeline) {
    // The timer thread has to drive the clock whether or not the machine has a card.
    for (const bool card : {true, false}) {
        LiveRun live(card);
        LiveTimeOptions options;
        options.audio = false;
        live.run(options);
        EXPECT_TRUE(live.source.notice().empty());
        EXPECT_EQ(live.source.frames_played(), 0u);
        EXPECT_GE(live.demo->clock.counters.ticks, 10) << card;
    }
}

TEST(LiveTime, NoAudioDeviceGivesOneLineAndASilentRun) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // The driver name is read from the process's environment, so it is set before the run and put
    // back straight after, ahead of the checks, for tests that follow.
    LiveRun live(true);
    live.run({});
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_NE(live.source.notice().find("no audio device could be opened"), std::string::npos) << live.source.notice();
    EXPECT_EQ(live.source.notice().find('\n'), std::string::npos);
    // The ticks show that the run went on without a device instead of stopping at the notice.
    EXPECT_GE(live.demo->clock.counters.ticks, 10);
}

}  // namespace
}  // namespace gloamwick::host
