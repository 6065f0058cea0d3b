// The one resampler of both hosts: the card's 16-bit stereo at its own rate (617,400 /
// active voices frames a second) to a host rate, through libsamplerate's band-limited
// sinc converter. Live playback and the capture's --wav use it alike, so a capture sounds
// as the player plays; given the same input it gives the same samples every run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SRC_STATE_tag;

namespace gloamwick::host {

class AudioResampler {
public:
    // Fixed-size working buffers: one push takes any number of frames, in slices.
    static constexpr std::size_t slice_frames = 1024;

    AudioResampler() = default;
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    // Prepares conversion to `output_rate` frames a second; false with error() set when
    // the converter cannot be made.
    bool start(std::uint32_t output_rate);
    std::uint32_t output_rate() const { return output_rate_; }

    // Converts card frames rendered with `active_voices` voices (the input rate follows
    // the card's); each slice of output goes to emit(frames, count) as it is made.
    template <class Emit>
    void push(const std::int16_t* frames, std::size_t count, std::uint32_t active_voices, Emit&& emit) {
        while (count > 0) {
            const std::size_t slice = count < slice_frames ? count : slice_frames;
            const std::size_t used = convert(frames, slice, active_voices, false);
            if (produced_ > 0) emit(output_.data(), produced_);
            if (used == 0 && produced_ == 0) break;  // the converter failed: the rest is lost
            frames += 2 * used;
            count -= used;
        }
    }
    // The input has ended: the frames still held in the filter come out.
    template <class Emit>
    void finish(Emit&& emit) {
        for (int round = 0; round < 64; ++round) {
            convert(nullptr, 0, active_voices_, true);
            if (produced_ == 0) break;
            emit(output_.data(), produced_);
        }
    }

    const std::string& error() const { return error_; }

private:
    // Returns the input frames consumed; the output is in output_[0, 2 x produced_).
    std::size_t convert(const std::int16_t* frames, std::size_t count, std::uint32_t active_voices, bool end_of_input);

    SRC_STATE_tag* state_ = nullptr;
    std::uint32_t output_rate_ = 0;
    std::uint32_t active_voices_ = 16;
    std::vector<float> input_, output_float_;
    std::vector<std::int16_t> output_;
    std::size_t produced_ = 0;
    std::string error_;
};

}  // namespace gloamwick::host
