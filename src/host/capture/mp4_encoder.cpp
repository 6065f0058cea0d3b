#include "host/capture/mp4_encoder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/core/frame_image.h"
#include "host/capture/output_file.h"

extern char** environ;

namespace gloamwick::host {
namespace {

constexpr int video_input_fd = 3;
constexpr int audio_input_fd = 4;
constexpr std::size_t log_tail_bytes = 4096;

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

std::vector<std::string> ffmpeg_arguments(const Mp4Settings& settings, const std::string& output) {
    // The picture is the largest 4:3 rectangle (even sides) in the output size; any
    // rest is black bars.
    int picture_width = settings.width;
    int picture_height = settings.height;
    if (3 * settings.width > 4 * settings.height) picture_width = 4 * settings.height / 3 / 2 * 2;
    else picture_height = 3 * settings.width / 4 / 2 * 2;
    const std::string width = std::to_string(picture_width);
    const std::string height = std::to_string(picture_height);
    const std::string colour = ":out_color_matrix=bt709:out_range=tv";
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
    filter += ",setsar=1,format=yuv420p";
    const std::string frame_size = std::to_string(screen_width) + "x" + std::to_string(screen_height);
    return {settings.program, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", frame_size,
            "-framerate", std::to_string(video_frames_per_second), "-thread_queue_size", "512",
            "-probesize", "32", "-analyzeduration", "0",
            "-i", "pipe:" + std::to_string(video_input_fd),
            "-f", "s16le", "-ar", std::to_string(audio_sample_rate), "-ac", "2", "-thread_queue_size", "512",
            "-probesize", "32", "-analyzeduration", "0",
            "-i", "pipe:" + std::to_string(audio_input_fd),
            "-map", "0:v", "-map", "1:a", "-vf", filter,
            "-c:v", "libx264", "-preset", "medium", "-crf", "18",
            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
            "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4", output};
}

Mp4Encoder::~Mp4Encoder() { abort(); }

bool Mp4Encoder::start(const Mp4Settings& settings) {
    settings_ = settings;
    error_.clear();
    log_tail_.clear();
    if (names_special_file(settings.path)) {
        temporary_.clear();  // a device or pipe is written in place
    } else if (!create_temporary_beside(settings.path, temporary_, error_)) {
        return false;
    }
    const std::string target = temporary_.empty() ? settings.path : temporary_;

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
    // Both pipes are fed as ffmpeg takes from them, so that neither waits on the other.
    while (video_bytes != 0 || audio_bytes != 0) {
        pollfd fds[3] = {{video_fd_, static_cast<short>(video_bytes ? POLLOUT : 0), 0},
                         {audio_fd_, static_cast<short>(audio_bytes ? POLLOUT : 0), 0},
                         {log_fd_, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) return fail_from_ffmpeg("was interrupted");
            return fail_from_ffmpeg("could not be fed");
        }
        if (fds[2].revents & (POLLIN | POLLHUP)) read_log();
        auto feed = [&](const pollfd& fd, const std::uint8_t*& data, std::size_t& bytes) {
            if (bytes == 0 || fd.revents == 0) return true;
            const ssize_t n = ::write(fd.fd, data, bytes);
            if (n < 0) return errno == EAGAIN || errno == EINTR;
            data += n;
            bytes -= static_cast<std::size_t>(n);
            return true;
        };
        if (!feed(fds[0], video, video_bytes) || !feed(fds[1], audio, audio_bytes))
            return fail_from_ffmpeg("stopped while encoding");
    }
    return true;
}

bool Mp4Encoder::add_frame(const std::uint8_t* rgb, const std::int16_t* samples, std::size_t sample_frames) {
    if (!running()) return false;
    return send(rgb, screen_bytes * 3, reinterpret_cast<const std::uint8_t*>(samples), sample_frames * 4);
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
    // Read what ffmpeg still says until it closes its stderr, then collect its status.
    if (log_fd_ >= 0) {
        ::fcntl(log_fd_, F_SETFL, ::fcntl(log_fd_, F_GETFL) & ~O_NONBLOCK);
        read_log();
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    close_pipes();
    return status;
}

bool Mp4Encoder::fail_from_ffmpeg(const char* what) {
    close_fd(video_fd_);
    close_fd(audio_fd_);
    ::kill(pid_, SIGTERM);
    const int status = wait_for_exit();
    error_ = settings_.program + " " + what + " " + settings_.path;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) error_ += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGTERM) error_ += " (" + std::string(strsignal(WTERMSIG(status))) + ")";
    const std::string said = last_line(log_tail_);
    if (!said.empty()) error_ += ": " + said;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
}

bool Mp4Encoder::finish() {
    if (!running()) return false;
    close_fd(video_fd_);
    close_fd(audio_fd_);
    const int status = wait_for_exit();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error_ = settings_.program + " failed to encode " + settings_.path;
        if (WIFEXITED(status)) error_ += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        if (WIFSIGNALED(status)) error_ += " (" + std::string(strsignal(WTERMSIG(status))) + ")";
        const std::string said = last_line(log_tail_);
        if (!said.empty()) error_ += ": " + said;
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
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
