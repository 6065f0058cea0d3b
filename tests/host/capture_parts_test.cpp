// The capture tool's parts: outputs that appear only when complete, the arguments ffmpeg
// is started with, the progress line.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include <unistd.h>

#include "hardware/hardware.h"
#include "host/capture/frame_workers.h"
#include "host/capture/mp4_encoder.h"
#include "host/capture/output_file.h"
#include "host/capture/progress_bar.h"
#include "test_files.h"

namespace gloamwick::host {
namespace {

TEST(OutputFile, AppearsUnderItsNameOnlyWhenCommitted) {
    test::TemporaryDirectory dir;
    const std::string path = dir / "out.bin";
    {
        // The inner scope makes the destructor run before the directory is examined.
        OutputFile file;
        ASSERT_TRUE(file.open(path));
        ASSERT_TRUE(file.write("abc", 3));
        EXPECT_FALSE(test::file_exists(path));  // still under its temporary name
        // The single entry is the temporary, lying beside its target. On the same file system a
        // rename can put it in place.
        ASSERT_EQ(test::directory_entries(dir.path()).size(), 1u);
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(test::read_file(path), "abc");
    EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{"out.bin"});
    {
        OutputFile file;  // a second run that fails leaves the first one's file as it was
        // Opening a path that already exists must leave that file untouched until commit().
        ASSERT_TRUE(file.open(path));
        // With no commit() before the scope ends, the destructor has to remove the temporary. The
        // listing below would show it otherwise.
        ASSERT_TRUE(file.write("partial", 7));
    }
    EXPECT_EQ(test::read_file(path), "abc");
    EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{"out.bin"});
}

// Small writes are gathered 64 KiB at a time and large ones go straight out: every byte
// arrives in order whatever sizes the writes come in around that size.
TEST(OutputFile, KeepsEveryByteInOrderAcrossItsBuffer) {
    const struct {
        std::vector<std::size_t> sizes;
        const char* reason;
    } cases[] = {
        {{1, 65535, 1}, "filling the buffer exactly, then one more"},
        {{65536}, "one write of the buffer's size"},
        {{65537, 3}, "one write larger than the buffer"},
        {{mode13h::screen_bytes, vga::dac_bytes, mode13h::screen_bytes, vga::dac_bytes, mode13h::screen_bytes},
         "raw frames: each frame fills most of the buffer"},
        {{10, 200000, 10}, "a large write between small ones"},
        {{0, 5, 0}, "empty writes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        test::TemporaryDirectory dir;
        std::string expected;
        OutputFile file;
        ASSERT_TRUE(file.open(dir / "out.bin"));
        for (const std::size_t size : c.sizes) {
            std::string chunk(size, '\0');
            for (char& byte : chunk) byte = static_cast<char>('a' + expected.size() % 23 + (&byte - chunk.data()) % 3);
            expected += chunk;
            ASSERT_TRUE(file.write(chunk.data(), chunk.size()));
        }
        ASSERT_TRUE(file.commit()) << file.error();
        EXPECT_EQ(test::read_file(dir / "out.bin"), expected);
    }
}

TEST(OutputFile, ReportsWhatCouldNotBeWritten) {
    test::TemporaryDirectory dir;
    OutputFile missing;
    // The directory is missing, so open() itself fails and no later call is needed to learn of it.
    EXPECT_FALSE(missing.open(dir / "nowhere/out.bin"));
    EXPECT_EQ(missing.error(), "cannot write " + dir / "nowhere/out.bin" + ": No such file or directory");

    OutputFile full;  // a device is written in place, and a full one says so
    ASSERT_TRUE(full.open("/dev/full"));
    std::vector<char> block(1 << 16, 'x');
    // Buffering decides whether the full device is noticed by write() or only by commit(), so the
    // test accepts a failure from either. commit() is skipped once write() has failed.
    bool written = full.write(block.data(), block.size());
    written = written && full.commit();
    EXPECT_FALSE(written);
    EXPECT_EQ(full.error(), "cannot write /dev/full: No space left on device");
}

TEST(Mp4Encoder, StartsFfmpegWithoutAShellAndScalesToTheAskedSize) {
    Mp4Settings settings;
    settings.width = 1280;
    settings.height = 960;
    const auto arguments = ffmpeg_arguments(settings, "/tmp/a file; rm -rf x.mp4");
    EXPECT_EQ(arguments.front(), "ffmpeg");
    // The output name is one argument, passed as it stands after "file:" (so that a colon
    // in it names no protocol).
    EXPECT_EQ(arguments.back(), "file:/tmp/a file; rm -rf x.mp4");
    auto value_after = [&](const std::string& option) {
        const auto it = std::find(arguments.begin(), arguments.end(), option);
        return it == arguments.end() || it + 1 == arguments.end() ? std::string() : *(it + 1);
    };
    EXPECT_EQ(value_after("-framerate"), "50");
    EXPECT_EQ(value_after("-ar"), "48000");
    EXPECT_EQ(value_after("-c:v"), "libx264");
    // x264's threads fixed, not the machine's count: the same video on every computer.
    EXPECT_EQ(value_after("-threads"), std::to_string(video_encoder_threads));
    EXPECT_EQ(value_after("-c:a"), "aac");
    EXPECT_NE(value_after("-vf").find("scale=1280:1000:flags=neighbor,scale=1280:960"), std::string::npos);

    settings.width = 1600;
    settings.height = 1200;
    EXPECT_EQ(ffmpeg_arguments(settings, "x").end()[-1], "file:x");
    const auto exact = ffmpeg_arguments(settings, "x");
    const auto filter = std::find(exact.begin(), exact.end(), "-vf");
    ASSERT_NE(filter, exact.end());
    EXPECT_EQ(filter[1].rfind("scale=1600:1200:flags=neighbor", 0), 0u) << filter[1];

    settings.width = 1920;  // 16:9: the 4:3 picture is padded, not stretched
    settings.height = 1080;
    const auto wide = ffmpeg_arguments(settings, "x");
    const auto wide_filter = std::find(wide.begin(), wide.end(), "-vf");
    ASSERT_NE(wide_filter, wide.end());
    EXPECT_NE(wide_filter[1].find("scale=1440:1080"), std::string::npos) << wide_filter[1];
    EXPECT_NE(wide_filter[1].find("pad=1920:1080"), std::string::npos) << wide_filter[1];
}

// Frames handed to workers: one worker takes them in order, several take them all; the
// copy holds the rows from the first one asked for; the first failure stops the rest and
// is what finish() reports.
TEST(FrameWorkers, OneWorkerKeepsTheOrderAndSeveralTakeEveryFrame) {
    std::vector<std::uint8_t> video(host::screen_bytes), dac(vga::dac_bytes);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        std::vector<std::uint64_t> seen;
        std::atomic<std::uint64_t> sum{0};
        std::mutex seen_mutex;
        host::FrameWorkers workers(threads, 6, 3, [&](const host::CopiedFrame& frame, std::string&) {
            std::lock_guard lock(seen_mutex);
            seen.push_back(frame.frame);
            sum += frame.video_memory[host::screen_bytes - 1] + frame.dac[0] + frame.ticks;
            EXPECT_EQ(frame.first_row, static_cast<int>(frame.frame % mode13h::height));
            EXPECT_EQ(frame.video_memory[mode13h::width * frame.first_row], static_cast<std::uint8_t>(frame.frame));
            return true;
        });
        std::uint64_t expected = 0;
        for (std::uint64_t n = 0; n < 500; ++n) {
            video[mode13h::width * (n % mode13h::height)] = static_cast<std::uint8_t>(n);
            video[host::screen_bytes - 1] = static_cast<std::uint8_t>(n * 3);
            dac[0] = static_cast<std::uint8_t>(n % 64);
            expected += static_cast<std::uint8_t>(n * 3) + n % 64 + 1;
            ASSERT_TRUE(workers.hand_over(n, 1, video.data(), dac.data(), static_cast<int>(n % mode13h::height)));
        }
        ASSERT_TRUE(workers.finish());
        EXPECT_EQ(workers.done(), 500u);
        EXPECT_EQ(sum, expected);
        ASSERT_EQ(seen.size(), 500u);
        if (threads == 1) {
            for (std::uint64_t n = 0; n < 500; ++n) EXPECT_EQ(seen[n], n);
        }
    }
}

TEST(FrameWorkers, TheFirstFailureStopsTheRunAndIsReported) {
    std::vector<std::uint8_t> video(host::screen_bytes), dac(vga::dac_bytes);
    host::FrameWorkers workers(1, 4, 1, [](const host::CopiedFrame& frame, std::string& error) {
        if (frame.frame < 10) return true;
        error = "cannot write frame " + std::to_string(frame.frame);
        return false;
    });
    bool refused = false;
    for (std::uint64_t n = 0; n < 1000 && !refused; ++n) refused = !workers.hand_over(n, 0, video.data(), dac.data());
    EXPECT_TRUE(refused) << "handing over stops after the failure";
    EXPECT_FALSE(workers.finish());
    EXPECT_EQ(workers.done(), 10u);
    EXPECT_EQ(workers.error(), "cannot write frame 10");
}

TEST(ProgressBar, LineShowsFramesShareSpeedAndTimeLeft) {
    // The bar has 30 cells, so a share of 0.5 fills 15. 812.4 is shown as 812, and 75 seconds
    // become 1:15.
    EXPECT_EQ(ProgressBar::line(1234, 0.5, 812.4, 75),
              "frame 1234 [###############---------------]  50%  812 fps  1:15 left");
    // A speed of 0 and a negative time mean not yet known, and both fields are left out.
    EXPECT_EQ(ProgressBar::line(0, 0, 0, -1), "frame 0 [------------------------------]   0%");
    // A share above 1 is held at 100% and a full bar. Zero seconds left is a real value and is
    // still shown.
    EXPECT_EQ(ProgressBar::line(9, 1.5, 10, 0), "frame 9 [##############################] 100%  10 fps  0:00 left");
}

}  // namespace
}  // namespace gloamwick::host
