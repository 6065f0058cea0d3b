// The capture tool's command line: what it asks for and the sentence that says what is
// wrong with it. Separate from the program so that it can be tested and fuzzed alone.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/audio_capture.h"
#include "host/core/command_line.h"
#include "host/core/moment.h"
#include "host/core/session.h"
#include "host/core/study_views.h"

namespace gloamwick::host {

struct CaptureOptions {
    SessionOptions run;
    std::string mp4_path, png_directory, hashes_path, raw_path, trace_path;
    std::string wav_path, card_wav_path;
    std::uint32_t wav_rate = default_wav_rate;
    PictureSize scale{1280, 960};
    std::optional<FrameRange> png_range;
    // The clip --from and --to choose for every output: frames clip_first to clip_end - 1
    // of the straight run, and the sound from the first's time to the end's; no end is
    // the run's end.
    std::uint64_t clip_first = 0;
    std::optional<std::uint64_t> clip_end;
    std::optional<std::uint64_t> frame_limit;
    // The study views drawn beside the picture of the video and the PNG frames.
    StudySet study;
    bool help = false;
    bool version = false;
};

extern const char* const capture_usage_text;

// Reads the command line into `options`; returns the one sentence that says what is wrong
// with it, or "". A bad command line ends the program with status 2: an unknown option, a
// value missing or out of range, an option given twice, a value that is itself an option,
// an option that only matters with another one missing, two outputs naming one file (the
// PNG folder included) or an output named as a PNG frame, an --mp4 that is not a plain
// file, and every output name that output_path_problem() refuses.
std::string parse_capture_options(int argc, char** argv, CaptureOptions& options);
std::string parse_capture_options(const std::vector<std::string>& arguments, CaptureOptions& options);

}  // namespace gloamwick::host
