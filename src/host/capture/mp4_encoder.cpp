#include "host/capture/mp4_encoder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <tuple>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "host/core/frame_image.h"
#include "host/capture/interrupt_signal.h"
#include "host/capture/output_file.h"

extern char** environ;

namespace gloamwick::host {
namespace {

constexpr int video_input_fd = 3;
constexpr int audio_input_fd = 4;
constexpr std::size_t log_tail_bytes = 4096;
// ffmpeg takes what it is given within moments; one that has said something (at our log
// level, an error) and takes nothing for `gave_up_ms`, or takes nothing at all for
// `stalled_ms`, has failed, and so has one that does not end within `finish_ms` of being
// given the last bytes.
constexpr int poll_ms = 250;
constexpr long long gave_up_ms = 2000;
constexpr long long stalled_ms = 60000;
constexpr long long finish_ms = 120000;
// Bytes a pipe's queue may hold before the run waits for ffmpeg (about 170 video frames).
constexpr std::size_t queue_limit = std::size_t{32} << 20;

long long now_ms() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A pipe whose ends sit above the descriptors the child is given, close-on-exec.
bool make_pipe(int& read_end, int& write_end) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    read_end = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
    write_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[0]);
    ::close(ends[1]);
    if (read_end < 0 || write_end < 0) {
        if (read_end >= 0) ::close(read_end);
        if (write_end >= 0) ::close(write_end);
        return false;
    }
    return true;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string last_line(const std::string& text) {
    std::size_t end = text.find_last_not_of("\r\n ");
    if (end == std::string::npos) return {};
    std::size_t start = text.find_last_of("\r\n", end);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, end - start + 1);
}

}  // namespace

std::string mp4_path_problem(const std::string& path) {
    const OutputTarget target = classify_output(path);
    if (target.kind == OutputKind::refused) return target.problem;
    if (path == "-" || target.kind != OutputKind::replaced) {
        return "--mp4 writes an MP4 file, which is finished by going back to its start, so it cannot go to " +
               (path == "-" ? std::string("standard output") : path) + "; give it the name of a file";
    }
    return output_path_problem(path);
}

namespace {
// The screen scaled to the picture's place in the output size.
std::string picture_filter(const Mp4Settings& settings, const std::string& colour) {
    // The picture is the largest 4:3 rectangle (even sides) in the output size; any
    // rest is black bars.
    int picture_width = settings.width;
    int picture_height = settings.height;
    if (3 * settings.width > 4 * settings.height) picture_width = 4 * settings.height / 3 / 2 * 2;
    else picture_height = 3 * settings.width / 4 / 2 * 2;
    const std::string width = std::to_string(picture_width);
    const std::string height = std::to_string(picture_height);
    // Nearest-neighbour up to a whole multiple of the screen, then an area filter down to
    // the picture size: every pixel keeps its edges, with at most one blended row or
    // column between neighbours.
    const int across = (picture_width + screen_width - 1) / screen_width;
    const int down = (picture_height + screen_height - 1) / screen_height;
    std::string filter;
    if (across * screen_width == picture_width && down * screen_height == picture_height) {
        filter = "scale=" + width + ":" + height + ":flags=neighbor" + colour;
    } else {
        filter = "scale=" + std::to_string(across * screen_width) + ":" + std::to_string(down * screen_height) +
                 ":flags=neighbor,scale=" + width + ":" + height + ":flags=area" + colour;
    }
    if (picture_width != settings.width || picture_height != settings.height)
        filter += ",pad=" + std::to_string(settings.width) + ":" + std::to_string(settings.height) + ":" +
                  std::to_string((settings.width - picture_width) / 2) + ":" +
                  std::to_string((settings.height - picture_height) / 2) + ":black";
    return filter;
}
}  // namespace

std::vector<std::string> ffmpeg_arguments(const Mp4Settings& settings, const std::string& output) {
    const std::string colour = ":out_color_matrix=bt709:out_range=tv";
    std::string frame_size, filter;
    if (settings.frame_width > 0) {
        // A study frame is made at its size, the picture's pixels whole blocks already.
        frame_size = std::to_string(settings.frame_width) + "x" + std::to_string(settings.frame_height);
        filter = "scale=flags=neighbor" + colour;
    } else {
        frame_size = std::to_string(screen_width) + "x" + std::to_string(screen_height);
        filter = picture_filter(settings, colour);
    }
    filter += ",setsar=1,format=yuv420p";
    return {settings.program, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", frame_size,
            "-framerate", std::to_string(video_frames_per_second), "-thread_queue_size", "512",
            "-probesize", "32", "-analyzeduration", "0",
            "-i", "pipe:" + std::to_string(video_input_fd),
            "-f", "s16le", "-ar", std::to_string(audio_sample_rate), "-ac", "2", "-thread_queue_size", "512",
            "-probesize", "32", "-analyzeduration", "0",
            "-i", "pipe:" + std::to_string(audio_input_fd),
            "-map", "0:v", "-map", "1:a", "-vf", filter,
            // x264's output depends on how many threads it splits the frames between:
            // a fixed count, not the machine's, makes the same video on every computer.
            "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-threads", std::to_string(video_encoder_threads),
            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
            "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4",
            // "file:" keeps a name with a colon in it from being read as a protocol.
            "file:" + output};
}

Mp4Encoder::~Mp4Encoder() { abort(); }

bool Mp4Encoder::start(const Mp4Settings& settings) {
    settings_ = settings;
    error_.clear();
    log_tail_.clear();
    exit_status_ = 0;
    timed_out_ = false;
    finished_ = false;
    video_queue_.clear();
    audio_queue_.clear();
    video_sent_ = audio_sent_ = 0;
    if (const std::string problem = mp4_path_problem(settings.path); !problem.empty()) {
        error_ = problem;
        return false;
    }
    if (!create_temporary_beside(settings.path, temporary_, error_)) return false;
    const std::string target = temporary_;

    int video_read = -1, audio_read = -1, log_write = -1;
    if (!make_pipe(video_read, video_fd_) || !make_pipe(audio_read, audio_fd_) || !make_pipe(log_fd_, log_write)) {
        error_ = "cannot start ffmpeg to write " + settings.path + ": " + std::strerror(errno);
        close_fd(video_read);
        close_fd(audio_read);
        close_fd(log_write);
        close_pipes();
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log_write, 2);
    posix_spawn_file_actions_adddup2(&actions, video_read, video_input_fd);
    posix_spawn_file_actions_adddup2(&actions, audio_read, audio_input_fd);
    // ffmpeg gets a process group of its own, so that Ctrl+C reaches only us and we decide
    // what happens to the unfinished file; it starts with default signal handling.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    const std::vector<std::string> arguments = ffmpeg_arguments(settings, target);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawn_error = ::posix_spawnp(&pid_, settings.program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close_fd(video_read);
    close_fd(audio_read);
    close_fd(log_write);
    if (spawn_error != 0) {
        pid_ = -1;
        error_ = "cannot start " + settings.program + " to write " + settings.path + ": " + std::strerror(spawn_error) +
                 (spawn_error == ENOENT ? " (--mp4 needs the ffmpeg program in PATH)" : "");
        close_pipes();
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    for (int fd : {video_fd_, audio_fd_, log_fd_}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

void Mp4Encoder::read_log() {
    char chunk[1024];
    while (log_fd_ >= 0) {
        const ssize_t n = ::read(log_fd_, chunk, sizeof chunk);
        if (n == 0) close_fd(log_fd_);  // ffmpeg has closed its stderr: poll no more
        if (n <= 0) return;
        log_tail_.append(chunk, static_cast<std::size_t>(n));
        if (log_tail_.size() > log_tail_bytes) log_tail_.erase(0, log_tail_.size() - log_tail_bytes);
    }
}

bool Mp4Encoder::send(const std::uint8_t* video, std::size_t video_bytes, const std::uint8_t* audio,
                      std::size_t audio_bytes) {
    if (video_bytes) video_queue_.append(reinterpret_cast<const char*>(video), video_bytes);
    if (audio_bytes) audio_queue_.append(reinterpret_cast<const char*>(audio), audio_bytes);
    return pump(queue_limit);
}

// Writes what each pipe takes now; waits only while a queue holds more than `limit`.
// ffmpeg reads one input at a time while it starts (and as its interleaving needs), so
// the tool never waits on one pipe with data for the other held back: what ffmpeg does
// not take yet waits in the queue while the run goes on.
bool Mp4Encoder::pump(std::size_t limit) {
    long long progress = now_ms();
    for (;;) {
        if (interrupt_requested()) return fail_from_ffmpeg("was interrupted while encoding");
        bool moved = false;
        for (auto [fd, queue, sent] : {std::tuple{video_fd_, &video_queue_, &video_sent_},
                                       std::tuple{audio_fd_, &audio_queue_, &audio_sent_}}) {
            while (*sent < queue->size()) {
                const ssize_t n = ::write(fd, queue->data() + *sent, queue->size() - *sent);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && errno == EAGAIN) break;
                if (n <= 0) return fail_from_ffmpeg("stopped while encoding");
                *sent += static_cast<std::size_t>(n);
                moved = true;
            }
            if (*sent == queue->size()) {
                queue->clear();
                *sent = 0;
            } else if (*sent > (std::size_t{1} << 20) && *sent > queue->size() / 2) {
                queue->erase(0, *sent);
                *sent = 0;
            }
        }
        if (moved) progress = now_ms();
        const std::size_t video_left = video_queue_.size() - video_sent_;
        const std::size_t audio_left = audio_queue_.size() - audio_sent_;
        if (video_left <= limit && audio_left <= limit) return true;

        pollfd fds[3] = {{video_fd_, static_cast<short>(video_left ? POLLOUT : 0), 0},
                         {audio_fd_, static_cast<short>(audio_left ? POLLOUT : 0), 0},
                         {log_fd_, POLLIN, 0}};
        if (::poll(fds, 3, poll_ms) < 0 && errno != EINTR) return fail_from_ffmpeg("could not be fed");
        if (fds[2].revents & (POLLIN | POLLHUP)) read_log();
        if (fds[0].revents | fds[1].revents) continue;
        // Nothing taken: ffmpeg may have ended, given up after an error, or stalled.
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exit_status_ = status;
            return fail_from_ffmpeg("stopped while encoding");
        }
        const long long idle = now_ms() - progress;
        if (!log_tail_.empty() && idle >= gave_up_ms) return fail_from_ffmpeg("reported an error while encoding");
        if (idle >= stalled_ms) return fail_from_ffmpeg("stopped taking data while encoding");
    }
}

bool Mp4Encoder::add_frame(const std::uint8_t* rgb, const std::int16_t* samples, std::size_t sample_frames) {
    if (!running()) return false;
    const std::size_t frame_bytes = settings_.frame_width > 0
                                        ? std::size_t(settings_.frame_width) * std::size_t(settings_.frame_height) * 3
                                        : std::size_t{screen_bytes} * 3;
    return send(rgb, frame_bytes, reinterpret_cast<const std::uint8_t*>(samples), sample_frames * 4);
}

bool Mp4Encoder::add_sound(const std::int16_t* samples, std::size_t sample_frames) {
    if (!running()) return false;
    return send(nullptr, 0, reinterpret_cast<const std::uint8_t*>(samples), sample_frames * 4);
}

void Mp4Encoder::close_pipes() {
    close_fd(video_fd_);
    close_fd(audio_fd_);
    close_fd(log_fd_);
}

int Mp4Encoder::wait_for_exit() {
    // Read what ffmpeg still says while waiting for it to end; one that does not end in
    // time is stopped.
    int status = exit_status_;
    const long long start = now_ms();
    bool stopped = false;
    while (pid_ > 0) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) break;
        // Ctrl+C gives the file up: ffmpeg need not finish it.
        const bool interrupted = interrupt_requested() != 0;
        if (!stopped && (interrupted || now_ms() - start > finish_ms)) {
            ::kill(pid_, SIGKILL);
            stopped = true;
            timed_out_ = !interrupted;
        }
        pollfd fd{log_fd_, POLLIN, 0};
        if (::poll(&fd, 1, poll_ms) > 0) read_log();
    }
    read_log();
    pid_ = -1;
    exit_status_ = 0;
    close_pipes();
    return status;
}

bool Mp4Encoder::fail_from_ffmpeg(const char* what) {
    close_fd(video_fd_);
    close_fd(audio_fd_);
    // Its file is given up, so ffmpeg need not tidy anything: it is stopped at once.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    const int status = wait_for_exit();
    error_ = settings_.program + " " + what + " " + settings_.path;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) error_ += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) error_ += " (" + std::string(strsignal(WTERMSIG(status))) + ")";
    const std::string said = last_line(log_tail_);
    if (!said.empty()) error_ += ": " + said;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
}

bool Mp4Encoder::finish() {
    if (!running()) return false;
    if (!pump(0)) return false;
    close_fd(video_fd_);
    close_fd(audio_fd_);
    const int status = wait_for_exit();
    if (timed_out_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error_ = settings_.program + (timed_out_ ? " did not finish " : " failed to encode ") + settings_.path;
        if (WIFEXITED(status)) error_ += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        if (WIFSIGNALED(status) && !timed_out_) error_ += " (" + std::string(strsignal(WTERMSIG(status))) + ")";
        const std::string said = last_line(log_tail_);
        if (!said.empty()) error_ += ": " + said;
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    // An MP4 begins with its `ftyp` box; an ffmpeg that ends well without writing one has
    // not made a video.
    char head[8] = {};
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                         std::memcmp(head + 4, "ftyp", 4) == 0;
    if (fd >= 0) ::close(fd);
    if (interrupt_requested() || !written) {
        if (!written) error_ = settings_.program + " ended without writing a video to " + settings_.path;
        else error_ = settings_.program + " was interrupted while encoding " + settings_.path;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    finished_ = true;
    return true;
}

bool Mp4Encoder::publish() {
    if (!finished_) return false;
    finished_ = false;
    if (!temporary_.empty() && std::rename(temporary_.c_str(), settings_.path.c_str()) != 0) {
        error_ = "cannot write " + settings_.path + ": " + std::strerror(errno);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

void Mp4Encoder::abort() {
    finished_ = false;
    if (running()) {
        close_fd(video_fd_);
        close_fd(audio_fd_);
        ::kill(pid_, SIGTERM);
        wait_for_exit();
    }
    close_pipes();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace gloamwick::host
