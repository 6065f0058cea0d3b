// gloamwick-capture on the outputs a careless or hostile user gives it: standard output and
// descriptor links, the same file under two spellings, options that matter only with
// another, an MP4 at every speed, an MP4 where none can go, and an ffmpeg that fails
// midway. Each ends at once with one sentence and leaves nothing half written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "test_files.h"

namespace gloamwick {
namespace {

using test::ChildResult;
using test::TemporaryDirectory;

const std::string capture = GLOAMWICK_CAPTURE_PROGRAM;

ChildResult run_capture(std::vector<std::string> arguments, std::vector<std::string> environment = {},
                        double seconds = 120) {
    arguments.insert(arguments.begin(), capture);
    return test::run_child(std::move(arguments), std::move(environment), seconds);
}

// The capture run by a shell line, "$0" being the capture and "$1" the argument given.
ChildResult run_shell(const std::string& line, const std::string& argument) {
    return test::run_child({"/bin/sh", "-c", line, capture, argument});
}

bool ffmpeg_available() { return test::program_available("ffmpeg") && test::program_available("ffprobe"); }

double stream_duration(const std::string& file, const std::string& stream) {
    const ChildResult result = test::run_child({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                                "stream=duration", "-of", "default=nw=1:nk=1", file});
    try {
        return std::stod(result.out);
    } catch (...) {
        return -1;
    }
}

std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(CaptureOutputs, MinusIsStandardOutputForEveryFileOutput) {
    for (const char* option : {"--hashes", "--raw", "--trace", "--wav", "--card-wav"}) {
        SCOPED_TRACE(option);
        TemporaryDirectory dir;
        const ChildResult to_file = run_capture({"--esc-at", "5", option, dir / "out"});
        const ChildResult to_stdout = run_capture({"--esc-at", "5", option, "-"});
        ASSERT_EQ(to_file.exit_status, 0) << to_file.err;
        EXPECT_EQ(to_stdout.exit_status, 0) << to_stdout.err;
        EXPECT_FALSE(test::read_file(dir / "out").empty());
        EXPECT_EQ(to_stdout.out, test::read_file(dir / "out"));
        EXPECT_FALSE(test::file_exists("-"));
    }
}

TEST(CaptureOutputs, ADescriptorLinkIsWrittenThroughAndNeverReplaced) {
    TemporaryDirectory dir;
    ASSERT_EQ(::symlink("/dev/stdout", (dir / "link").c_str()), 0);
    const std::string expected = run_capture({"--no-card", "--esc-at", "5", "--hashes", "-"}).out;
    ASSERT_EQ(lines(expected), 5u);

    // Standard output redirected to a file: the link leads to it, and stays a link.
    test::write_file(dir / "out.txt", "");
    ChildResult result = run_shell("exec \"$0\" --no-card --esc-at 5 --hashes \"$1\"/link > \"$1\"/out.txt", dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    struct stat status {};
    ASSERT_EQ(::lstat((dir / "link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(test::read_file(dir / "out.txt"), expected);

    // Appended to, as the shell opened it; /proc/self/fd/1 is the same descriptor.
    test::write_file(dir / "out.txt", "before\n");
    result = run_shell("exec \"$0\" --no-card --esc-at 5 --hashes /proc/self/fd/1 >> \"$1\"/out.txt", dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(test::read_file(dir / "out.txt"), "before\n" + expected);
    EXPECT_EQ(test::directory_entries(dir.path()), (std::vector<std::string>{"link", "out.txt"}));
}

TEST(CaptureOutputs, BadCommandLinesAreRefusedWithStatus2) {
    TemporaryDirectory dir;
    test::write_file(dir / "h.txt", "kept\n");
    ::mkdir((dir / "sub").c_str(), 0755);
    ::mkfifo((dir / "fifo").c_str(), 0644);
    ASSERT_EQ(::symlink("h.txt", (dir / "link").c_str()), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const Case cases[] = {
        {{"--mp4", dir / "x.mp4", "--wav", dir / "x.mp4"}, "--mp4 and --wav name the same file"},
        {{"--mp4", dir / "x.mp4", "--wav", dir / "./sub/../x.mp4"}, "--mp4 and --wav name the same file"},
        {{"--hashes", dir / "h.txt", "--trace", dir / "link"}, "--hashes and --trace name the same file"},
        {{"--hashes", "-", "--raw", "/dev/stdout"}, "--hashes and --raw name the same file"},
        {{"--hashes", "-", "--wav", "-"}, "--hashes and --wav name the same file"},
        {{"--rate", "44100", "--hashes", dir / "h2.txt"}, "--rate sets the rate of the --wav file and needs --wav"},
        {{"--scale", "640x480", "--hashes", dir / "h2.txt"}, "--scale sets the size of the video and needs --mp4"},
        {{"--hashes", dir / "a.txt", "--hashes", dir / "b.txt"}, "--hashes is given twice"},
        {{"--esc-at", "5", "--esc-at", "6", "--hashes", dir / "a.txt"}, "--esc-at is given twice"},
        {{"--wav", "--no-card"}, "--wav needs a file name or - for standard output, not the option '--no-card'"},
        {{"--mp4", "-"}, "cannot go to standard output"},
        {{"--mp4", dir / "fifo"}, "cannot go to " + dir / "fifo"},
        {{"--mp4", "/dev/full"}, "cannot go to /dev/full"},
        {{"--mp4", dir.path()}, "cannot go to " + dir.path()},
        {{"--mp4", dir / "no-such-dir/v.mp4"}, "cannot write " + dir / "no-such-dir/v.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        const ChildResult result = run_capture(c.arguments, {"PATH=" + dir / "sub"});
        EXPECT_EQ(result.exit_status, 2) << result.err;
        EXPECT_EQ(lines(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    }
    EXPECT_EQ(test::read_file(dir / "h.txt"), "kept\n");
    EXPECT_EQ(test::directory_entries(dir.path()), (std::vector<std::string>{"fifo", "h.txt", "link", "sub"}));
}

TEST(CaptureOutputs, LongNamesModesAndIgnoredHangupsAreKept) {
    TemporaryDirectory dir;
    // A name of 250 characters: legal, though its temporary cannot have the usual form.
    const std::string long_name = dir / std::string(250, 'h');
    ChildResult result = run_capture({"--no-card", "--esc-at", "5", "--hashes", long_name});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(lines(test::read_file(long_name)), 5u);

    // An existing file keeps its mode.
    test::write_file(dir / "private.txt", "");
    ::chmod((dir / "private.txt").c_str(), 0600);
    result = run_capture({"--no-card", "--esc-at", "5", "--hashes", dir / "private.txt"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    struct stat status {};
    ASSERT_EQ(::stat((dir / "private.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A hangup ignored by whoever started the run (nohup) does not end it: the whole run
    // (about 13,700 frames, a second or more), hung up on once its first frames are out.
    test::ChildProcess child({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" --no-card --hashes -", capture});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (child.output_so_far().empty() && child.running() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(child.output_so_far().empty()) << "the run never got under way";
    ASSERT_LT(lines(child.output_so_far()), 13'000u) << "the run was over before the hangup";
    child.send_signal(SIGHUP);
    result = child.wait(120);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_GT(lines(result.out), 13'000u);
}

TEST(CaptureOutputs, Mp4SoundLastsAsLongAsTheVideoAtEverySpeed) {
    if (!ffmpeg_available()) GTEST_SKIP() << "ffmpeg and ffprobe are needed (Debian package ffmpeg)";
    for (const char* speed : {"13", "49", "51", "70", "100", "1000"}) {
        SCOPED_TRACE(std::string("--speed ") + speed);
        TemporaryDirectory dir;
        // A colon in the name is a plain file name, not an ffmpeg protocol.
        const std::string video = dir / "run:a.mp4";
        const ChildResult result =
            run_capture({"--speed", speed, "--esc-at", "100", "--scale", "320x240", "--mp4", video}, {}, 120);
        ASSERT_FALSE(result.timed_out);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        const double video_seconds = stream_duration(video, "v:0");
        const double sound_seconds = stream_duration(video, "a:0");
        EXPECT_NEAR(video_seconds, 2.0, 0.05);
        // AAC frames are 1024 samples (21 ms) long.
        EXPECT_NEAR(sound_seconds, video_seconds, 0.05);
    }
}

TEST(CaptureOutputs, AnFfmpegThatGivesUpMidwayEndsTheRunAtOnce) {
    TemporaryDirectory dir;
    ::mkdir((dir / "bin").c_str(), 0755);
    // Takes some frames, reports an error and then takes nothing more, without ending.
    test::write_file(dir / "bin/ffmpeg",
                     "#!/bin/sh\n"
                     "head -c 500000 <&3 >/dev/null\n"
                     "echo 'No space left on device' >&2\n"
                     "exec sleep 600\n",
                     true);
    const ChildResult result = run_capture({"--esc-at", "200", "--hashes", dir / "h.txt", "--mp4", dir / "v.mp4"},
                                           {"PATH=" + dir / "bin" + ":/usr/bin:/bin"}, 60);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(lines(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("ffmpeg reported an error while encoding " + dir / "v.mp4" + ": No space left on device"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{"bin"});
}

TEST(CaptureOutputs, AnOutputFailingAtTheEndKeepsNoOtherOutput) {
    if (!ffmpeg_available()) GTEST_SKIP() << "ffmpeg and ffprobe are needed (Debian package ffmpeg)";
    TemporaryDirectory dir;
    const ChildResult result = run_capture({"--esc-at", "20", "--scale", "320x240", "--mp4", dir / "v.mp4", "--hashes",
                                            dir / "h.txt", "--wav", "/dev/full"});
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(lines(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("cannot write /dev/full"), std::string::npos) << result.err;
    EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace gloamwick
