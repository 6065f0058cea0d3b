// gloamwick-capture on the outputs a careless or hostile user gives it: standard output and
// descriptor links (open or closed, in every spelling), links out of their folder, the
// same file under two spellings, names that could only fail at the end, options that
// matter only with another, named pipes, an MP4 at every speed, an MP4 where none can go,
// an ffmpeg that fails midway or writes nothing, and Ctrl+C while the outputs are being
// finished. Each ends with one sentence and leaves nothing half written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>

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

// The macro has to be defined by the build as the program's path. Every run in these tests starts
// from this string.
const std::string capture = GLOAMWICK_CAPTURE_PROGRAM;

// Runs the program to its end and collects its exit status, standard output and standard error.
// Environment entries have the form NAME=value. A run that outlasts `seconds` is reported through
// timed_out.
ChildResult run_capture(std::vector<std::string> arguments, std::vector<std::string> environment = {},
                        double seconds = 120) {
    // The vector is taken by value, so putting the program's name in front changes only this copy.
    arguments.insert(arguments.begin(), capture);
    return test::run_child(std::move(arguments), std::move(environment), seconds);
}

// The capture run by a shell line, "$0" being the capture and "$1" the argument given.
ChildResult run_shell(const std::string& line, const std::string& argument) {
    // Words after the -c line become $0 and $1 in the shell. The line can quote them there, and no
    // path is ever pasted into shell text.
    return test::run_child({"/bin/sh", "-c", line, capture, argument});
}

// The capture with `arguments` (a shell's words, "$1" the disk) writing to a disk of `size`:
// a tmpfs mounted on `dir` in a mount namespace of its own. Prints "status N", then what is
// left in `listed` on the disk (`ls -A`). Exit status 99: no such namespace could be made.
ChildResult run_on_small_disk(const std::string& dir, const std::string& size, const std::string& arguments,
                              const std::string& listed) {
    return test::run_child({"unshare", "-m", "/bin/sh", "-c",
                            "mount --make-rprivate / && mount -t tmpfs -o size=$2 tmpfs \"$1\" || exit 99\n"
                            "\"$0\" " + arguments + "\n"
                            "echo \"status $?\"\n"
                            "ls -A \"$1\"" + listed,
                            capture, dir, size});
}

bool ffmpeg_available() { return test::program_available("ffmpeg") && test::program_available("ffprobe"); }

// Length of one stream in seconds, or -1 when ffprobe prints no number. A missing stream therefore
// fails the caller's comparison instead of throwing.
double stream_duration(const std::string& file, const std::string& stream) {
    // nw=1 and nk=1 drop the section wrapper and the key, leaving the bare number that std::stod
    // needs at the start.
    const ChildResult result = test::run_child({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                                "stream=duration", "-of", "default=nw=1:nk=1", file});
    try {
        return std::stod(result.out);
    } catch (...) {
        return -1;
    }
}

// Counts newline characters, so an unterminated last line is not counted: "a\nb" gives 1.
std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

bool is_link(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Waits up to a minute for `path` to appear (a fake program's sign that it got so far).
// While it stands, this process and what it starts run on the first of its cores alone, where
// the capture draws its run straight through.
class OnOneCore {
public:
    OnOneCore() {
        ::sched_getaffinity(0, sizeof ours_, &ours_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &ours_)) {
                CPU_SET(cpu, &one);
                break;
            }
        ::sched_setaffinity(0, sizeof one, &one);
    }
    ~OnOneCore() { ::sched_setaffinity(0, sizeof ours_, &ours_); }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;

private:
    cpu_set_t ours_;
};

bool wait_for_file(const std::string& path, test::ChildProcess& child) {
    for (int i = 0; i < 6000 && child.running(); ++i) {
        if (test::file_exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return test::file_exists(path);
}

TEST(CaptureOutputs, MinusIsStandardOutputForEveryFileOutput) {
    for (const char* option : {"--hashes", "--raw", "--trace", "--wav", "--card-wav"}) {
        SCOPED_TRACE(option);
        // A new directory for each option keeps a file written for an earlier one from passing for
        // this one's output.
        TemporaryDirectory dir;
        const ChildResult to_file = run_capture({"--esc-at", "5", option, dir / "out"});
        const ChildResult to_stdout = run_capture({"--esc-at", "5", option, "-"});
        ASSERT_EQ(to_file.exit_status, 0) << to_file.err;
        EXPECT_EQ(to_stdout.exit_status, 0) << to_stdout.err;
        // Without this check, two empty outputs would compare equal and the next line would prove
        // nothing.
        EXPECT_FALSE(test::read_file(dir / "out").empty());
        EXPECT_EQ(to_stdout.out, test::read_file(dir / "out"));
        // Looks in the working directory for a file literally called "-", which is what taking the
        // argument as a name would create.
        EXPECT_FALSE(test::file_exists("-"));
    }
}

TEST(CaptureOutputs, ADescriptorLinkIsWrittenThroughAndNeverReplaced) {
    TemporaryDirectory dir;
    ASSERT_EQ(::symlink("/dev/stdout", (dir / "link").c_str()), 0);
    // The reference for both redirections below. ESC at tick 5 ends the run after frames 0 to 4,
    // hence five lines.
    const std::string expected = run_capture({"--no-card", "--esc-at", "5", "--hashes", "-"}).out;
    ASSERT_EQ(lines(expected), 5u);

    // Standard output redirected to a file: the link leads to it, and stays a link.
    test::write_file(dir / "out.txt", "");
    // exec puts the program in the shell's place, so it inherits descriptor 1 already opened on
    // out.txt.
    ChildResult result = run_shell("exec \"$0\" --no-card --esc-at 5 --hashes \"$1\"/link > \"$1\"/out.txt", dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // lstat examines the link itself. stat would follow it and could not tell a link from a file
    // put in its place.
    struct stat status {};
    ASSERT_EQ(::lstat((dir / "link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(test::read_file(dir / "out.txt"), expected);

    // Appended to, as the shell opened it; /proc/self/fd/1 is the same descriptor.
    test::write_file(dir / "out.txt", "before\n");
    // With >> the descriptor is in append mode. Truncating the file, or replacing it under its
    // name, would lose the "before" line.
    result = run_shell("exec \"$0\" --no-card --esc-at 5 --hashes /proc/self/fd/1 >> \"$1\"/out.txt", dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(test::read_file(dir / "out.txt"), "before\n" + expected);
    // The exact listing also rules out a forgotten temporary file.
    EXPECT_EQ(test::directory_entries(dir.path()), (std::vector<std::string>{"link", "out.txt"}));
}

// Every spelling of our own standard output writes through the descriptor the shell opened
// for appending: the earlier content stays, and nothing of it is written over.
TEST(CaptureOutputs, EverySpellingOfOurDescriptorIsWrittenThroughItself) {
    const std::string expected = run_capture({"--no-card", "--esc-at", "5", "--hashes", "-"}).out;
    ASSERT_EQ(lines(expected), 5u);
    const std::string before = std::string(400, 'b') + "\n";  // longer than what is written
    for (const char* spelling : {"/proc/self/fd/1", "/dev/fd/1", "/proc/thread-self/fd/1", "/proc/$$/fd/1",
                                 "/proc/self/task/$$/fd/1", "/proc/$$/task/$$/fd/1"}) {
        SCOPED_TRACE(spelling);
        TemporaryDirectory dir;
        test::write_file(dir / "out.txt", before);
        // "$$" is the shell's PID, which the capture keeps through exec.
        const ChildResult result = run_shell(
            std::string("exec \"$0\" --no-card --esc-at 5 --hashes ") + spelling + " >> \"$1\"/out.txt", dir.path());
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(test::read_file(dir / "out.txt"), before + expected);
        EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{"out.txt"});
    }
}

// A name that leads to one of our descriptors that is not open, or a link out of its
// folder (into /dev or /proc above all), is refused before the run, and the link stays.
// The links are made in the test's own folder in the shape of /dev/stdout and its kin:
// the real /dev is never touched.
TEST(CaptureOutputs, LinksThatMustNotBeReplacedAreRefused) {
    TemporaryDirectory dir, elsewhere;
    test::write_file(elsewhere / "theirs.txt", "theirs\n");
    // Another process's standard output, a file: writing it by name would start at its
    // beginning, over what it holds.
    test::ChildProcess other({"/bin/sh", "-c", "exec sleep 60 > \"$0\"", elsewhere / "other-out.txt"});
    struct Case {
        const char* name;
        std::string link_to;  // the link made as dir/out, or "" for none
        std::string line;     // the shell line, "$1" being dir/out
        std::string said;
    };
    const Case cases[] = {
        {"stdout closed", "/proc/self/fd/1", "exec \"$0\" --esc-at 5 --hashes \"$1\" >&-",
         "it leads to descriptor 1 of this program, which is not open"},
        {"stdin closed", "/proc/self/fd/0", "exec \"$0\" --esc-at 5 --hashes \"$1\" <&-",
         "it leads to descriptor 0 of this program, which is not open"},
        {"stdin for reading only", "/proc/self/fd/0", "exec \"$0\" --esc-at 5 --hashes \"$1\" < /dev/null",
         "it leads to descriptor 0 of this program, which is open for reading only"},
        {"stderr closed", "/proc/self/fd/2", "exec \"$0\" --esc-at 5 --hashes \"$1\" 2>&-", ""},
        {"a descriptor never opened", "/dev/fd/7", "exec \"$0\" --esc-at 5 --trace \"$1\"",
         "it leads to descriptor 7 of this program, which is not open"},
        {"named directly", "", "exec \"$0\" --esc-at 5 --wav /proc/self/fd/1 >&-",
         "cannot write /proc/self/fd/1: it leads to descriptor 1 of this program, which is not open"},
        {"standard output closed", "", "exec \"$0\" --esc-at 5 --card-wav - >&-",
         "cannot write to standard output: it is not open"},
        {"into /dev", "/dev/gloamwick-no-such-device", "exec \"$0\" --esc-at 5 --raw \"$1\"",
         "it is a link into /dev (to /dev/gloamwick-no-such-device), which an output never replaces"},
        {"out of its folder", elsewhere / "theirs.txt", "exec \"$0\" --esc-at 5 --hashes \"$1\"",
         "it is a link to " + elsewhere / "theirs.txt" + ", outside its folder, which an output never replaces"},
        {"out of its folder, to nothing", elsewhere / "new.txt", "exec \"$0\" --esc-at 5 --hashes \"$1\"",
         "it is a link to " + elsewhere / "new.txt" + ", outside its folder"},
        {"an MP4 out of its folder", elsewhere / "v.mp4", "exec \"$0\" --esc-at 5 --mp4 \"$1\"",
         "it is a link to " + elsewhere / "v.mp4" + ", outside its folder"},
        {"another process's file", "/proc/" + std::to_string(other.pid()) + "/fd/1",
         "exec \"$0\" --esc-at 5 --hashes \"$1\"", "it leads through /proc to another process's file"},
        // Spellings through /proc that lead back into the folder: each process reads them
        // as its own place, so the link is not ours to replace either.
        {"into /proc, by the root's name", "/proc/self/root" + dir / "beside.txt",
         "exec \"$0\" --esc-at 5 --hashes \"$1\"",
         "it is a link into /proc (to /proc/self/root" + dir / "beside.txt" + "), which an output never replaces"},
        {"into /proc, by the working folder's name", "/proc/self/cwd/beside.txt",
         "cd \"${1%/*}\" && exec \"$0\" --esc-at 5 --hashes \"$1\"",
         "it is a link into /proc (to /proc/self/cwd/beside.txt), which an output never replaces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.link_to.empty()) {
            ASSERT_EQ(::symlink(c.link_to.c_str(), (dir / "out").c_str()), 0);
        }
        const ChildResult result = run_shell(c.line, dir / "out");
        EXPECT_EQ(result.exit_status, 2) << result.err;
        if (!c.said.empty()) {
            EXPECT_EQ(lines(result.err), 1u) << result.err;
            EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        }
        if (!c.link_to.empty()) {
            EXPECT_TRUE(is_link(dir / "out")) << "the link was replaced";
            ASSERT_EQ(::unlink((dir / "out").c_str()), 0);
        }
        EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{});
    }
    other.send_signal(SIGTERM);
    other.wait(10);
    EXPECT_EQ(test::read_file(elsewhere / "theirs.txt"), "theirs\n");
    EXPECT_EQ(test::directory_entries(elsewhere.path()), (std::vector<std::string>{"other-out.txt", "theirs.txt"}));
    EXPECT_EQ(test::read_file(elsewhere / "other-out.txt"), "");

    // A link to a file beside it is replaced, as a file of that name would be.
    test::write_file(dir / "h.txt", "old\n");
    ASSERT_EQ(::symlink("h.txt", (dir / "link").c_str()), 0);
    const ChildResult result = run_capture({"--no-card", "--esc-at", "5", "--hashes", dir / "link"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(lines(test::read_file(dir / "link")), 5u);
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
        // What the user typed is quoted with its control characters escaped.
        {{"--hashes", dir / "no\x1b[31m/h.txt"}, "cannot write " + dir / "no\\x1B[31m/h.txt: No such file or directory"},
        // The PNG frames' folder and names are taken too.
        {{"--png", dir / "png", "--hashes", dir / "png/frame_00003.png"},
         "--hashes " + dir / "png/frame_00003.png is named as one of the PNG frames"},
        {{"--png", dir / "png/", "--raw", dir / "png/frame_123456.png"}, "is named as one of the PNG frames"},
        {{"--png", dir / "frames", "--raw", dir / "frames"}, "--png and --raw name the same file"},
        {{"--png", dir / "new/", "--trace", dir / "new"}, "--png and --trace name the same file"},
        // A clip's moments.
        {{"--from", "1:5", "--hashes", dir / "h2.txt"},
         "--from takes a moment as m:ss or seconds (such as 1:23, 83 or 83.5) or a frame as 4150f; '1:5' needs two "
         "digits of seconds after the colon"},
        {{"--hashes", dir / "h2.txt", "--to"}, "--to needs a moment of the run"},
        {{"--from", "2", "--to", "1", "--hashes", dir / "h2.txt"},
         "--to 1 is not after --from 2 (frames 100 and 50 at tick speed), so the clip would hold no frame"},
        {{"--speed", "30", "--to", "0.03", "--hashes", dir / "h2.txt"},
         "--to 0.03 is not after --from 0 (frames 0 and 0 at 30 fps)"},
        {{"--png", dir / "p", "--range", "0:5", "--from", "1"},
         "--range chooses PNG frames and --from/--to a clip of every output; give one of them"},
        // The study views go beside the picture of a video or PNG frames.
        {{"--study", "tracker", "--hashes", dir / "h2.txt"}, "--study draws the study views into the video or the PNG frames"},
        {{"--png", dir / "p", "--study", "tracker,scopes"}, "--study takes one or more of tracker, anatomy and voices"},
        {{"--png", dir / "p", "--study", "voices,voices"}, "--study takes one or more of tracker, anatomy and voices"},
        {{"--mp4", dir / "v.mp4", "--study", "voices", "--scale", "640x480"}, "with --study the video is the size"},
        // Names that only the final rename would refuse, found before the run.
        {{"--hashes", dir / "h2.txt", "--wav", dir / std::string(256, 'w')},
         "cannot write " + dir / std::string(256, 'w') + ": File name too long"},
        {{"--mp4", dir / (std::string(252, 'v') + ".mp4")}, "File name too long"},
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
    // The run is given one core of ours, where it draws straight through and its lines come
    // out as it goes (on more it draws in chunks, whose lines come in bursts near the end).
    std::unique_ptr<test::ChildProcess> started;
    {
        const OnOneCore one;
        started = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "trap '' HUP; exec \"$0\" --no-card --hashes -", capture});
    }
    test::ChildProcess& child = *started;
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

// In a folder with the sticky bit (as /tmp), only a file's owner may replace it: another
// user's file there is refused before the run, and no other output is written. Needs a
// second user to own the file, so runs only as root (as CI does), the capture as nobody.
TEST(CaptureOutputs, AnotherUsersFileInAStickyFolderIsRefusedBeforeTheRun) {
    if (::geteuid() != 0 || !test::program_available("setpriv")) GTEST_SKIP() << "needs root and setpriv";
    TemporaryDirectory dir, program;
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    test::write_file(dir / "root.txt", "root's\n");
    // A copy the other user can reach, wherever the build lies.
    ASSERT_EQ(::chmod(program.path().c_str(), 0755), 0);
    test::write_file(program / "gloamwick-capture", test::read_file(capture), true);
    const ChildResult result =
        test::run_child({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program / "gloamwick-capture",
                         "--esc-at", "5", "--raw", dir / "mine.raw", "--hashes", dir / "root.txt"});
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_EQ(lines(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("cannot write " + dir / "root.txt" + ": it belongs to another user"), std::string::npos)
        << result.err;
    EXPECT_EQ(test::read_file(dir / "root.txt"), "root's\n");
    EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{"root.txt"});
}

// A named pipe is opened once and kept: its reader gets the whole file, the same bytes as
// a file of that name would hold.
TEST(CaptureOutputs, SoundToANamedPipeIsOneStream) {
    for (const char* option : {"--wav", "--card-wav"}) {
        SCOPED_TRACE(option);
        TemporaryDirectory dir;
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
        test::ChildProcess reader({"/bin/sh", "-c", "exec cat \"$0\" > \"$1\"", dir / "fifo", dir / "got.wav"});
        const ChildResult result = run_capture({"--esc-at", "20", option, dir / "fifo"}, {}, 60);
        EXPECT_FALSE(result.timed_out) << "the capture waited for a second reader";
        EXPECT_EQ(result.exit_status, 0) << result.err;
        const ChildResult reader_end = reader.wait(30);
        EXPECT_EQ(reader_end.exit_status, 0);
        ASSERT_EQ(run_capture({"--esc-at", "20", option, dir / "file.wav"}).exit_status, 0);
        EXPECT_GT(test::file_size(dir / "file.wav"), 44);
        EXPECT_EQ(test::read_file(dir / "got.wav"), test::read_file(dir / "file.wav"));
    }
}

// Ctrl+C while the outputs are being finished ends the capture at once with 128 + the
// signal, and keeps nothing: not while ffmpeg finishes the video, not while a WAV is
// written into a pipe that is slow to take it.
TEST(CaptureOutputs, CtrlCWhileFinishingKeepsNothing) {
    TemporaryDirectory dir;
    ::mkdir((dir / "bin").c_str(), 0755);
    // Takes everything, says so, and then is slow to finish its file.
    test::write_file(dir / "bin/ffmpeg",
                     "#!/bin/sh\n"
                     "cat <&3 >/dev/null & cat <&4 >/dev/null; wait\n"
                     ": > \"${GLOAMWICK_TEST_SIGN:?}\"\n"
                     "exec sleep 600\n",
                     true);
    ::mkdir((dir / "out").c_str(), 0755);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // The pipe's reader is the test, which takes nothing: the WAV, written after the run,
    // fills the pipe and the capture waits in its write.
    const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool into_pipe;  // the sign that it is finishing: the pipe is full, else ffmpeg's file
    };
    const Case cases[] = {
        {"ffmpeg finishing", {"--esc-at", "20", "--hashes", dir / "out/h.txt", "--mp4", dir / "out/v.mp4"}, false},
        {"a WAV into a pipe",
         {"--esc-at", "100", "--hashes", dir / "out/h.txt", "--card-wav", dir / "out/c.wav", "--wav", dir / "fifo"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), capture);
        test::ChildProcess child(arguments, {"PATH=" + dir / "bin" + ":/usr/bin:/bin", "GLOAMWICK_TEST_SIGN=" + dir / "sign"});
        if (c.into_pipe) {
            // Its 384 KB come only once the run is over, more than the pipe holds.
            int waiting = 0;
            for (int i = 0; i < 6000 && child.running() && waiting == 0; ++i) {
                if (::ioctl(reader, FIONREAD, &waiting) != 0) waiting = 0;
                if (waiting == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_GT(waiting, 0) << "no WAV came into the pipe";
        } else {
            ASSERT_TRUE(wait_for_file(dir / "sign", child));
        }
        child.send_signal(SIGINT);
        const ChildResult result = child.wait(20);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 130) << result.err;
        EXPECT_NE(result.err.find("interrupted at frame "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("no output was kept"), std::string::npos) << result.err;
        EXPECT_EQ(test::directory_entries(dir / "out"), std::vector<std::string>{});
    }
    ::close(reader);
}

// An ffmpeg that ends well but has written no video is a failure, and nothing is kept.
TEST(CaptureOutputs, AnFfmpegThatWritesNothingKeepsNothing) {
    TemporaryDirectory dir;
    ::mkdir((dir / "bin").c_str(), 0755);
    test::write_file(dir / "bin/ffmpeg", "#!/bin/sh\ncat <&3 >/dev/null & cat <&4 >/dev/null; wait\nexit 0\n", true);
    const ChildResult result = run_capture({"--esc-at", "20", "--hashes", dir / "h.txt", "--mp4", dir / "v.mp4"},
                                           {"PATH=" + dir / "bin" + ":/usr/bin:/bin"}, 60);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(lines(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("ffmpeg ended without writing a video to " + dir / "v.mp4"), std::string::npos)
        << result.err;
    EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{"bin"});
}

// The end of the sentence that lists the PNG frames kept in `folder`, given their file
// names: spans of frames that follow each other, at most eight spans named.
std::string kept_frames_said(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<int> frames;
    for (const std::string& name : names) frames.push_back(std::stoi(name.substr(6, 5)));
    std::sort(frames.begin(), frames.end());
    std::vector<std::string> spans;
    for (std::size_t i = 0; i < frames.size();) {
        std::size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
        spans.push_back(std::to_string(frames[i]) + (j > i ? " to " + std::to_string(frames[j]) : ""));
        i = j + 1;
    }
    std::string list;
    for (std::size_t i = 0; i < spans.size() && i < 8; ++i)
        list += (i == 0 ? "" : i + 1 == spans.size() ? " and " : ", ") + spans[i];
    if (spans.size() > 8) list += " and " + std::to_string(spans.size() - 8) + " more spans";
    return "; kept the " + std::to_string(frames.size()) + " PNG frame" + (frames.size() == 1 ? "" : "s") +
           " written in " + folder + ": frame" + (frames.size() == 1 ? " " : "s ") + list + "\n";
}

// A PNG frame that cannot be written ends the run; the message names exactly the frames
// that stay (written on every core, they need not follow each other).
TEST(CaptureOutputs, AFailedPngRunSaysWhichFramesWereKept) {
    TemporaryDirectory dir;
    ::mkdir((dir / "png").c_str(), 0755);
    ::mkdir((dir / "png/frame_00030.png").c_str(), 0755);  // the frame cannot take its name
    const ChildResult result = run_capture({"--no-card", "--esc-at", "60", "--png", dir / "png"});
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(lines(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("cannot write " + dir / "png/frame_00030.png"), std::string::npos) << result.err;
    std::vector<std::string> kept = test::directory_entries(dir / "png");
    std::erase(kept, "frame_00030.png");
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(result.err.find(kept_frames_said(dir / "png", kept)), std::string::npos) << result.err;
    ::rmdir((dir / "png/frame_00030.png").c_str());  // a level deeper than the folder's own clean-up
}

// The same on a disk that fills up: a small file system of the capture's own, mounted in a
// private mount namespace (root only; skipped where the namespace cannot be made). A short run
// is one chunk; a longer one is several on more than one core, each chunk's frames written
// once it is proven. Every frame listed is in the folder, and nothing else is (no temporary).
TEST(CaptureOutputs, AFullDiskSaysWhichPngFramesWereKept) {
    if (::geteuid() != 0 || !test::program_available("unshare")) GTEST_SKIP() << "needs root and unshare";
    struct Case {
        const char* esc_at;
        const char* size;
    };
    for (const Case c : {Case{"400", "100k"}, Case{"3000", "2m"}}) {
        SCOPED_TRACE(std::string("--esc-at ") + c.esc_at);
        TemporaryDirectory dir;
        const ChildResult result = run_on_small_disk(
            dir.path(), c.size, std::string("--no-card --esc-at ") + c.esc_at + " --png \"$1\"/png", "/png");
        if (result.exit_status != 0) GTEST_SKIP() << "no private mount namespace here: " << result.err;
        std::istringstream out(result.out);
        std::string status;
        std::getline(out, status);
        EXPECT_EQ(status, "status 1");
        std::vector<std::string> kept;
        for (std::string name; std::getline(out, name);) kept.push_back(name);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(lines(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find(": No space left on device; "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(kept_frames_said(dir / "png", kept)), std::string::npos) << result.err;
    }
}

// PNG frames made in chunks on every core are the files the straight run on one core makes,
// byte for byte, at tick speed, at 70 frames a second, up to an ESC moment and over a range.
TEST(CaptureOutputs, PngFramesInChunksAreTheStraightRunsFiles) {
    const std::vector<std::vector<std::string>> cases = {
        {"--esc-at", "3000"},
        {"--speed", "70", "--esc-at", "2000"},
        {"--esc-at", "3000", "--range", "1500:2600"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments[1]);
        TemporaryDirectory dir;
        auto with = [&](const std::string& folder) {
            std::vector<std::string> all = arguments;
            all.insert(all.end(), {"--no-card", "--png", dir / folder});
            return all;
        };
        ChildResult straight;
        {
            const OnOneCore one;
            straight = run_capture(with("straight"));
        }
        const ChildResult chunks = run_capture(with("chunks"));
        ASSERT_EQ(straight.exit_status, 0) << straight.err;
        ASSERT_EQ(chunks.exit_status, 0) << chunks.err;
        const std::vector<std::string> names = test::directory_entries(dir / "straight");
        EXPECT_GT(names.size(), 1000u);
        ASSERT_EQ(test::directory_entries(dir / "chunks"), names);
        for (const std::string& name : names)
            ASSERT_TRUE(test::read_file(dir / ("chunks/" + name)) == test::read_file(dir / ("straight/" + name))) << name;
    }
}

// Ctrl+C while PNG frames are made in chunks: status 130, and the frames written stay, each
// named in the sentence; nothing else is left (no temporary, no frame not listed).
TEST(CaptureOutputs, CtrlCDuringPngFramesSaysWhichWereKept) {
    TemporaryDirectory dir;
    // 10,000 frames a second make a run of millions of frames: it is still going when the
    // signal comes, whatever the machine.
    test::ChildProcess child({capture, "--no-card", "--speed", "10000", "--png", dir / "png"});
    for (int i = 0; i < 6000 && child.running() && test::directory_entries(dir / "png").size() < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(test::directory_entries(dir / "png").size(), 20u) << "the run never got under way";
    child.send_signal(SIGINT);
    const ChildResult result = child.wait(60);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 130) << result.err;
    EXPECT_EQ(lines(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("interrupted at frame "), std::string::npos) << result.err;
    const std::vector<std::string> kept = test::directory_entries(dir / "png");
    for (const std::string& name : kept) EXPECT_EQ(name.rfind("frame_", 0), 0u) << name;
    EXPECT_NE(result.err.find(kept_frames_said(dir / "png", kept)), std::string::npos) << result.err;
}

// Raw frames into a file on a full disk, written by the chunks' writer (on more than one core)
// or by the straight run: one sentence, and nothing left, not even a temporary.
TEST(CaptureOutputs, RawFramesIntoAFullDiskLeaveNothing) {
    if (::geteuid() != 0 || !test::program_available("unshare")) GTEST_SKIP() << "needs root and unshare";
    TemporaryDirectory dir;
    const ChildResult result = run_on_small_disk(
        dir.path(), "2m", "--no-card --esc-at 1000 --raw \"$1\"/run.raw --hashes \"$1\"/run.hashes", "");
    if (result.exit_status != 0) GTEST_SKIP() << "no private mount namespace here: " << result.err;
    EXPECT_EQ(result.out, "status 1\n") << "nothing is left in the folder";
    EXPECT_EQ(lines(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("cannot write " + dir / "run.raw" + ": No space left on device"), std::string::npos)
        << result.err;
}

TEST(CaptureOutputs, Mp4SoundLastsAsLongAsTheVideoAtEverySpeed) {
    if (!ffmpeg_available()) GTEST_SKIP() << "ffmpeg and ffprobe are needed (Debian package ffmpeg)";
    // 49 and 51 lie just either side of the video's 50 frames a second. The others lie far from
    // it, so frames have to be repeated at some speeds and dropped at others.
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
        // 100 ticks at 50 a second make 2.0 s. The tolerance of 0.05 s is two and a half video
        // frames of 20 ms.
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
    // The script comes first in PATH, and the system directories stay for head and sleep. Its
    // sleep of 600 s is far beyond the 60 s limit, so a program that waited for it to finish would
    // time out.
    const ChildResult result = run_capture({"--esc-at", "200", "--hashes", dir / "h.txt", "--mp4", dir / "v.mp4"},
                                           {"PATH=" + dir / "bin" + ":/usr/bin:/bin"}, 60);
    EXPECT_FALSE(result.timed_out);
    // Status 1 is a run that failed after starting, while 2 is kept for refused command lines.
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(lines(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("ffmpeg reported an error while encoding " + dir / "v.mp4" + ": No space left on device"),
              std::string::npos)
        << result.err;
    // The hash file is missing too: a failed video takes the other outputs of the run with it.
    EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{"bin"});
}

TEST(CaptureOutputs, AnOutputFailingAtTheEndKeepsNoOtherOutput) {
    if (!ffmpeg_available()) GTEST_SKIP() << "ffmpeg and ffprobe are needed (Debian package ffmpeg)";
    TemporaryDirectory dir;
    // /dev/full can be opened but refuses every write with "No space left on device". The command
    // line is therefore accepted and the failure comes from the writing.
    const ChildResult result = run_capture({"--esc-at", "20", "--scale", "320x240", "--mp4", dir / "v.mp4", "--hashes",
                                            dir / "h.txt", "--wav", "/dev/full"});
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(lines(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("cannot write /dev/full"), std::string::npos) << result.err;
    // The video and the hashes had no trouble of their own, yet neither they nor their temporaries
    // may remain.
    EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace gloamwick
