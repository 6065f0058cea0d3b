// Reading the capture tool's command line.
#include "host/capture/capture_options.h"

#include <set>

#include "host/capture/mp4_encoder.h"
#include "host/capture/output_file.h"

namespace gloamwick::host {

// Turns a command line into a filled CaptureOptions, or into one sentence for the user when
// something is wrong. Both public overloads end in read_options, which first takes the arguments
// one by one, then checks how the options fit together, and last checks the output names against
// the file system's rules and each other. The checks between options wait until the loop is over,
// so the options may come in any order. The first problem found ends the reading, and the options
// read up to then stay in the caller's struct.
const char* const capture_usage_text =
    "usage: gloamwick-capture [OUTPUTS] [--from TIME] [--to TIME] [--speed tick|N] [--esc-at T]\n"
    "                         [--frames N] [--no-card]\n"
    "\n"
    "Runs the demo deterministically, without a window, and writes what it showed and played.\n"
    "Several outputs can be written in one run.\n"
    "\n"
    "outputs:\n"
    "  --mp4 FILE      H.264 + AAC video at 50 fps with the sound at 48 kHz (needs ffmpeg)\n"
    "  --scale WxH     size of the video's picture, default 1280x960; the screen is shown\n"
    "                  at 4:3 and letterboxed when WxH is not 4:3\n"
    "  --png DIR       one PNG per frame, DIR/frame_00000.png and on (DIR is created)\n"
    "  --range A:B     only frames A to B (inclusive, from 0) as PNG\n"
    "  --study VIEWS   the video and the PNG frames show the picture (each screen pixel 5 x 6,\n"
    "                  1600 x 1200) with study views beside it: any of tracker, anatomy and\n"
    "                  voices, joined by commas (tracker,anatomy,voices)\n"
    "  --hashes FILE   one line per frame: FRAME TICKS HASH (FNV-1a of screen and DAC)\n"
    "  --raw FILE      each frame's 64,000 bytes of video memory and 768 DAC bytes\n"
    "  --trace FILE    every port access: CLOCK DIR PORT VALUE\n"
    "  --wav FILE      the sound as 16-bit stereo WAV at 48 kHz, resampled as the player plays it\n"
    "  --rate N        the --wav file's rate, 8000 to 192000 Hz\n"
    "  --card-wav FILE the sound card's own output, unresampled, at its rate rounded to whole Hz\n"
    "                  (FILE may be - for standard output with --hashes, --raw, --trace,\n"
    "                  --wav and --card-wav; each output needs a file of its own)\n"
    "\n"
    "a clip of the run, for every output at once:\n"
    "  --from TIME     start at the frame shown at TIME of the run (default: the start)\n"
    "  --to TIME       end before the frame shown at TIME (default: the run's end)\n"
    "                  TIME is m:ss or seconds (1:23, 83, 83.5: the demo's time, 50 frames a\n"
    "                  second at tick speed) or a frame number and f (4150f); the clip is\n"
    "                  exactly the straight run's frames, sound and port accesses over it\n"
    "\n"
    "run:\n"
    "  --speed S       tick (default: one frame per timer tick, so a 50 fps video shows\n"
    "                  every frame once) or N frames per second (1 to 10000)\n"
    "  --esc-at T      ESC goes down at timer tick T (1 or more) and the demo ends\n"
    "  --frames N      stop after N frames\n"
    "  --no-card       run on a machine without the sound card (silent)\n"
    "  --help          show this and exit\n"
    "  --version       show the version and exit\n";

namespace {

// The identity of a folder, named with or without a slash at its end, there yet or not.
std::string directory_identity(const std::string& directory) {
    // Slashes at the end are cut so that out, out/ and out// give one identity. The length > 1
    // test keeps the last character, so the root folder stays / and does not become an empty name.
    std::size_t length = directory.size();
    while (length > 1 && directory[length - 1] == '/') --length;
    const std::string name = directory.substr(0, length);
    // Only an empty argument gets here with an empty name, and it counts as the current folder.
    if (name.empty()) return output_identity(".");
    // A bare - means standard output among the outputs, so a folder of that name is spelled ./- to
    // keep the two apart. This comes after the trimming, so -/ is covered as well.
    return output_identity(name == "-" ? "./-" : name);
}

// A name of the PNG frames' form, frame_ and five digits or more, .png.
bool is_frame_name(const std::string& path) {
    // Only the part after the last slash is judged. Which folder the file lies in is for the
    // caller to compare.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string head = "frame_", tail = ".png";
    // The length test must come first: it keeps the subtraction for the tail from wrapping below
    // zero, and head and tail from overlapping. The shortest name that passes has 6 + 5 + 4 = 15
    // characters, as frame_00000.png does; frame_0001.png has 14 and is no frame name.
    if (name.size() < head.size() + 5 + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    // What lies between head and tail: for frame_00012.png that is 15 - 6 - 4 = 5 characters,
    // 00012. Longer runs of digits pass too, so frame_123456.png counts as a frame.
    const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

// Returns the first problem as a sentence, or an empty string once every check has passed. The
// sentence may quote arguments just as they were typed; the public function escapes them.
std::string read_options(int argc, char** argv, CaptureOptions& options) {
    ArgumentReader arguments(argc, argv);
    // Remembers which options were typed, both to refuse repeats and for the later checks on
    // options whose fields have defaults and so cannot show whether they were set.
    std::set<std::string> given;
    std::optional<Moment> clip_from, clip_to;  // read at the speed, which may come later
    // The moments as the user typed them, kept only for the message about an empty clip.
    std::string clip_from_text, clip_to_text;
    while (arguments.next()) {
        const std::string option = arguments.current();
        std::string text;
        // A file's value: not empty, and not an option taken for a name by mistake.
        auto path_value = [&](std::string& out, const char* what) -> std::string {
            if (!arguments.value(out) || out.empty()) return option + " needs " + what;
            // A lone - has one character and passes as a name, as does -x; only a value that
            // begins with two dashes is refused. Without this, --mp4 --png out would take --png
            // for the video's name.
            if (out.size() > 1 && out[0] == '-' && out[1] == '-')
                return option + " needs " + what + ", not the option '" + out + "' (write ./" + out +
                       " for a file of that name)";
            return {};
        };
        // The repeat is caught before its value is read. An argument without the two dashes is not
        // recorded here and falls through to the unknown option answer below.
        if (option.rfind("--", 0) == 0 && !given.insert(option).second)
            return option + " is given twice; give each option once";
        // Set only by the options that take a path, and tested once at the end of the pass; the
        // other options return their own sentence at once.
        std::string problem;
        if (option == "--mp4") problem = path_value(options.mp4_path, "a file name");
        else if (option == "--png") problem = path_value(options.png_directory, "a directory");
        else if (option == "--hashes") problem = path_value(options.hashes_path, "a file name or - for standard output");
        else if (option == "--raw") problem = path_value(options.raw_path, "a file name or - for standard output");
        else if (option == "--trace") problem = path_value(options.trace_path, "a file name or - for standard output");
        else if (option == "--wav") problem = path_value(options.wav_path, "a file name or - for standard output");
        else if (option == "--card-wav") problem = path_value(options.card_wav_path, "a file name or - for standard output");
        else if (option == "--rate") {
            // A missing value and one that is malformed or out of range both end as nullopt, so
            // one sentence serves for both. The options below that take a parsed value follow the
            // same pattern.
            const auto rate = arguments.value(text) ? parse_whole_number(text, 8000, 192000) : std::nullopt;
            if (!rate) return "--rate takes a sample rate from 8000 to 192000 Hz";
            // The upper bound of 192000 fits in 32 bits, so the cast loses nothing.
            options.wav_rate = static_cast<std::uint32_t>(*rate);
        }
        else if (option == "--scale") {
            const auto size = arguments.value(text) ? parse_picture_size(text) : std::nullopt;
            if (!size) return "--scale takes WIDTHxHEIGHT, both even, such as 1280x960";
            options.scale = *size;
        } else if (option == "--study") {
            const auto set = arguments.value(text) ? parse_study_set(text) : std::nullopt;
            if (!set) return "--study takes one or more of tracker, anatomy and voices, joined by commas, each once";
            options.study = *set;
        } else if (option == "--range") {
            const auto range = arguments.value(text) ? parse_frame_range(text) : std::nullopt;
            if (!range) return "--range takes FIRST:LAST frame numbers with FIRST <= LAST, such as 0:99";
            options.png_range = *range;
        } else if (option == "--from" || option == "--to") {
            // Filled beforehand for the case where no value follows and parse_moment is never
            // called. Otherwise parse_moment gets it by reference and can put a more exact reason
            // in its place.
            std::string why = option + " needs a moment of the run";
            const auto moment = arguments.value(text) ? parse_moment(option, text, why) : std::nullopt;
            if (!moment) return why;
            (option == "--from" ? clip_from : clip_to) = moment;
            (option == "--from" ? clip_from_text : clip_to_text) = text;
        } else if (option == "--speed") {
            const auto speed = arguments.value(text) ? MachineSpeed::parse(text) : std::nullopt;
            // MachineSpeed::parse also knows max, which has to be turned away here. The test for
            // an empty result stands first because the kind can only be read from a speed that was
            // parsed.
            if (!speed || speed->kind == MachineSpeed::Kind::max)
                return "--speed takes tick or a whole number of frames per second from 1 to 10000"
                       " (max is for the player only)";
            options.run.speed = *speed;
        } else if (option == "--esc-at") {
            const auto tick = arguments.value(text) ? parse_whole_number(text, 1, 1'000'000) : std::nullopt;
            if (!tick) return "--esc-at takes a timer tick from 1 to 1000000";
            options.run.esc_at = static_cast<std::uint32_t>(*tick);
        } else if (option == "--frames") {
            const auto count = arguments.value(text) ? parse_whole_number(text, 1, 100'000'000) : std::nullopt;
            if (!count) return "--frames takes a number of frames from 1 to 100000000";
            options.frame_limit = *count;
        } else if (option == "--no-card") {
            // An empty card_base is what marks a machine without the card; the --card-wav check
            // after the loop relies on it.
            options.run.machine.card_base.reset();
        } else if (option == "--help") {
            options.help = true;
        } else if (option == "--version") {
            options.version = true;
        } else {
            return "unknown option '" + option + "' (gloamwick-capture --help lists them)";
        }
        if (!problem.empty()) return problem;
    }
    // Comes before the checks between options, so that --help alone is not answered with "nothing
    // to write". A malformed option anywhere on the line is still reported, since the loop has run
    // to its end.
    if (options.help || options.version) return {};
    if (options.png_range && options.png_directory.empty()) return "--range chooses PNG frames and needs --png DIR";
    if (options.png_range && (clip_from || clip_to))
        return "--range chooses PNG frames and --from/--to a clip of every output; give one of them";
    // The speed is final only now. By the usage text's 50 frames a second at tick speed, 1:23 is
    // 83 seconds and so frame 83 * 50 = 4150.
    if (clip_from) options.clip_first = moment_frame(*clip_from, options.run.speed);
    if (clip_to) {
        options.clip_end = moment_frame(*clip_to, options.run.speed);
        // The end is exclusive, so equal frames make an empty clip: 100f to 101f holds one frame,
        // 100f to 100f none. Without --from the start is frame 0, and a --to that lands on frame 0
        // is refused too.
        if (*options.clip_end <= options.clip_first)
            return "--to " + clip_to_text + " is not after --from " + (clip_from ? clip_from_text : "0") +
                   " (frames " + std::to_string(options.clip_first) + " and " + std::to_string(*options.clip_end) +
                   " at " + (options.run.speed.kind == MachineSpeed::Kind::tick ? std::string("tick speed")
                                                                                 : options.run.speed.describe()) +
                   "), so the clip would hold no frame";
    }
    // The rate and the picture size have defaults, so only the set of typed options can tell that
    // one was asked for.
    if (given.count("--rate") && options.wav_path.empty()) return "--rate sets the rate of the --wav file and needs --wav FILE";
    if (given.count("--scale") && options.mp4_path.empty()) return "--scale sets the size of the video and needs --mp4 FILE";
    if (given.count("--study") && options.mp4_path.empty() && options.png_directory.empty())
        return "--study draws the study views into the video or the PNG frames and needs --mp4 FILE or --png DIR";
    if (given.count("--study") && given.count("--scale"))
        return "--scale sets the size of a plain video; with --study the video is the size the picture and the views need";
    // Placed after the checks on dependent options, so that --rate alone is told it needs --wav
    // and does not get this more general answer.
    if (options.mp4_path.empty() && options.png_directory.empty() && options.hashes_path.empty() &&
        options.raw_path.empty() && options.trace_path.empty() && options.wav_path.empty() &&
        options.card_wav_path.empty())
        return "nothing to write: give at least one of --mp4, --png, --hashes, --raw, --trace, --wav, --card-wav";
    if (!options.card_wav_path.empty() && !options.run.machine.card_base)
        return "--card-wav records the sound card and cannot be used with --no-card";
    if (!options.mp4_path.empty()) {
        // The video has a check of its own, apart from output_path_problem, which the other files
        // go through below.
        if (std::string problem = mp4_path_problem(options.mp4_path); !problem.empty()) return problem;
    }
    // Whatever can be known to fail is found now, before the run: all or nothing.
    const std::pair<const char*, const std::string*> files[] = {
        {"--mp4", &options.mp4_path}, {"--hashes", &options.hashes_path}, {"--raw", &options.raw_path},
        {"--trace", &options.trace_path}, {"--wav", &options.wav_path}, {"--card-wav", &options.card_wav_path}};
    for (const auto& [option, path] : files) {
        // A name equal to the video's is skipped here, so the user hears that two outputs share a
        // file; the comparison below reports it.
        if (path->empty() || *path == options.mp4_path) continue;
        if (std::string problem = output_path_problem(*path); !problem.empty()) return problem;
    }
    // Two outputs into one file would leave only one of them, whatever the spelling; the
    // PNG folder is a name too.
    std::vector<std::pair<const char*, std::string>> seen;
    // The folder goes in first, so a file output that names the folder itself is caught by the
    // same comparison as two equal files.
    if (!options.png_directory.empty()) seen.emplace_back("--png", directory_identity(options.png_directory));
    for (const auto& [option, path] : files) {
        if (path->empty()) continue;
        // Identities are compared, not the typed names; the message still quotes the name as it
        // was typed.
        const std::string identity = output_identity(*path);
        for (const auto& [other, other_identity] : seen) {
            if (other_identity == identity)
                return std::string(other) + " and " + option + " name the same file (" + *path +
                       "); give each output a file of its own";
        }
        // Added only after the comparison, or the output would be found equal to itself. Each pair
        // of outputs is thus compared once.
        seen.emplace_back(option, identity);
    }
    // An output among the PNG frames would replace one of them, or be replaced.
    if (!options.png_directory.empty()) {
        const std::string frames = directory_identity(options.png_directory);
        for (const auto& [option, path] : files) {
            // The form of the name alone decides, whatever --range, the clip or --frames select,
            // so a frame number that this run would not write is refused as well.
            if (path->empty() || !is_frame_name(*path)) continue;
            const std::size_t slash = path->rfind('/');
            // The slash is kept in the folder part so that /frame_00000.png gives / and not an
            // empty name, which would mean the current folder. With --png out, the name
            // out/frame_00007.png gives out/, which trims to out and matches; a name without a
            // slash lies in the current folder.
            if (directory_identity(slash == std::string::npos ? "." : path->substr(0, slash + 1)) == frames)
                return std::string(option) + " " + *path + " is named as one of the PNG frames; give it a name " +
                       "of its own";
        }
    }
    return {};
}

}  // namespace

// Escaping sits here, around the single call, so that no return in read_options can pass on a
// quoted argument unescaped.
std::string parse_capture_options(int argc, char** argv, CaptureOptions& options) {
    return escape_controls(read_options(argc, argv, options));
}

// Takes the strings in argv's layout, so the first one stands where argv[0] would. The pointers
// borrow from the caller's strings, which outlive the call.
std::string parse_capture_options(const std::vector<std::string>& arguments, CaptureOptions& options) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    // Ends the array with a null pointer as main's argv does. It is not counted in argc, which is
    // taken from the number of strings.
    argv.push_back(nullptr);
    return parse_capture_options(static_cast<int>(arguments.size()), argv.data(), options);
}

}  // namespace gloamwick::host
