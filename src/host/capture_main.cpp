// gloamwick-capture: runs the demo deterministically and writes what it showed.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/deterministic_run.h"

namespace {

using namespace gloamwick;

struct Options {
    host::RunOptions run;
    std::string hashes_path, raw_path, trace_path;
};

constexpr const char* usage =
    "usage: gloamwick-capture [--hashes FILE] [--raw FILE] [--trace FILE]\n"
    "                         [--speed tick|N] [--esc-at T] [--no-card]\n";

// Returns false for an unknown option, a missing value or one out of range, and main() then prints
// the usage. When an option is repeated, the last value counts.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            // Advances the loop's own index, so the value is not read as an option in the next
            // round.
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--hashes") { if (!value(options.hashes_path)) return false; }
        else if (arg == "--raw") { if (!value(options.raw_path)) return false; }
        else if (arg == "--trace") { if (!value(options.trace_path)) return false; }
        else if (arg == "--speed") {
            if (!value(text)) return false;
            const auto speed = host::MachineSpeed::parse(text);
            // "max" is a speed the parser knows, but this program refuses it.
            if (!speed || speed->kind == host::MachineSpeed::Kind::max) return false;
            options.run.speed = *speed;
        } else if (arg == "--esc-at") {
            if (!value(text)) return false;
            const long t = std::strtol(text.c_str(), nullptr, 10);
            // Text without a leading number reads as 0 and is refused here, as is a number too
            // large for long, which strtol() clamps.
            if (t < 1 || t > 65535) return false;
            options.run.esc_at = static_cast<std::uint32_t>(t);
        } else if (arg == "--no-card") {
            options.run.machine.card_base.reset();
        } else {
            return false;
        }
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(usage, stderr);
        return 2;
    }
    File hashes, raw, trace;
    // An empty path succeeds and leaves the File null, which is how the frame loop knows that an
    // output was not asked for.
    auto open = [](const std::string& path, File& file) {
        if (path.empty()) return true;
        file.reset(std::fopen(path.c_str(), "wb"));
        if (!file) std::fprintf(stderr, "gloamwick-capture: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return static_cast<bool>(file);
    };
    // Outputs are opened before the run starts, so a bad path ends the program with 1 before any
    // frame is made. The first failure stops the rest, but files opened before it have already
    // been created or emptied.
    if (!open(options.hashes_path, hashes) || !open(options.raw_path, raw) || !open(options.trace_path, trace))
        return 1;

    host::DeterministicRun run(options.run);
    (void)trace;
    host::FrameRecord record;
    // One record is refilled for each frame, so its contents must be used before the next call.
    while (run.next_frame(record)) {
        if (hashes)
            std::fprintf(hashes.get(), "%llu %u %016llx\n", static_cast<unsigned long long>(record.frame),
                         record.ticks,
                         static_cast<unsigned long long>(host::frame_hash(record.video_memory, record.dac)));
        if (raw) {
            // One byte per pixel, 320 * 200 = 64000, followed by the palette. Records have a fixed
            // size, so the n-th one, counted from 0, starts at n * (64000 + pc::dac_bytes).
            std::fwrite(record.video_memory, 1, 64000, raw.get());
            std::fwrite(record.dac, 1, pc::dac_bytes, raw.get());
        }
    }
    // The exit status is the return code of the emulated run, so 1 and 2 are not reserved for the
    // errors above.
    return run.pc().return_code();
}
