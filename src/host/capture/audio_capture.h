// The capture's sound outputs, fed by the card's output as the deterministic run advances:
// --wav, the sound through the players' resampler at 48 kHz (or another rate), and
// --card-wav, the card's own frames unresampled at its rate rounded to whole hertz. Both
// are 16-bit stereo PCM WAV files that appear under their names only when complete.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/capture/output_file.h"
#include "host/core/audio_resampler.h"
#include "pc/gf1.h"
#include "pc/machine_time.h"

namespace gloamwick::host {

inline constexpr std::uint32_t default_wav_rate = 48'000;

// 16-bit stereo PCM WAV bytes (the 44-byte header and the samples) for `rate`; with no
// samples given, the header alone for `header_samples` samples.
std::vector<std::uint8_t> wav_bytes(const std::vector<std::int16_t>& samples, std::uint32_t rate,
                                    std::size_t header_samples = 0);

class AudioCapture final : public pc::Gf1Output {
public:
    // Either path may be empty (that output is not wanted); each file is opened now and
    // written at finish(). False with error() set when one cannot be opened or the
    // resampler cannot start.
    bool open(const std::string& wav_path, std::uint32_t wav_rate, const std::string& card_wav_path);
    bool wanted() const { return !wav_path_.empty() || !card_wav_path_.empty(); }
    // The run is expected to last about this long: room for its sound is taken at once, so
    // that the samples are not copied again and again as they grow (a hint only).
    void expect_seconds(double seconds);

    void take(const std::int16_t* frames, std::size_t frame_count, std::uint32_t active_voices) override;

    // A clip of the run: the sound taken before `time` (the clip's first frame's, which the
    // card has reached) is dropped, and after end_clip() (at the time after its last
    // frame) none is kept. The files are then exactly the whole run's sound between the
    // two moments, the resampler's state carried through as in the whole run.
    void begin_clip(pc::PitClock time);
    void end_clip();

    // The run (or the clip) has ended at `end_time`: the resampler is flushed at the run's
    // end, and the files are written under temporary names; publish() gives them their
    // names. On a machine without a card the --wav file holds silence of the run's length.
    bool finish(pc::PitClock end_time, bool machine_has_card);
    bool publish();
    bool commit(pc::PitClock end_time, bool machine_has_card) { return finish(end_time, machine_has_card) && publish(); }
    const std::string& error() const { return error_; }

    std::uint64_t card_frames() const { return card_frames_; }

private:
    std::string wav_path_, card_wav_path_;
    std::uint32_t wav_rate_ = default_wav_rate;
    std::uint32_t card_rate_ = 0;  // fixed by the first frames taken
    AudioResampler resampler_;
    std::vector<std::int16_t> wav_frames_, card_frames_data_;
    std::uint64_t card_frames_ = 0;
    pc::PitClock clip_start_ = 0;
    bool clip_ended_ = false;
    OutputFile wav_file_, card_wav_file_;
    std::string error_;
};

}  // namespace gloamwick::host
