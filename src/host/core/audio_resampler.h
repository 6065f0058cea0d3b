// The one resampler of both hosts: the card's 16-bit stereo at its own rate (617,400 /
// active voices frames a second) to a host rate. A polyphase windowed-sinc filter in
// integer arithmetic, stepped by the exact ratio of the two rates, so that a long run
// neither drifts nor depends on the compiler: live playback and the capture's --wav use
// it alike and give the same samples every run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gloamwick::host {

class AudioResampler {
public:
    // One push takes any number of frames, in slices of at most this many.
    static constexpr std::size_t slice_frames = 1024;

    // Prepares conversion to `output_rate` frames a second (8,000 to 192,000); false
    // with error() set for a rate outside that range.
    bool start(std::uint32_t output_rate);
    std::uint32_t output_rate() const { return output_rate_; }

    // Converts card frames rendered with `active_voices` voices (the input rate follows
    // the card's); output goes to emit(frames, count) as it is made. Allocates nothing.
    template <class Emit>
    void push(const std::int16_t* frames, std::size_t count, std::uint32_t active_voices, Emit&& emit) {
        if (active_voices != active_voices_) configure(active_voices);
        while (count > 0) {
            const std::size_t slice = count < slice_frames ? count : slice_frames;
            append(frames, slice);
            while (std::size_t made = produce(false)) emit(output_.data(), made);
            frames += 2 * slice;
            count -= slice;
        }
    }
    // The input has ended: the output up to the last input frame's time comes out, the
    // filter's tail taking silence after it.
    template <class Emit>
    void finish(Emit&& emit) {
        append(nullptr, half_taps_);
        while (std::size_t made = produce(true)) emit(output_.data(), made);
    }

    const std::string& error() const { return error_; }

private:
    void configure(std::uint32_t active_voices);
    void append(const std::int16_t* frames, std::size_t count);  // null: silence
    std::size_t produce(bool finishing);

    std::uint32_t output_rate_ = 0;
    std::uint32_t active_voices_ = 0;
    // Output frame k lies at input frame k x step_num / step_den.
    std::uint64_t step_num_ = 1, step_den_ = 1;
    std::uint32_t phases_ = 1;       // filter phases in the table
    std::uint32_t taps_ = 16, half_taps_ = 8;
    std::vector<std::int16_t> table_;  // phases_ x taps_ coefficients, 1.0 = 1 << 15
    bool fits_32_bits_ = true;         // every row's sum of magnitudes below 2.0

    // Input frames [history_start_, history_start_ + history_frames_) of the stream, one
    // array per channel; the next output lies at input frame position_ + phase_ / step_den_.
    std::vector<std::int16_t> history_left_, history_right_;
    std::uint64_t history_start_ = 0;
    std::size_t history_frames_ = 0;
    std::uint64_t input_frames_ = 0;  // real input frames taken (silence excluded)
    std::uint64_t position_ = 0, phase_ = 0;
    std::vector<std::int16_t> output_;
    std::string error_;
};

}  // namespace gloamwick::host
