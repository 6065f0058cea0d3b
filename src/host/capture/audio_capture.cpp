/*
 * Gathers the card's sound in memory while the run goes on and turns it into at most two WAV files
 * at the end. open() comes first, since the paths it stores decide which outputs the later calls
 * fill. take() then appends each batch, unchanged for the card's own file and through resampler_
 * for the other, while begin_clip() and end_clip() bound what is kept. finish() writes the
 * headers, whose sizes need the full sample count, and publish() may follow only once it has
 * succeeded.
 */
#include "host/capture/audio_capture.h"

#include <bit>

#include "hardware/hardware.h"
#include "host/capture/output_file.h"

namespace gloamwick::host {
namespace {

// Low byte first, as WAV requires on any host; bits above the 16th are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Writes the open file and finishes it; it appears under its name at publish().
bool write_wav(OutputFile& file, const std::vector<std::int16_t>& frames, std::uint32_t rate, std::string& error) {
    bool ok;
    if (std::endian::native == std::endian::little) {
        // The samples are already in the file's byte order: the header, then them as they are.
        const std::vector<std::uint8_t> header = wav_bytes({}, rate, frames.size());
        ok = file.write(header.data(), header.size()) && file.write(frames.data(), 2 * frames.size());
    } else {
        const std::vector<std::uint8_t> bytes = wav_bytes(frames, rate);
        ok = file.write(bytes.data(), bytes.size());
    }
    // The message is copied out before discard().
    if (!ok || !file.finish()) {
        error = file.error();
        file.discard();
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> wav_bytes(const std::vector<std::int16_t>& frames, std::uint32_t rate,
                                    std::size_t header_samples) {
    constexpr std::uint32_t channels = 2, bytes_per_sample = 2;
    // Sizes count single samples, not stereo pairs: one second at 48,000 Hz is 96,000 samples, so
    // 192,000 bytes.
    const auto data_bytes = static_cast<std::uint32_t>((frames.empty() ? header_samples : frames.size()) * bytes_per_sample);
    std::vector<std::uint8_t> out;
    out.reserve(44 + data_bytes);
    put_tag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes, plus the
    // data.
    put32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * channels * bytes_per_sample);
    put16(out, channels * bytes_per_sample);
    put16(out, 16);
    put_tag(out, "data");
    put32(out, data_bytes);
    // Without samples this stays at the 44 bytes already written, even when the header announces
    // more data.
    out.resize(44 + 2 * frames.size());
    std::uint8_t* data = out.data() + 44;
    for (const std::int16_t sample : frames) {
        *data++ = static_cast<std::uint8_t>(sample & 0xFF);
        *data++ = static_cast<std::uint8_t>((sample >> 8) & 0xFF);
    }
    return out;
}

bool AudioCapture::open(const std::string& wav_path, std::uint32_t wav_rate, const std::string& card_wav_path) {
    wav_path_ = wav_path;
    wav_rate_ = wav_rate;
    card_wav_path_ = card_wav_path;
    if (!wav_path_.empty() && !resampler_.start(wav_rate_)) {
        error_ = resampler_.error();
        return false;
    }
    // Opened now and kept to the end: a name that cannot take a file is found before the
    // run, and a pipe is opened once, so its reader sees one stream.
    for (auto [file, path] : {std::pair{&wav_file_, &wav_path_}, std::pair{&card_wav_file_, &card_wav_path_}}) {
        if (!path->empty() && !file->open(*path)) {
            error_ = file->error();
            return false;
        }
    }
    return true;
}

// Two samples a frame and one second to spare: 10 seconds at 48,000 Hz reserve 1,056,000 samples.
// The card's rate is taken at 14 voices, 44,100 frames a second; more voices give fewer frames.
void AudioCapture::expect_seconds(double seconds) {
    if (seconds <= 0) return;
    if (!wav_path_.empty()) wav_frames_.reserve(static_cast<std::size_t>(2 * (seconds + 1) * wav_rate_));
    if (!card_wav_path_.empty())
        card_frames_data_.reserve(static_cast<std::size_t>(2 * (seconds + 1) * gf1::mixing_clock_hz / 14));
}

// Only the gathered samples go; card_rate_ and card_frames_ still cover the run from its start.
void AudioCapture::begin_clip(pc::PitClock time) {
    wav_frames_.clear();
    card_frames_data_.clear();
    clip_start_ = time;
}

// Besides stopping take(), the flag keeps finish() from flushing the resampler into the clip.
void AudioCapture::end_clip() { clip_ended_ = true; }

void AudioCapture::take(const std::int16_t* frames, std::size_t frame_count, std::uint32_t active_voices) {
    // Rounds to the nearest hertz in integers: 16 voices give 38,587.5, and (1,234,800 + 16) / 32
    // = 38,588. active_voices must not be zero.
    if (card_rate_ == 0) card_rate_ = (2 * gf1::mixing_clock_hz + active_voices) / (2 * active_voices);
    // Counted before the clip check, so card_frames() includes frames that are not kept.
    card_frames_ += frame_count;
    if (clip_ended_) return;
    if (!card_wav_path_.empty()) card_frames_data_.insert(card_frames_data_.end(), frames, frames + 2 * frame_count);
    if (!wav_path_.empty()) {
        resampler_.push(frames, frame_count, active_voices, [this](const std::int16_t* out, std::size_t count) {
            wav_frames_.insert(wav_frames_.end(), out, out + 2 * count);
        });
    }
}

bool AudioCapture::finish(pc::PitClock end_time, bool machine_has_card) {
    if (!wav_path_.empty()) {
        if (!machine_has_card) {
            // The silence the whole run's file holds from the clip's start to its end.
            const std::uint64_t before = clip_start_ * wav_rate_ / pit::input_hz;
            // Both moments are rounded down before subtracting, to match positions in the whole
            // run's file: at 48,000 Hz clocks 24 to 50 give 2 - 0 = 2 frames, where the 26 clocks
            // alone would give 1. end_time must not precede the clip's start.
            wav_frames_.assign(2 * (end_time * wav_rate_ / pit::input_hz - before), 0);
        } else if (!clip_ended_) {
            // The run's end: what the resampler still holds is the sound's last moment.
            resampler_.finish([this](const std::int16_t* out, std::size_t count) {
                wav_frames_.insert(wav_frames_.end(), out, out + 2 * count);
            });
        }
        if (!write_wav(wav_file_, wav_frames_, wav_rate_, error_)) return false;
    }
    if (!card_wav_path_.empty()) {
        // If the card delivered nothing, card_rate_ is still 0 and the header takes the 16-voice
        // rate, 38,588.
        const std::uint32_t rate = card_rate_ != 0 ? card_rate_ : (2 * gf1::mixing_clock_hz + 16) / 32;
        if (!write_wav(card_wav_file_, card_frames_data_, rate, error_)) return false;
    }
    return true;
}

// An output without a path is skipped. If the second file fails, the first already has its name.
bool AudioCapture::publish() {
    for (OutputFile* file : {&wav_file_, &card_wav_file_}) {
        if (!file->path().empty() && !file->publish()) {
            error_ = file->error();
            return false;
        }
    }
    return true;
}

}  // namespace gloamwick::host
