// H.264 + AAC video of a run through the ffmpeg program: frames go to it as raw 320 x 200
// RGB on one pipe and the sound as 48 kHz 16-bit stereo on another; ffmpeg scales each
// frame to the 4:3 output size (nearest-neighbour to a whole multiple, then an area
// filter down, so the pixels stay sharp) and writes the MP4 under a temporary name that
// is renamed over the output only once ffmpeg has finished without error. ffmpeg is
// started with an argument vector (posix_spawnp), never through a shell.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace gloamwick::host {

inline constexpr int video_frames_per_second = 50;
inline constexpr int audio_sample_rate = 48000;
// The H.264 encoder's threads, fixed so that its output is the same on every computer.
inline constexpr int video_encoder_threads = 8;

struct Mp4Settings {
    std::string path;
    int width = 1280;
    int height = 960;
    std::string program = "ffmpeg";  // looked up in PATH
    // Frames made at the output size already (a study frame: the picture and the study
    // views beside it), which ffmpeg only converts; 0 for the screen's 320 x 200, which
    // it scales to width x height.
    int frame_width = 0, frame_height = 0;
};

// Why an MP4 cannot be written to `path` (one sentence), or "": the file is finished by
// going back to its start, so standard output, pipes and devices cannot take one.
std::string mp4_path_problem(const std::string& path);

// The arguments ffmpeg is started with (argv[0] first) to write `output`.
std::vector<std::string> ffmpeg_arguments(const Mp4Settings& settings, const std::string& output);

class Mp4Encoder {
public:
    Mp4Encoder() = default;
    ~Mp4Encoder();  // an unfinished encoding is stopped and its file removed
    Mp4Encoder(const Mp4Encoder&) = delete;
    Mp4Encoder& operator=(const Mp4Encoder&) = delete;

    // Each returns false with error() set to one sentence fragment.
    bool start(const Mp4Settings& settings);
    // One video frame (320 x 200 x 3 bytes, or the frame size settings name) and the sound that plays while it is shown
    // (interleaved left/right samples, `sample_frames` of each).
    bool add_frame(const std::uint8_t* rgb, const std::int16_t* samples, std::size_t sample_frames);
    // Sound with no frame of its own (the end of the sound, after the last frame).
    bool add_sound(const std::int16_t* samples, std::size_t sample_frames);
    // Ends the stream and waits for ffmpeg; the file keeps its temporary name until
    // publish() renames it over the output.
    bool finish();
    bool publish();
    // Stops ffmpeg and removes its unfinished file.
    void abort();

    bool running() const { return pid_ > 0; }
    const std::string& error() const { return error_; }

private:
    bool send(const std::uint8_t* video, std::size_t video_bytes, const std::uint8_t* audio, std::size_t audio_bytes);
    bool pump(std::size_t limit);
    void read_log();
    bool fail_from_ffmpeg(const char* what);
    int wait_for_exit();
    void close_pipes();

    Mp4Settings settings_;
    std::string temporary_;
    std::string error_;
    std::string log_tail_;  // the last lines ffmpeg wrote to its stderr
    pid_t pid_ = -1;
    int exit_status_ = 0;     // collected while feeding, when ffmpeg ended early
    bool timed_out_ = false;  // did not end in time after the last bytes
    bool finished_ = false;
    int video_fd_ = -1;
    int audio_fd_ = -1;
    int log_fd_ = -1;
    // What ffmpeg has not taken yet, and how much of each queue has gone.
    std::string video_queue_, audio_queue_;
    std::size_t video_sent_ = 0, audio_sent_ = 0;
};

}  // namespace gloamwick::host
