#include "host/audio_resampler.h"

#include <samplerate.h>

#include "pc/gf1.h"

namespace gloamwick::host {
namespace {
// Band-limited to within 97% of the lower Nyquist frequency at a fraction of the cost of
// the best converter.
constexpr int converter = SRC_SINC_MEDIUM_QUALITY;
// Output room per slice: enough for any ratio up to 48 kHz from 14 voices (44.1 kHz)
// and far above, plus the filter's flush.
constexpr std::size_t output_slice_frames = 8 * AudioResampler::slice_frames;

double ratio(std::uint32_t output_rate, std::uint32_t active_voices) {
    return double(output_rate) * active_voices / pc::gf1_mixing_clock_hz;
}
}  // namespace

AudioResampler::~AudioResampler() {
    if (state_) src_delete(state_);
}

bool AudioResampler::start(std::uint32_t output_rate) {
    int code = 0;
    state_ = src_new(converter, 2, &code);
    if (!state_) {
        error_ = std::string("cannot start the audio resampler: ") + src_strerror(code);
        return false;
    }
    output_rate_ = output_rate;
    input_.resize(2 * slice_frames);
    output_float_.resize(2 * output_slice_frames);
    output_.resize(2 * output_slice_frames);
    return true;
}

std::size_t AudioResampler::convert(const std::int16_t* frames, std::size_t count, std::uint32_t active_voices,
                             bool end_of_input) {
    produced_ = 0;
    if (!state_) return 0;
    if (active_voices != active_voices_) {
        active_voices_ = active_voices;
        src_set_ratio(state_, ratio(output_rate_, active_voices_));
    }
    if (count > 0) src_short_to_float_array(frames, input_.data(), static_cast<int>(2 * count));
    SRC_DATA data{};
    data.data_in = input_.data();
    data.data_out = output_float_.data();
    data.input_frames = static_cast<long>(count);
    data.output_frames = static_cast<long>(output_slice_frames);
    data.end_of_input = end_of_input ? 1 : 0;
    data.src_ratio = ratio(output_rate_, active_voices_);
    if (src_process(state_, &data) != 0) return 0;
    produced_ = static_cast<std::size_t>(data.output_frames_gen);
    src_float_to_short_array(output_float_.data(), output_.data(), static_cast<int>(2 * produced_));
    return static_cast<std::size_t>(data.input_frames_used);
}

}  // namespace gloamwick::host
