// The capture's run in chunks against the straight run: the same frame hashes and the same
// port trace, byte for byte, at tick speed, at 70 frames a second and with an ESC moment, and
// the same raw and PNG frames; and the renderer's working arrays, which the seam check leaves
// out, read by no frame.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "screen/screen.h"
#include "host/capture/chunked_run.h"
#include "host/capture/output_file.h"
#include "host/capture/trace_writer.h"
#include "host/core/frame_hash.h"
#include "host/core/session.h"

namespace gloamwick::host {
namespace {

struct RunText {
    std::string hashes, trace;
    RunMap map;
    // The session's state at each of the map's scene starts: just after the frame before.
    std::vector<Session::Snapshot> at_scene_starts;
};

void add_hash_line(std::string& out, const FrameReport& frame, std::uint64_t hash) {
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%llu %u %016llx\n", static_cast<unsigned long long>(frame.frame),
                                     frame.ticks, static_cast<unsigned long long>(hash));
    out.append(line, static_cast<std::size_t>(length));
}

// The straight run: one session from start-up to the script's end. Each is made once for the
// whole test program, by its speed and ESC moment.
const RunText& straight_run(SessionOptions options) {
    static std::map<std::pair<std::uint32_t, std::uint32_t>, RunText> runs;
    const auto key = std::make_pair(options.speed.kind == MachineSpeed::Kind::tick ? 0u : options.speed.frames_per_second,
                                    options.esc_at.value_or(0));
    if (const auto found = runs.find(key); found != runs.end()) return found->second;
    RunText& text = runs[key];
    ChunkedRunSettings settings;
    settings.run = options;
    text.map = map_run(settings);
    options.trace = [&text](const pc::PortAccess& access) {
        char line[64];
        text.trace.append(line, TraceWriter::format(access, line));
    };
    Session session(options);
    session.start_up();
    FrameHasher hasher;
    for (;;) {
        if (text.at_scene_starts.size() < text.map.scene_starts.size() &&
            session.frames() == text.map.scene_starts[text.at_scene_starts.size()])
            text.at_scene_starts.push_back(session.snapshot());
        const auto frame = session.next_frame();
        if (!frame) break;
        const Screen screen = session.screen();
        add_hash_line(text.hashes, *frame, hasher.hash(screen.video_memory, screen.dac));
    }
    return text;
}

// How a test spoils the state of one chunk at its seam: not at all; so that it meets the chunk
// before only a checkpoint later (its colour buffer scrambled, which the next frame clears or
// fades); or for good (also a byte of video memory past the screen's, which nothing touches),
// so that it runs again. Its frames, hashes and port accesses up to where it is met must not
// be used: the scrambled colours reach the screen.
enum class Spoil { none, until_met_later, for_good };

void spoil_seam(Session& session, Spoil spoil) {
    if (spoil == Spoil::none) return;
    FrameBuffers& buffers = session.demo().buffers;
    for (std::size_t i = active_first; i < active_end; i += 7) buffers.colour_buffer[i] ^= 0x5a;
    if (spoil == Spoil::for_good) video_memory(session.demo().machine)[screen_bytes + 100] ^= 1;
}

// Raw frames from a file, hashed frame by frame as the hash lines hash the screens: the
// "FRAME HASH" pair of each line, the ticks left out.
std::string raw_file_hashes(const std::string& path) {
    std::string lines;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return "cannot read " + path;
    std::vector<std::uint8_t> frame(screen_bytes + vga::dac_bytes);
    FrameHasher hasher;
    for (std::uint64_t n = 0;; ++n) {
        const std::size_t got = std::fread(frame.data(), 1, frame.size(), file);
        if (got != frame.size()) {
            if (got != 0) lines += "a frame cut short\n";
            break;
        }
        char line[64];
        lines.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "%llu %016llx\n",
                                                                    static_cast<unsigned long long>(n),
                                                                    static_cast<unsigned long long>(hasher.hash(
                                                                        frame.data(), frame.data() + screen_bytes)))));
    }
    std::fclose(file);
    return lines;
}

// The same pairs from hash lines.
std::string without_ticks(const std::string& hash_lines) {
    std::string lines;
    for (std::size_t at = 0; at < hash_lines.size();) {
        const std::size_t end = hash_lines.find('\n', at);
        const std::size_t first_space = hash_lines.find(' ', at), second_space = hash_lines.find(' ', first_space + 1);
        lines += hash_lines.substr(at, first_space - at) + hash_lines.substr(second_space, end + 1 - second_space);
        at = end + 1;
    }
    return lines;
}

// The screen a PNG frame holds, as the capture's encoder writes one (indexed colour, each row
// unfiltered, the DAC's 6-bit values widened), hashed as the hash lines hash the screens.
std::optional<std::uint64_t> png_screen_hash(const std::uint8_t* png, std::size_t bytes) {
    std::vector<std::uint8_t> dac, compressed;
    for (std::size_t at = 8; at + 12 <= bytes;) {
        const std::uint32_t length = std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
                                     std::uint32_t{png[at + 2]} << 8 | png[at + 3];
        const std::uint8_t* data = png + at + 8;
        if (std::memcmp(png + at + 4, "PLTE", 4) == 0)
            for (std::uint32_t i = 0; i < length; ++i) dac.push_back(static_cast<std::uint8_t>(data[i] >> 2));
        if (std::memcmp(png + at + 4, "IDAT", 4) == 0) compressed.insert(compressed.end(), data, data + length);
        at += 12 + length;
    }
    constexpr std::size_t row_bytes = 1 + screen_width;
    std::vector<std::uint8_t> rows(row_bytes * screen_height), video(screen_bytes);
    uLongf size = static_cast<uLongf>(rows.size());
    if (dac.size() != vga::dac_bytes ||
        uncompress(rows.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
        size != rows.size())
        return std::nullopt;
    for (std::size_t row = 0; row < screen_height; ++row) {
        if (rows[row * row_bytes] != 0) return std::nullopt;
        std::memcpy(&video[row * screen_width], &rows[row * row_bytes + 1], screen_width);
    }
    return frame_hash(video.data(), dac.data());
}

// The PNG frames a chunked run hands over, from its writer threads: each frame's screen hash,
// and what was wrong (a frame handed over twice, one that does not decode).
struct PngFrames {
    std::mutex lock;
    std::map<std::uint64_t, std::uint64_t> hashes;
    std::string problems;

    bool take(std::uint64_t frame, const std::uint8_t* png, std::size_t bytes) {
        const std::optional<std::uint64_t> hash = png_screen_hash(png, bytes);
        const std::lock_guard hold(lock);
        if (!hash) say("frame " + std::to_string(frame) + " does not decode");
        if (hashes.count(frame) != 0) say("frame " + std::to_string(frame) + " came twice");
        hashes[frame] = hash.value_or(0);
        return true;
    }
    void say(const std::string& problem) {
        if (++problem_count <= 3) problems += problem + "\n";
    }
    int problem_count = 0;
    // "FRAME HASH" lines, as without_ticks() gives them.
    std::string lines() const {
        std::string text;
        for (const auto& [frame, hash] : hashes) {
            char line[64];
            text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "%llu %016llx\n",
                                                                     static_cast<unsigned long long>(frame),
                                                                     static_cast<unsigned long long>(hash))));
        }
        return text;
    }
};

// The lines of frames `first` to `last`.
std::string frame_lines(const std::string& lines, std::uint64_t first, std::uint64_t last) {
    std::string kept;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at) + 1;
        const std::uint64_t frame = std::stoull(lines.substr(at, lines.find(' ', at) - at));
        if (frame >= first && frame <= last) kept += lines.substr(at, end - at);
        at = end;
    }
    return kept;
}

RunText chunked_run(const SessionOptions& options, int threads, ChunkedRunResult& result, Spoil spoil = Spoil::none,
                    OutputFile* raw = nullptr, PngFrames* png = nullptr, std::uint64_t png_first = 0,
                    std::uint64_t png_last = ~std::uint64_t{0}) {
    ChunkedRunSettings settings;
    settings.run = options;
    settings.threads = threads;
    settings.hashes = true;
    settings.trace = true;
    settings.raw = raw;
    if (png) {
        // As the capture makes them: three chunks a thread.
        settings.chunks = 3 * threads;
        settings.png_first = png_first;
        settings.png_last = png_last;
        settings.write_png = [png](std::uint64_t frame, const std::uint8_t* bytes, std::size_t size, std::string&) {
            return png->take(frame, bytes, size);
        };
    }
    // The third chunk (the second when there are two) is spoiled.
    settings.at_seam = [spoil, threads](std::size_t chunk, Session& session) {
        if (chunk == std::min<std::size_t>(2, static_cast<std::size_t>(threads) - 1)) spoil_seam(session, spoil);
    };
    RunText text;
    std::uint64_t next_frame = 0;
    const bool ran = run_in_chunks(
        settings,
        [&](ChunkOutput& chunk) {
            EXPECT_EQ(chunk.first_frame, next_frame) << "chunks follow each other";
            next_frame = chunk.end_frame;
            text.hashes += chunk.hash_lines;
            text.trace += chunk.trace_lines;
            return true;
        },
        result);
    EXPECT_TRUE(ran);
    return text;
}

enum class Frames { none, raw, png };  // the frames made too: raw into a file, or PNG

struct SplitCase {
    const char* name;
    MachineSpeed speed;
    std::optional<std::uint32_t> esc_at;
    int threads;
    Frames frames = Frames::none;
    Spoil spoil = Spoil::none;
    std::uint64_t png_first = 0, png_last = ~std::uint64_t{0};
};

class ChunkedRun : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ChunkedRun, GivesTheStraightRunsHashesAndTrace) {
    const SplitCase& c = GetParam();
    SessionOptions options;
    options.speed = c.speed;
    options.esc_at = c.esc_at;
    const RunText& straight = straight_run(options);
    ChunkedRunResult result;
    const std::string raw_path = ::testing::TempDir() + "/chunked_run_test_" + c.name + ".raw";
    OutputFile raw;
    const bool with_raw = c.frames == Frames::raw, with_png = c.frames == Frames::png;
    if (with_raw) {
        ASSERT_TRUE(raw.open(raw_path)) << raw.error();
    }
    PngFrames png;
    const RunText split = chunked_run(options, c.threads, result, c.spoil, with_raw ? &raw : nullptr,
                                      with_png ? &png : nullptr, c.png_first, c.png_last);
    EXPECT_TRUE(result.script_ended);
    EXPECT_GT(result.chunks, 1u);
    EXPECT_EQ(result.chunks_run_again, c.spoil == Spoil::for_good ? 1u : 0u) << "the spoiled chunk runs again";
    if (c.spoil == Spoil::until_met_later) {
        EXPECT_GE(result.chunks_met_late, 1u) << "the spoiled chunk is met later";
    }
    if (with_raw) {
        ASSERT_TRUE(raw.commit()) << raw.error();
        EXPECT_TRUE(raw_file_hashes(raw_path) == without_ticks(straight.hashes)) << "the raw frames differ";
        std::remove(raw_path.c_str());
    }
    if (with_png) {
        EXPECT_GT(result.chunks, static_cast<std::uint64_t>(c.threads)) << "more chunks than threads";
        EXPECT_EQ(png.problems, "") << png.problem_count << " problems in all";
        const std::string expected = frame_lines(without_ticks(straight.hashes), c.png_first, c.png_last);
        EXPECT_EQ(png.hashes.size(), static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n')));
        EXPECT_TRUE(png.lines() == expected) << "the PNG frames differ";
    }
    RecordProperty("chunks", static_cast<int>(result.chunks));
    RecordProperty("chunks_run_again", static_cast<int>(result.chunks_run_again));
    RecordProperty("chunks_met_late", static_cast<int>(result.chunks_met_late));
    EXPECT_EQ(split.hashes.size(), straight.hashes.size());
    EXPECT_TRUE(split.hashes == straight.hashes) << "the frame hashes differ";
    EXPECT_EQ(split.trace.size(), straight.trace.size());
    EXPECT_TRUE(split.trace == straight.trace) << "the port traces differ";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ChunkedRun,
    ::testing::Values(
        // The whole run at tick speed, cut for the cores of a busy machine, and for many.
        SplitCase{"tick", MachineSpeed{}, std::nullopt, 6, Frames::raw},
        SplitCase{"tick_16_cores", MachineSpeed{}, std::nullopt, 16},
        // Above 50 frames a second frames fall between ticks.
        SplitCase{"fps70", MachineSpeed{MachineSpeed::Kind::frames_per_second, 70}, std::nullopt, 5, Frames::raw},
        // ESC ends the run at frame 4,999, within a scene.
        SplitCase{"esc5000", MachineSpeed{}, 5000, 8, Frames::raw},
        // Two cores, as CI has.
        SplitCase{"two_cores", MachineSpeed{}, 2400, 2, Frames::raw},
        // A chunk whose seam does not hold: met a checkpoint later, or run again.
        SplitCase{"met_later", MachineSpeed{}, 5000, 4, Frames::raw, Spoil::until_met_later},
        SplitCase{"run_again", MachineSpeed{}, 5000, 4, Frames::raw, Spoil::for_good},
        SplitCase{"run_again_two_cores", MachineSpeed{}, 2400, 2, Frames::raw, Spoil::for_good},
        // PNG frames, in three chunks a thread taken in turn: the whole run (the finale's chunk
        // among the first taken), a range of frames from within one chunk to within another,
        // two threads, and the spoiled seams up to ESC. (At 70 frames a second and against
        // the straight run's files byte for byte: capture_outputs_test.cpp.)
        SplitCase{"png_tick", MachineSpeed{}, std::nullopt, 6, Frames::png},
        SplitCase{"png_range", MachineSpeed{}, 5000, 3, Frames::png, Spoil::none, 1000, 3999},
        SplitCase{"png_two_cores", MachineSpeed{}, 2400, 2, Frames::png},
        SplitCase{"png_met_later", MachineSpeed{}, 5000, 3, Frames::png, Spoil::until_met_later},
        SplitCase{"png_run_again", MachineSpeed{}, 5000, 3, Frames::png, Spoil::for_good},
        SplitCase{"png_run_again_two_cores", MachineSpeed{}, 2400, 2, Frames::png, Spoil::for_good}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// The seam check leaves out the renderer's arrays for one object (screen vertices, depths,
// shades, the edge list), which each object sets before it reads them, and the rows of the
// colour and depth buffers that are never shown (0-9, 190-199 and the spare bytes after).
// Scrambled at every frame boundary of the whole run, they change no frame.
TEST(ChunkedRunSeam, WhatTheSeamCheckLeavesOutCarriesNothingFromFrameToFrame) {
    SessionOptions options;
    const RunText& straight = straight_run(options);
    Session session(options);
    session.start_up();
    FrameHasher hasher;
    std::mt19937 noise(26);
    std::string hashes;
    auto scramble = [&noise](auto& array) {
        for (auto& entry : array) {
            auto* bytes = reinterpret_cast<unsigned char*>(&entry);
            for (std::size_t i = 0; i < sizeof entry; ++i) bytes[i] = static_cast<unsigned char>(noise());
        }
    };
    while (const auto frame = session.next_frame()) {
        const Screen screen = session.screen();
        add_hash_line(hashes, *frame, hasher.hash(screen.video_memory, screen.dac));
        Renderer& renderer = session.demo().renderer;
        scramble(renderer.screen_vertices);
        scramble(renderer.vertex_depths);
        scramble(renderer.vertex_shades);
        scramble(renderer.edge_list);
        FrameBuffers& buffers = session.demo().buffers;
        for (auto* buffer : {&buffers.colour_buffer, &buffers.depth_buffer}) {
            for (std::size_t i = 0; i < active_first; ++i) (*buffer)[i] = static_cast<std::uint8_t>(noise());
            for (std::size_t i = active_end; i < buffer->size(); ++i) (*buffer)[i] = static_cast<std::uint8_t>(noise());
        }
    }
    EXPECT_TRUE(hashes == straight.hashes) << "a frame read what the frame before left in the renderer's arrays";
}

// A chunk's warm-up before each scene start, at tick speed and at 70 frames a second: run
// without the picture from the map's snapshot and then with it from the map's warm_up_from,
// it stands at the seam in the straight run's state, so that the chunk before meets it there.
// (Where it does not, the run is still right but slower: this keeps the warm-ups honest.)
TEST(ChunkedRunSeam, EachSceneStartsWarmUpReachesTheStraightRunsState) {
    for (const MachineSpeed speed : {MachineSpeed{}, MachineSpeed{MachineSpeed::Kind::frames_per_second, 70}}) {
        SessionOptions options;
        options.speed = speed;
        const RunText& straight = straight_run(options);
        const RunMap& map = straight.map;
        ASSERT_EQ(straight.at_scene_starts.size(), map.scene_starts.size());
        ASSERT_EQ(map.scenes.size(), map.scene_starts.size());
        ASSERT_EQ(map.warm_up_from.size(), map.scene_starts.size());
        SessionOptions quiet = options;
        quiet.sound_rate = 0;
        for (std::size_t i = 0; i < map.scene_starts.size(); ++i) {
            const std::uint64_t seam = map.scene_starts[i], from = map.warm_up_from[i];
            ASSERT_LT(from, seam);
            Session chunk(quiet);
            chunk.start_up();
            chunk.restore(*map.timeline->snapshot_before(from));
            chunk.set_picture(false);
            while (chunk.frames() < from) ASSERT_TRUE(chunk.next_frame());
            chunk.set_picture(true);
            while (chunk.frames() < seam) ASSERT_TRUE(chunk.next_frame());
            EXPECT_TRUE(chunk.snapshot().same_run_as(straight.at_scene_starts[i]))
                << speed.describe() << ": scene " << map.scenes[i] << " at frame " << seam << ", warmed up from frame "
                << from;
        }
    }
}

// Seams fall on scene starts about a thread's share of the run apart, no chunk shorter than
// 800 frames, none where the warm-up would be long.
TEST(ChunkedRunSeams, FallOnSceneStartsNearAThreadsShare) {
    struct Case {
        const char* reason;
        std::uint64_t frames;
        std::vector<std::uint64_t> scene_starts;
        int threads;
        std::vector<std::uint64_t> seams;
    };
    const Case cases[] = {
        {"one thread: one chunk", 10000, {1000, 5000}, 1, {0}},
        {"the start nearest each share", 10000, {1000, 2400, 4800, 5300, 7600}, 4, {0, 2400, 4800, 7600}},
        {"a later start when the earlier would leave less than half a share", 10000, {1000, 3000, 7000}, 2, {0, 7000}},
        {"no more chunks than threads", 10000, {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, 3,
         {0, 3000, 6000}},
        {"no chunk shorter than 800 frames: 2,400 frames take three", 2400, {400, 800, 1200, 1600, 2000}, 8,
         {0, 800, 1600}},
        {"no scene starts: one chunk", 10000, {}, 8, {0}},
    };
    for (const Case& c : cases) {
        RunMap map;
        map.frames = c.frames;
        map.scene_starts = c.scene_starts;
        for (const std::uint64_t start : c.scene_starts) map.warm_up_from.push_back(start - 2);
        EXPECT_EQ(seams_at_scene_starts(map, c.threads), c.seams) << c.reason;
    }
    // The finale: scenes 42 and 43 show what scene 39 drew last, before scene 40's start, too
    // far back for a seam; scene 41 is near enough.
    RunMap map;
    map.frames = 13729;
    map.scene_starts = {4000, 11201, 11329, 13441, 13537};
    map.warm_up_from = {3998, 11199, 11199, 11199, 11199};
    EXPECT_EQ(seams_at_scene_starts(map, 3), (std::vector<std::uint64_t>{0, 4000, 11201}))
        << "the start before the one taken is taken in turn";
    map.scene_starts = {4600, 11329, 13441};
    map.warm_up_from = {4598, 11199, 11199};
    EXPECT_EQ(seams_at_scene_starts(map, 3), (std::vector<std::uint64_t>{0, 4600, 11329}))
        << "scene 41's warm-up of 130 frames is a small part of a share";
    map.frames = 20000;
    map.scene_starts = {5000, 8000, 9900, 10100};
    map.warm_up_from = {4998, 7998, 9898, 6100};
    EXPECT_EQ(seams_at_scene_starts(map, 2), (std::vector<std::uint64_t>{0, 9900}))
        << "not 10,100, nearer, but with a warm-up of 4,000 frames, over a third of a share";
}

}  // namespace
}  // namespace gloamwick::host
