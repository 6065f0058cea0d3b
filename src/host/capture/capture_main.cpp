// gloamwick-capture: runs the demo deterministically, without a window, and writes what it
// showed and played: an MP4 video, PNG frames, frame hashes, raw frames, the port trace.
// Every output is written under a temporary name and appears only once it is complete.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "hardware/hardware.h"
#include "host/capture/audio_capture.h"
#include "host/capture/capture_options.h"
#include "host/capture/chunked_run.h"
#include "host/capture/frame_workers.h"
#include "host/core/audio_resampler.h"
#include "host/core/command_line.h"
#include "host/core/frame_hash.h"
#include "host/core/frame_image.h"
#include "host/core/run_time.h"
#include "host/core/session.h"
#include "host/core/study_views.h"
#include "host/capture/interrupt_signal.h"
#include "host/capture/mp4_encoder.h"
#include "host/capture/output_file.h"
#include "host/capture/png_encoder.h"
#include "host/capture/png_writer.h"
#include "host/capture/progress_bar.h"
#include "host/capture/trace_writer.h"

namespace {

using namespace gloamwick;

constexpr const char* program = "gloamwick-capture";
constexpr int exit_failed = 1;

// A frame as the outputs take it: its number, the `ticks` it read and the screen at its
// boundary.
struct FrameRecord {
    std::uint64_t frame = 0;
    std::uint16_t ticks = 0;
    const std::uint8_t* video_memory = nullptr;
    const std::uint8_t* dac = nullptr;
};

// The video at 50 fps from frames at any machine speed. At tick speed each frame is one
// video frame; at N frames per second video frame j (at time round(j x 1,193,182 / 50))
// shows the last frame drawn at or before its time, so frames repeat or drop.
class VideoTrack {
public:
    bool start(const host::Mp4Settings& settings, const host::MachineSpeed& speed) {
        speed_ = speed;
        rgb_.resize(host::screen_bytes * 3);
        return encoder_.start(settings);
    }
    // A frame was drawn and is shown from `time` on.
    void hold(const FrameRecord& record) {
        host::screen_to_rgb24(record.video_memory, record.dac, rgb_.data());
        held_ = true;
    }
    // The same for a study frame, at the size the settings name.
    void hold(const host::RgbaImage& picture) {
        rgb_.resize(std::size_t(picture.width()) * std::size_t(picture.height()) * 3);
        const std::uint8_t* rgba = picture.data();
        for (std::size_t i = 0, n = rgb_.size() / 3; i < n; ++i) std::memcpy(&rgb_[3 * i], rgba + 4 * i, 3);
        held_ = true;
    }
    // Virtual time has reached `time`: the held frame's video frames and the sound so far
    // (the session's, at 48 kHz) go out.
    bool release_until(pc::PitClock time, host::Session& session) {
        if (!held_) return true;
        held_ = false;
        std::uint64_t copies = 1;
        if (speed_.kind == host::MachineSpeed::Kind::frames_per_second) {
            copies = 0;
            while (host::frame_time(video_frames_ + copies, host::video_frames_per_second) < time) ++copies;
        }
        samples_.clear();
        session.take_sound(samples_);
        // Above 50 frames a second most frames fall between two video frames: their sound
        // goes on its own, so that the sound keeps the video's length.
        if (copies == 0) return encoder_.add_sound(samples_.data(), samples_.size() / 2);
        for (std::uint64_t i = 0; i < copies; ++i) {
            // All the sound goes with the first copy: the stream only needs to be fed in step.
            const std::size_t sample_frames = i == 0 ? samples_.size() / 2 : 0;
            if (!encoder_.add_frame(rgb_.data(), samples_.data(), sample_frames)) return false;
        }
        video_frames_ += copies;
        return true;
    }
    // Before a clip's first frame the sound goes nowhere; at its first frame (drawn at
    // `time`) the video starts with the first video frame due then.
    void drop_sound(host::Session& session) {
        samples_.clear();
        session.take_sound(samples_);
    }
    void begin_clip(pc::PitClock time, host::Session& session) {
        drop_sound(session);
        if (speed_.kind != host::MachineSpeed::Kind::frames_per_second) return;
        while (host::frame_time(video_frames_, host::video_frames_per_second) < time) ++video_frames_;
    }
    // At the run's end the resampler's last samples follow; a clip that ends earlier
    // stops with the sound up to its end, as the run had it there.
    bool finish(host::Session& session, bool run_ended) {
        samples_.clear();
        if (run_ended) session.finish_sound(samples_);
        return encoder_.add_sound(samples_.data(), samples_.size() / 2) && encoder_.finish();
    }
    bool publish() { return encoder_.publish(); }
    const std::string& error() const { return encoder_.error(); }

private:
    host::Mp4Encoder encoder_;
    host::MachineSpeed speed_;
    std::vector<std::uint8_t> rgb_;
    std::vector<std::int16_t> samples_;
    std::uint64_t video_frames_ = 0;
    bool held_ = false;
};

// Every output of one run; any failure ends the run and removes them all.
struct Outputs {
    host::OutputFile hashes, raw;
    host::AudioCapture audio;
    std::unique_ptr<host::TraceWriter> trace;
    std::unique_ptr<VideoTrack> video;
    std::string png_directory, mp4_path, trace_path;
    std::optional<host::FrameRange> png_range;
    std::uint64_t png_written = 0;
    std::mutex png_lock;  // the PNG workers note each frame they have written
    std::vector<std::uint64_t> png_frames_kept;
    std::string error;
    bool paths_open = false;  // false: a named output path could not be opened
    bool committed = false;   // every output finished: the names are being given
    // The hash chain runs on a thread of its own, frames in order, over copies of the
    // rows that changed; PNG frames are compressed on every core from copies of the
    // screen. So the run goes on meanwhile.
    host::ChangedRows changed_rows;
    host::RowHashChain hash_chain;
    std::unique_ptr<host::FrameWorkers> hash_worker, png_workers;
    // With study views the video and the PNG frames take the study frame, drawn here.
    host::StudySet study;
    host::RgbaImage study_frame;

    bool fail(const std::string& sentence) {
        if (error.empty()) error = sentence;
        return false;
    }
    // PNG frames are wanted only up to the range's end; everything else wants every frame.
    bool wants_frames_after(std::uint64_t frame) const {
        return hashes.is_open() || raw.is_open() || trace || video || audio.wanted() || !png_range ||
               frame < png_range->last;
    }
};

// A sentence on stderr; what the user typed in it (a path) sends the terminal no controls.
void say(const std::string& sentence) {
    std::fprintf(stderr, "%s: %s\n", program, host::escape_controls(sentence).c_str());
}

// Which PNG frames stay after a run that failed or was interrupted: the workers finish
// frames out of order, so the ones written need not follow each other.
std::string kept_frames(Outputs& outputs) {
    std::vector<std::uint64_t> frames;
    {
        const std::lock_guard<std::mutex> hold(outputs.png_lock);
        frames = outputs.png_frames_kept;
    }
    std::sort(frames.begin(), frames.end());
    std::vector<std::string> spans;
    for (std::size_t i = 0; i < frames.size();) {
        std::size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
        spans.push_back(std::to_string(frames[i]) + (j > i ? " to " + std::to_string(frames[j]) : ""));
        i = j + 1;
    }
    constexpr std::size_t most_spans = 8;
    std::string list;
    for (std::size_t i = 0; i < spans.size() && i < most_spans; ++i)
        list += (i == 0 ? "" : i + 1 == spans.size() ? " and " : ", ") + spans[i];
    if (spans.size() > most_spans) list += " and " + std::to_string(spans.size() - most_spans) + " more spans";
    return "kept the " + std::to_string(frames.size()) + " PNG frame" + (frames.size() == 1 ? "" : "s") +
           " written in " + outputs.png_directory + ": " + (frames.size() == 1 ? "frame " : "frames ") + list;
}

// A PNG frame's file in the folder, noted as kept once it has its name.
bool write_png_frame(Outputs& outputs, std::uint64_t frame, const std::uint8_t* png, std::size_t bytes,
                     std::string& error) {
    char name[40];
    std::snprintf(name, sizeof name, "/frame_%05llu.png", static_cast<unsigned long long>(frame));
    if (!host::write_whole_file(outputs.png_directory + name, png, bytes, error)) return false;
    const std::lock_guard<std::mutex> hold(outputs.png_lock);
    outputs.png_frames_kept.push_back(frame);
    return true;
}

bool prepare_png_directory(const std::string& directory, std::string& error) {
    struct stat status {};
    if (::stat(directory.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) {
            error = "cannot write PNG frames into " + directory + ": " + std::strerror(ENOTDIR);
            return false;
        }
    } else if (::mkdir(directory.c_str(), 0777) != 0) {
        error = "cannot create the PNG directory " + directory + ": " + std::strerror(errno);
        return false;
    }
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write PNG frames into " + directory + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Frame hashes, the port trace beside them, raw frames into a file and PNG frames are made on
// every core the process may use, in chunks proven at their seams (chunked_run.h). The sound,
// the video, the study views and raw frames into a pipe or a device (which take them only in
// order) come from one straight run; so do PNG frames with raw frames, which would be held to
// the raw frames' few chunks, and the port trace alone, which needs no picture: the straight
// run without it is as quick as the chunks' map alone.
bool runs_in_chunks(const host::CaptureOptions& options, int cores) {
    const bool raw_into_file =
        !options.raw_path.empty() && host::classify_output(options.raw_path).kind == host::OutputKind::replaced;
    const bool png = !options.png_directory.empty();
    return cores > 1 && (!options.hashes_path.empty() || raw_into_file || png) &&
           (options.raw_path.empty() || (raw_into_file && !png)) && !options.study.any() && options.mp4_path.empty() &&
           options.wav_path.empty() && options.card_wav_path.empty();
}

bool open_outputs(const host::CaptureOptions& options, Outputs& outputs, bool in_chunks) {
    if (!options.hashes_path.empty() && !outputs.hashes.open(options.hashes_path)) return outputs.fail(outputs.hashes.error());
    if (!options.raw_path.empty() && !outputs.raw.open(options.raw_path)) return outputs.fail(outputs.raw.error());
    if (!options.trace_path.empty()) {
        outputs.trace = std::make_unique<host::TraceWriter>();
        outputs.trace_path = options.trace_path;
        if (!outputs.trace->open(options.trace_path)) return outputs.fail(outputs.trace->error());
    }
    if (!options.png_directory.empty()) {
        std::string error;
        if (!prepare_png_directory(options.png_directory, error)) return outputs.fail(error);
        outputs.png_directory = options.png_directory;
        outputs.png_range = options.png_range;
    }
    // In chunks each chunk compresses its own frames; in the straight run a worker for each
    // core the process may run on, each with its own encoder.
    if (!options.png_directory.empty() && !in_chunks) {
        const int cores = host::usable_cores();
        Outputs* out = &outputs;
        outputs.png_workers = std::make_unique<host::FrameWorkers>(
            cores, 2 * cores, 1, [out](const host::CopiedFrame& frame, std::string& error) {
                thread_local host::FramePngEncoder encoder;
                const std::vector<std::uint8_t>& png = encoder.encode(frame.video_memory, frame.dac, error);
                if (png.empty()) {
                    error += " (frame " + std::to_string(frame.frame) + ")";
                    return false;
                }
                return write_png_frame(*out, frame.frame, png.data(), png.size(), error);
            });
    }
    if (outputs.hashes.is_open() && !in_chunks) {
        Outputs* out = &outputs;
        outputs.hash_worker =
            std::make_unique<host::FrameWorkers>(1, 32, 8, [out](const host::CopiedFrame& frame, std::string& error) {
                char line[64];
                const int length =
                    std::snprintf(line, sizeof line, "%llu %u %016llx\n", static_cast<unsigned long long>(frame.frame),
                                  frame.ticks,
                                  static_cast<unsigned long long>(
                                      out->hash_chain.hash(frame.first_row, frame.video_memory, frame.dac)));
                if (out->hashes.write(line, static_cast<std::size_t>(length))) return true;
                error = out->hashes.error();
                return false;
            });
    }
    if (!outputs.audio.open(options.wav_path, options.wav_rate, options.card_wav_path)) return outputs.fail(outputs.audio.error());
    // The video's file is written by ffmpeg; its folder must take a new file.
    if (!options.mp4_path.empty()) {
        std::string temporary, error;
        if (!host::create_temporary_beside(options.mp4_path, temporary, error)) return outputs.fail(error);
        ::unlink(temporary.c_str());
    }
    // Every path named has taken its file; what fails from here on is not the user's wording.
    outputs.paths_open = true;
    if (!options.mp4_path.empty()) {
        host::Mp4Settings settings;
        settings.path = options.mp4_path;
        settings.width = options.scale.width;
        settings.height = options.scale.height;
        if (options.study.any()) {
            settings.width = settings.frame_width = host::study_frame_width(options.study);
            settings.height = settings.frame_height = host::study_frame_height(options.study);
        }
        outputs.video = std::make_unique<VideoTrack>();
        outputs.mp4_path = options.mp4_path;
        if (!outputs.video->start(settings, options.run.speed)) return outputs.fail(outputs.video->error());
    }
    return true;
}

// A study frame's PNG, written as the run goes (the frame's views read the run as it
// stands, so they are drawn before the next frame runs).
bool write_study_png(const FrameRecord& record, Outputs& outputs) {
    char name[40];
    std::snprintf(name, sizeof name, "/frame_%05llu.png", static_cast<unsigned long long>(record.frame));
    std::string error;
    if (!host::write_image_png(outputs.png_directory + name, outputs.study_frame, error)) return outputs.fail(error);
    const std::lock_guard<std::mutex> hold(outputs.png_lock);
    outputs.png_frames_kept.push_back(record.frame);
    ++outputs.png_written;
    return true;
}

bool write_frame(const FrameRecord& record, Outputs& outputs) {
    if (outputs.hash_worker &&
        !outputs.hash_worker->hand_over(record.frame, record.ticks, record.video_memory, record.dac,
                                        outputs.changed_rows.first_changed(record.video_memory)))
        return outputs.fail(outputs.hash_worker->error());
    if (outputs.raw.is_open()) {
        if (!outputs.raw.write(record.video_memory, host::screen_bytes) || !outputs.raw.write(record.dac, vga::dac_bytes))
            return outputs.fail(outputs.raw.error());
    }
    const bool png_wanted =
        outputs.png_workers &&
        (!outputs.png_range || (record.frame >= outputs.png_range->first && record.frame <= outputs.png_range->last));
    if (png_wanted && !outputs.study.any() &&
        !outputs.png_workers->hand_over(record.frame, record.ticks, record.video_memory, record.dac))
        return outputs.fail(outputs.png_workers->error());
    if (outputs.trace && !outputs.trace->ok()) return outputs.fail(outputs.trace->error());
    if (outputs.study.any()) {
        if (png_wanted && !write_study_png(record, outputs)) return false;
        if (outputs.video) outputs.video->hold(outputs.study_frame);
    } else if (outputs.video) {
        outputs.video->hold(record);
    }
    return true;
}

// The frames handed over are finished (true) or, after a failure or an interruption,
// dropped where not yet started; the PNG frames written are counted either way.
bool finish_frame_work(Outputs& outputs, bool complete) {
    bool ok = true;
    for (std::unique_ptr<host::FrameWorkers>* workers : {&outputs.hash_worker, &outputs.png_workers}) {
        if (!*workers) continue;
        if (!complete) {
            (*workers)->stop();
        } else if (!(*workers)->finish()) {
            ok = outputs.fail((*workers)->error());
        }
    }
    if (outputs.png_workers && !outputs.study.any()) outputs.png_written = outputs.png_workers->done();
    return ok;
}

// The port trace, the hashes and the raw frames finished under their temporary names.
bool finish_files(Outputs& outputs) {
    if (outputs.trace && !outputs.trace->finish()) return outputs.fail(outputs.trace->error());
    if (outputs.hashes.is_open() && !outputs.hashes.finish()) return outputs.fail(outputs.hashes.error());
    if (outputs.raw.is_open() && !outputs.raw.finish()) return outputs.fail(outputs.raw.error());
    return true;
}

// Every output, finished under its temporary name, gets its name, unless Ctrl+C came before:
// then none does.
bool publish_outputs(Outputs& outputs) {
    // Ctrl+C until here keeps nothing; from here on every output gets its name.
    if (host::interrupt_requested()) return false;
    outputs.committed = true;
    // A rename fails only when the folder changes under the run; then the message says
    // which outputs did get their names.
    std::vector<std::string> kept;
    auto published = [&](bool ok, const std::string& path, const std::string& error) {
        if (ok) {
            kept.push_back(path);
            return true;
        }
        std::string sentence = error;
        if (!kept.empty()) {
            sentence += "; kept only";
            for (std::size_t i = 0; i < kept.size(); ++i) sentence += (i ? ", " : " ") + kept[i];
        }
        return outputs.fail(sentence);
    };
    if (outputs.video && !published(outputs.video->publish(), outputs.mp4_path, outputs.video->error())) return false;
    if (outputs.audio.wanted() && !published(outputs.audio.publish(), "the WAV output", outputs.audio.error())) return false;
    if (outputs.trace && !published(outputs.trace->publish(), outputs.trace_path, outputs.trace->error())) return false;
    if (outputs.hashes.path().size() && !published(outputs.hashes.publish(), outputs.hashes.path(), outputs.hashes.error()))
        return false;
    if (outputs.raw.path().size() && !published(outputs.raw.publish(), outputs.raw.path(), outputs.raw.error()))
        return false;
    return true;
}

// All or nothing: every output is finished under its temporary name first (the video and
// the sound first, as the steps most likely to fail), and only then are they all renamed.
bool commit_outputs(Outputs& outputs, host::Session& session, bool clip_ended) {
    const pc::PitClock end_time = session.now();
    const bool machine_has_card = session.has_card();
    if (outputs.video && !outputs.video->finish(session, !clip_ended)) return outputs.fail(outputs.video->error());
    if (outputs.audio.wanted() && !outputs.audio.finish(end_time, machine_has_card)) return outputs.fail(outputs.audio.error());
    return finish_files(outputs) && publish_outputs(outputs);
}

// What the run leaves said and its exit status, once its outputs were committed (`ok`) or not.
int end_run(Outputs& outputs, const host::CaptureOptions& options, std::uint64_t frames, bool ok, int exit_status) {
    // An interruption before the outputs were all finished, while the run went on or they
    // were being finished, keeps none of them.
    if (const int signal_number = host::interrupt_requested(); signal_number && !outputs.committed) {
        say("interrupted at frame " + std::to_string(frames) + "; " +
            (outputs.png_written ? kept_frames(outputs) : "no output was kept"));
        return 128 + signal_number;
    }
    if (!ok) {
        say(outputs.png_written ? outputs.error + "; " + kept_frames(outputs) : outputs.error);
        return exit_failed;
    }
    // A range that reaches past the run's end gets what there is, and is told so.
    if (outputs.png_range && outputs.png_range->last >= frames) {
        std::fprintf(stderr, "%s: the run ended after frame %llu, so --range %llu:%llu wrote %llu PNG frames\n",
                     program, static_cast<unsigned long long>(frames) - 1,
                     static_cast<unsigned long long>(outputs.png_range->first),
                     static_cast<unsigned long long>(outputs.png_range->last),
                     static_cast<unsigned long long>(outputs.png_written));
        if (outputs.png_written == 0) return exit_failed;
    }
    // So does a clip whose end lies past the run's.
    if (options.clip_end && frames < *options.clip_end && !(options.frame_limit && frames >= *options.frame_limit))
        say("the run ended after frame " + std::to_string(frames - 1) + ", so the clip holds frames " +
            std::to_string(options.clip_first) + " to " + std::to_string(frames - 1));
    return exit_status;
}

// A clip that the run never reached has nothing to show.
bool check_clip_reached(Outputs& outputs, const host::CaptureOptions& options, std::uint64_t frames) {
    const std::uint64_t first = options.clip_first;
    if (frames > first || first == 0 || host::interrupt_requested()) return true;
    return outputs.fail("the run ended after frame " + std::to_string(frames - 1) + ", before the clip's first frame " +
                        std::to_string(first) + " (--from)");
}

}  // namespace

int main(int argc, char** argv) {
    host::catch_interrupts();

    host::CaptureOptions options;
    const std::string problem = host::parse_capture_options(argc, argv, options);
    if (const auto status =
            host::finish_command_line(program, problem, options.help, options.version, host::capture_usage_text))
        return *status;

    const int cores = host::usable_cores();
    const bool in_chunks = runs_in_chunks(options, cores);
    Outputs outputs;
    if (!open_outputs(options, outputs, in_chunks)) {
        say(outputs.error);
        // An output path that cannot be written is refused like a bad option.
        return outputs.paths_open ? exit_failed : host::exit_bad_usage;
    }
    // A clip's port accesses are those the whole run makes from the time of its first
    // frame up to the time of the frame after its last.
    constexpr pc::PitClock never = ~pc::PitClock{0};
    pc::PitClock trace_from = options.clip_first == 0 ? 0 : never, trace_to = never;
    if (outputs.trace) {
        host::TraceWriter* trace = outputs.trace.get();
        options.run.trace = [trace, &trace_from, &trace_to](const pc::PortAccess& access) {
            if (access.clock >= trace_from && access.clock < trace_to) trace->record(access);
        };
    }

    // A whole run ends at the first frame after the script's last tick.
    std::uint64_t expected_ticks = std::uint64_t{host::Session::script_last_tick()} + 1;
    if (options.run.esc_at && *options.run.esc_at < expected_ticks) expected_ticks = *options.run.esc_at;
    constexpr std::uint64_t demo_ticks_per_second = 50;  // the demo's timer
    // A clip ends the run at its end.
    if (options.clip_end)
        expected_ticks = std::min(expected_ticks, *options.clip_end * demo_ticks_per_second /
                                                      host::frames_per_demo_second(options.run.speed) + 1);
    host::ProgressBar progress(::isatty(STDERR_FILENO) == 1, expected_ticks);
    outputs.audio.expect_seconds(static_cast<double>(expected_ticks) / static_cast<double>(demo_ticks_per_second));

    if (in_chunks) {
        // The run stops before drawing this frame, as the loop below stops.
        std::optional<std::uint64_t> stop_before = options.clip_end;
        if (options.frame_limit) stop_before = std::min(stop_before.value_or(*options.frame_limit), *options.frame_limit);
        // PNG frames alone are wanted up to the range's last.
        if (outputs.png_range && !outputs.wants_frames_after(outputs.png_range->last))
            stop_before = std::min(stop_before.value_or(outputs.png_range->last + 1), outputs.png_range->last + 1);
        host::ChunkedRunSettings settings;
        settings.run = options.run;
        settings.clip_first = options.clip_first;
        settings.stop_before = stop_before;
        settings.stop_at_clip_end = options.clip_end && stop_before == options.clip_end;
        // Raw frames go through one writer, which takes them about as fast as three or four
        // chunks draw them: more chunks would only wait for it, each costing a warm-up, and
        // the cores drawing at once draw a little slower each.
        constexpr int chunks_for_raw = 4;
        settings.threads = outputs.raw.is_open() ? std::min(cores, chunks_for_raw) : cores;
        settings.hashes = outputs.hashes.is_open();
        settings.trace = outputs.trace != nullptr;
        if (outputs.raw.is_open()) settings.raw = &outputs.raw;
        if (!outputs.png_directory.empty()) {
            if (outputs.png_range) {
                settings.png_first = outputs.png_range->first;
                settings.png_last = outputs.png_range->last;
            }
            // Chunks a third of a core's share each (as the scenes allow), so that the chunks
            // are proven one after another and their frames written all through the run; three
            // threads write the files (more take more of the folder's time waiting on each
            // other than they save).
            constexpr int chunks_a_core = 3, png_writers = 3;
            settings.chunks = cores * chunks_a_core;
            settings.png_writers = png_writers;
            settings.write_png = [&outputs](std::uint64_t frame, const std::uint8_t* png, std::size_t bytes,
                                            std::string& error) { return write_png_frame(outputs, frame, png, bytes, error); };
        }
        host::ChunkedRunResult result;
        const bool ran = host::run_in_chunks(
            settings,
            [&](host::ChunkOutput& chunk) {
                if (outputs.hashes.is_open() && !outputs.hashes.write(chunk.hash_lines.data(), chunk.hash_lines.size()))
                    return outputs.fail(outputs.hashes.error());
                if (outputs.trace) {
                    outputs.trace->write_lines(chunk.trace_lines.data(), chunk.trace_lines.size());
                    if (!outputs.trace->ok()) return outputs.fail(outputs.trace->error());
                }
                progress.update(chunk.end_frame, chunk.last_ticks);
                return true;
            },
            result);
        progress.finish();
        const std::uint64_t frames = result.frames;
        {
            const std::lock_guard<std::mutex> hold(outputs.png_lock);
            outputs.png_written = outputs.png_frames_kept.size();
        }
        bool ok = ran || (outputs.raw.is_open() && !outputs.raw.error().empty() && outputs.fail(outputs.raw.error())) ||
                  (!result.error.empty() && outputs.fail(result.error));
        if (ok) ok = check_clip_reached(outputs, options, frames) && finish_files(outputs) && publish_outputs(outputs);
        return end_run(outputs, options, frames, ok, result.exit_status);
    }

    if (outputs.video) options.run.sound_rate = host::audio_sample_rate;
    // Sound and the port trace alone need no picture: the run then skips drawing its
    // objects, which changes neither.
    options.run.picture = outputs.hashes.is_open() || outputs.raw.is_open() || outputs.png_workers || outputs.video;
    host::Session session(options.run);
    if (outputs.audio.wanted()) session.set_card_listener(&outputs.audio);
    outputs.study = options.study;
    if (options.study.any()) session.start_study();
    session.start_up();
    FrameRecord record;
    std::uint64_t frames = 0;  // frames drawn, from 0
    const std::uint64_t first = options.clip_first;
    bool clip_ended = false;
    bool ok = true;
    for (;;) {
        if (host::interrupt_requested()) break;
        // Frame `frames` comes next: first time passes up to its time, then it is drawn.
        const bool clip_starts = frames == first && first > 0;
        clip_ended = options.clip_end && frames == *options.clip_end;
        const bool last = clip_ended || (options.frame_limit && frames >= *options.frame_limit) ||
                          (frames > 0 && !outputs.wants_frames_after(frames - 1));
        if (clip_starts) trace_from = session.next_frame_time();
        if (clip_ended) trace_to = session.next_frame_time();
        session.advance();  // the frame before has its time, and its sound is complete
        if (clip_starts) {
            if (outputs.audio.wanted()) outputs.audio.begin_clip(session.now());
            if (outputs.video) outputs.video->begin_clip(session.now(), session);
        }
        if (clip_ended && outputs.audio.wanted()) outputs.audio.end_clip();
        std::optional<host::FrameReport> frame;
        if (!last) frame = session.run_frame();
        if (outputs.video && frames < first) outputs.video->drop_sound(session);
        if (outputs.video && !outputs.video->release_until(session.now(), session)) {
            ok = outputs.fail(outputs.video->error());
            break;
        }
        if (!frame) break;
        if (frames >= first) {
            const host::Screen screen = session.screen();
            record = {frame->frame, frame->ticks, screen.video_memory, screen.dac};
            // The capture's picture and sound are in step: what is heard is what was played
            // up to the frame's time.
            if (outputs.study.any())
                host::draw_study_frame(screen.video_memory, screen.dac, session.study_view(session.now(), session.now()), outputs.study,
                                       outputs.study_frame);
            if (!write_frame(record, outputs)) {
                ok = false;
                break;
            }
        }
        ++frames;
        progress.update(frames, session.irq0_since_restart());
    }
    progress.finish();
    if (!finish_frame_work(outputs, ok && !host::interrupt_requested())) ok = false;

    if (ok) ok = check_clip_reached(outputs, options, frames) && commit_outputs(outputs, session, clip_ended);
    return end_run(outputs, options, frames, ok, session.exit_status());
}
