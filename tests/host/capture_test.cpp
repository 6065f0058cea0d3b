// gloamwick-capture end to end: the program is run as a user runs it, and what it writes is
// read back (ffprobe for the video, libpng for the frames) and held against the frames
// of an in-process deterministic run.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "child_process.h"
#include "hardware/hardware.h"
#include "host/core/frame_hash.h"
#include "host/core/frame_image.h"
#include "host/core/session.h"
#include "host/capture/trace_writer.h"
#include "test_files.h"

namespace gloamwick {
namespace {

using test::ChildResult;
using test::TemporaryDirectory;

// The path comes from the build as a macro, so the tests run the program just built and not one
// found on PATH.
const std::string capture = GLOAMWICK_CAPTURE_PROGRAM;
// Size of one record of a --raw file: the screen's bytes, then the DAC's, 64,000 + 768 = 64,768.
// Frame n starts at n * frame_bytes, and the tests below index the file on that rule.
constexpr std::size_t frame_bytes = mode13h::screen_bytes + vga::dac_bytes;

// Puts the program's path in front as the child's first argument and hands back its exit status
// and output. Environment entries have the form "NAME=value".
ChildResult run_capture(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    arguments.insert(arguments.begin(), capture);
    return test::run_child(std::move(arguments), std::move(environment));
}

// Picks the directory entries whose name contains ".partial". The tests expect an empty list both
// after a run that succeeded and after one that failed.
std::vector<std::string> leftovers(const std::string& directory) {
    std::vector<std::string> found;
    for (const std::string& name : test::directory_entries(directory))
        if (name.find(".partial") != std::string::npos) found.push_back(name);
    return found;
}

// ffprobe's answer for one stream as "key=value" lines.
std::string probe(const std::string& file, const std::string& stream, const std::string& entries) {
    // -count_frames makes ffprobe decode the stream and count, which is what fills nb_read_frames.
    // nw=1 leaves out the section wrappers, so only the "key=value" lines remain for probe_value.
    const ChildResult result = test::run_child({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
                                                "-show_entries", "stream=" + entries, "-of", "default=nw=1", file});
    return result.out;
}

// The value of the first line that starts with the key and "=". The "=" belongs to the match so
// that a key cannot match a longer one it begins. An absent key gives "(none)", which shows up
// plainly in a failed comparison.
std::string probe_value(const std::string& answer, const std::string& key) {
    std::istringstream lines(answer);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "(none)";
}

// ok is set only once the pixels have been read, so a caller checks it before indexing them. The
// rows are packed without padding: one palette index per pixel in an indexed image, three bytes
// per pixel in an RGB one.
struct DecodedPng {
    bool ok = false;
    std::uint32_t width = 0, height = 0;
    int colour_type = -1, bit_depth = 0;
    std::vector<std::uint8_t> palette;  // r, g, b per entry
    std::vector<std::uint8_t> pixels;
};

DecodedPng read_png(const std::string& path) {
    DecodedPng image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, from any of the calls below. The
    // branch then releases the reader and the file and returns an image with ok false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        image.ok = false;
        return image;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.colour_type = png_get_color_type(png, info);
    image.bit_depth = png_get_bit_depth(png, info);
    png_colorp entries = nullptr;
    int count = 0;
    // An image without a palette chunk leaves the palette empty; otherwise it grows by three bytes
    // per entry, 768 for a full 256 colours.
    if (png_get_PLTE(png, info, &entries, &count))
        for (int i = 0; i < count; ++i) image.palette.insert(image.palette.end(), {entries[i].red, entries[i].green, entries[i].blue});
    // Indexed (a plain frame) or RGB (a study frame), 8 bits.
    const std::size_t channels = image.colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // Another colour type or bit depth leaves ok false and the pixels empty, though the size and
    // type fields are already filled in.
    if ((image.colour_type == PNG_COLOR_TYPE_PALETTE || image.colour_type == PNG_COLOR_TYPE_RGB) && image.bit_depth == 8) {
        image.pixels.resize(std::size_t{image.width} * image.height * channels);
        std::vector<png_bytep> rows(image.height);
        // The row pointers point into the pixels vector, so it must have its final size before
        // they are taken: a later resize could move the storage.
        for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + y * image.width * channels;
        png_read_image(png, rows.data());
        image.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return image;
}

// ---- Several outputs of one run agree with each other and with a run in the process.

TEST(Capture, PngFramesAreTheRawFrames) {
    TemporaryDirectory dir;
    // ESC at tick 8 ends the run after frames 0 to 7. The range limits the PNG files alone and
    // includes both its ends, so 2:4 gives three files while the raw file still holds 8 records.
    const ChildResult result = run_capture(
        {"--no-card", "--esc-at", "8", "--raw", dir / "frames.raw", "--png", dir / "png", "--range", "2:4"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string raw = test::read_file(dir / "frames.raw");
    ASSERT_EQ(raw.size(), 8 * frame_bytes);
    EXPECT_EQ(test::directory_entries(dir / "png"),
              (std::vector<std::string>{"frame_00002.png", "frame_00003.png", "frame_00004.png"}));
    for (int frame = 2; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        char name[32];
        std::snprintf(name, sizeof name, "png/frame_%05d.png", frame);
        const DecodedPng png = read_png(dir / name);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, mode13h::width);
        EXPECT_EQ(png.height, mode13h::height);
        ASSERT_EQ(png.palette.size(), vga::dac_bytes);
        // Frame 2's screen starts at 2 * 64,768 = 129,536 and its DAC values 64,000 bytes later.
        // The views point into raw, which must outlive them.
        const std::string_view video(raw.data() + frame * frame_bytes, mode13h::screen_bytes);
        const std::string_view dac(raw.data() + frame * frame_bytes + mode13h::screen_bytes, vga::dac_bytes);
        // The screen holds something: the missing-card message stays in video memory.
        EXPECT_NE(video.find_first_not_of('\0'), std::string_view::npos);
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(png.pixels.data()), png.pixels.size()), video);
        for (std::size_t i = 0; i < vga::dac_bytes; ++i) {
            // The raw file keeps the DAC's 6-bit values and the PNG palette 8-bit ones, widened as
            // v << 2 | v >> 4. For 42 that is 168 | 2 = 170: shifting right by 2 gives 42 again,
            // and both the low two bits and the top two bits are 2.
            ASSERT_EQ(png.palette[i] >> 2, static_cast<std::uint8_t>(dac[i])) << "DAC byte " << i;
            ASSERT_EQ(png.palette[i] & 3, png.palette[i] >> 6) << "6-bit value widened with its top bits";
        }
    }
}

// One run of the program writes all the outputs together. The same session is then stepped in this
// process, and the hash lines, raw records and trace it yields must equal the files byte for byte.
// The video is asked for when ffmpeg is there, but its content is left to the tests further down.
TEST(Capture, OneRunWritesEveryOutputAndEachMatchesTheDeterministicRun) {
    TemporaryDirectory dir;
    std::vector<std::string> arguments = {"--no-card", "--esc-at", "6", "--hashes", dir / "hashes.txt",
                                          "--raw", dir / "frames.raw", "--trace", dir / "trace.txt",
                                          "--png", dir / "png"};
    if (test::program_available("ffmpeg")) arguments.insert(arguments.end(), {"--mp4", dir / "video.mp4"});
    const ChildResult result = run_capture(arguments);
    ASSERT_EQ(result.exit_status, 0) << result.err;

    host::SessionOptions options;
    // The counterpart of --no-card. This and esc_at have to match the command line above, or the
    // two runs part ways and the comparisons mean nothing.
    options.machine.card_base.reset();
    options.esc_at = 6;
    std::string trace;
    // Set before the session is built, so that port accesses made during start_up can reach the
    // trace as well. format returns the length it wrote, and append takes just that many
    // characters.
    options.trace = [&trace](const pc::PortAccess& access) {
        char line[64];
        trace.append(line, host::TraceWriter::format(access, line));
    };
    host::Session run(options);
    run.start_up();
    std::string hashes, raw;
    // The screen is read straight after each frame and before the next is asked for; a false
    // result from next_frame ends the loop.
    while (const auto frame = run.next_frame()) {
        const host::Screen screen = run.screen();
        char line[64];
        // One line per frame: the frame number, its tick, and the hash as 16 hex digits with
        // leading zeros, all separated by single spaces. The program's --hashes file has to have
        // this exact layout.
        std::snprintf(line, sizeof line, "%llu %u %016llx\n", static_cast<unsigned long long>(frame->frame),
                      frame->ticks, static_cast<unsigned long long>(host::frame_hash(screen.video_memory, screen.dac)));
        hashes += line;
        raw.append(reinterpret_cast<const char*>(screen.video_memory), mode13h::screen_bytes);
        raw.append(reinterpret_cast<const char*>(screen.dac), vga::dac_bytes);
    }
    EXPECT_EQ(run.frames(), 6u);
    EXPECT_EQ(test::read_file(dir / "hashes.txt"), hashes);
    EXPECT_EQ(test::read_file(dir / "frames.raw"), raw);
    EXPECT_EQ(test::read_file(dir / "trace.txt"), trace);
    EXPECT_EQ(test::directory_entries(dir / "png").size(), 6u);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST(Capture, TraceLinesHaveTheDocumentedForm) {
    struct Case {
        pc::PortAccess access;
        const char* line;
    };
    // The clock is decimal and the rest hexadecimal without a prefix: four digits for the port,
    // two for an 8-bit value, four for a 16-bit one. The third case has the largest 64-bit clock,
    // 20 digits; its line is 37 characters long and fits the 64-byte buffer.
    const Case cases[] = {
        {{0, pc::PortDirection::out8, 0x43, 0x36}, "0 out8 0043 36\n"},
        {{23863, pc::PortDirection::in8, 0x60, 0x01}, "23863 in8 0060 01\n"},
        {{18446744073709551615ull, pc::PortDirection::out16, 0x0343, 0x1f00}, "18446744073709551615 out16 0343 1f00\n"},
        {{7, pc::PortDirection::out8, 0xffff, 0xff}, "7 out8 ffff ff\n"},
    };
    for (const Case& c : cases) {
        char line[64];
        // The string is built from the returned length, so a wrong length fails the comparison
        // even when the characters are right.
        const std::size_t length = host::TraceWriter::format(c.access, line);
        EXPECT_EQ(std::string(line, length), c.line);
    }
}

// ---- The video.

TEST(Capture, Mp4HoldsEveryFrameOfATickRunAt50FpsWithSound) {
    if (!test::program_available("ffmpeg") || !test::program_available("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed (Debian package ffmpeg)";
    struct Case {
        std::vector<std::string> options;
        const char* width;
        const char* height;
    };
    const Case cases[] = {
        {{}, "1280", "960"},                           // the default size
        {{"--scale", "640x360"}, "640", "360"},        // 16:9 output, the picture letterboxed at 4:3
    };
    // For 640x360 the 4:3 picture can be at most 480x360, which leaves 160 columns beside it. The
    // checks below cover the size of the output, not what those columns hold.
    for (const Case& c : cases) {
        TemporaryDirectory dir;
        std::vector<std::string> arguments = {"--no-card", "--esc-at", "30", "--mp4", dir / "demo.mp4"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ChildResult result = run_capture(arguments);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        const std::string video = probe(dir / "demo.mp4", "v:0", "codec_name,width,height,r_frame_rate,nb_read_frames");
        // ffprobe's answers are compared as text, which is why the frame rate is the fraction
        // "50/1" and the expected sizes are strings.
        EXPECT_EQ(probe_value(video, "codec_name"), "h264");
        EXPECT_EQ(probe_value(video, "r_frame_rate"), "50/1");
        EXPECT_EQ(probe_value(video, "nb_read_frames"), "30");  // frames 0 to 29, ESC at tick 30
        EXPECT_EQ(probe_value(video, "width"), c.width);
        EXPECT_EQ(probe_value(video, "height"), c.height);
        const std::string audio = probe(dir / "demo.mp4", "a:0", "codec_name,sample_rate,channels,duration");
        EXPECT_EQ(probe_value(audio, "codec_name"), "aac");
        EXPECT_EQ(probe_value(audio, "sample_rate"), "48000");
        EXPECT_EQ(probe_value(audio, "channels"), "2");
        // The sound lasts as long as the picture, to within one frame.
        EXPECT_NEAR(std::stod(probe_value(audio, "duration")), 0.6, 0.02);
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
    }
}

// A study frame holds the plain frame's picture, each screen pixel a 5 x 6 block of its
// DAC colour, with the views beside it; the video takes the same frames.
TEST(Capture, StudyFramesHoldThePlainPictureBesideTheViews) {
    TemporaryDirectory dir;
    // --to names the first frame left out, so this clip is frames 3000 and 3001. The PNG names
    // keep the run's own frame numbers and do not restart at 0.
    const std::vector<std::string> clip = {"--from", "3000f", "--to", "3002f"};
    auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), clip.begin(), clip.end());
        return run_capture(arguments);
    };
    // The plain and study frames come from two separate runs. Comparing them pixel by pixel relies
    // on a run giving the same frames each time.
    ChildResult result = with({"--png", dir / "plain"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    result = with({"--png", dir / "study", "--study", "tracker,anatomy,voices"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(test::directory_entries(dir / "study"), (std::vector<std::string>{"frame_03000.png", "frame_03001.png"}));
    for (const char* name : {"frame_03000.png", "frame_03001.png"}) {
        SCOPED_TRACE(name);
        const DecodedPng plain = read_png(dir / ("plain/" + std::string(name))),
                         study = read_png(dir / ("study/" + std::string(name)));
        ASSERT_TRUE(plain.ok && study.ok);
        ASSERT_EQ(study.colour_type, PNG_COLOR_TYPE_RGB);
        // 320 screen pixels of 5 make 1600 and 200 of 6 make 1200, so the picture is 4:3 with no
        // blending between pixels. The panel adds 816 columns on the right.
        ASSERT_EQ(study.width, 1600u + 816u);
        ASSERT_EQ(study.height, 1200u);
        for (std::uint32_t y = 0; y < 1200; ++y)
            for (std::uint32_t x = 0; x < 1600; ++x) {
                // Integer division maps a study pixel back to its screen pixel: x = 7, y = 13
                // falls in column 1, row 2, which is pixel 2 * 320 + 1 = 641. That pixel's index
                // times 3 finds its colour in the palette.
                const std::uint8_t* colour = &plain.palette[3 * plain.pixels[(y / 6) * mode13h::width + x / 5]];
                const std::uint8_t* got = &study.pixels[3 * (std::size_t{y} * study.width + x)];
                ASSERT_TRUE(std::equal(colour, colour + 3, got)) << "picture pixel " << x << "," << y;
            }
        // Each colour is packed into 24 bits and the set counts the distinct ones. A blank or
        // two-coloured panel fails, while the layout and wording of the views can change freely.
        std::set<std::uint32_t> colours;
        for (std::uint32_t y = 0; y < 1200; ++y)
            for (std::uint32_t x = 1600; x < study.width; ++x) {
                const std::uint8_t* p = &study.pixels[3 * (std::size_t{y} * study.width + x)];
                colours.insert(std::uint32_t{p[0]} << 16 | p[1] << 8 | p[2]);
            }
        EXPECT_GT(colours.size(), 50u) << "the views beside the picture hold text, panes and swatches";
    }
    // A subset makes a shorter panel, never a picture of another size.
    result = with({"--png", dir / "voices", "--study", "voices"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const DecodedPng voices = read_png(dir / "voices/frame_03000.png");
    EXPECT_EQ(voices.width, 1600u + 816u);
    EXPECT_EQ(voices.height, 1200u);

    // The skip comes this late so that the PNG checks above still run on a machine without ffmpeg.
    if (!test::program_available("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed for the video (Debian package ffmpeg)";
    result = with({"--mp4", dir / "study.mp4", "--study", "tracker,voices"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string video = probe(dir / "study.mp4", "v:0", "width,height,nb_read_frames");
    EXPECT_EQ(probe_value(video, "width"), "2416") << video;
    EXPECT_EQ(probe_value(video, "height"), "1200") << video;
    EXPECT_EQ(probe_value(video, "nb_read_frames"), "2") << video;
}

// The raw file of the same run is the reference: chosen video frames are decoded to RGB and
// compared with the screen and DAC values recorded for the frame of the same number. That
// numbering holds because each tick gives one frame and the video runs at 50 a second.
TEST(Capture, Mp4FramesShowTheScreenAt4To3) {
    if (!test::program_available("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed (Debian package ffmpeg)";
    TemporaryDirectory dir;
    const ChildResult result = run_capture({"--esc-at", "260", "--mp4", dir / "demo.mp4", "--raw", dir / "frames.raw"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string raw = test::read_file(dir / "frames.raw");
    ASSERT_EQ(raw.size(), 260 * frame_bytes);
    // Extracts a single video frame by number as packed RGB on standard output. The comma inside
    // eq() is escaped because a bare comma separates filters in ffmpeg's syntax.
    auto decode = [&](int frame) {
        return test::run_child({"ffmpeg", "-v", "error", "-i", dir / "demo.mp4", "-vf",
                                "select=eq(n\\," + std::to_string(frame) + ")", "-frames:v", "1", "-f", "rawvideo",
                                "-pix_fmt", "rgb24", "-"})
            .out;
    };
    // The mean difference of each screen pixel of frame `shown` from the middle of its
    // 4 x 4.8 block in a decoded 1280 x 960 video frame.
    auto difference = [&](const std::string& decoded, int shown) {
        const char* video = raw.data() + std::size_t(shown) * frame_bytes;
        const auto* dac = reinterpret_cast<const std::uint8_t*>(video + mode13h::screen_bytes);
        double total = 0;
        for (int y = 0; y < host::screen_height; ++y)
            for (int x = 0; x < host::screen_width; ++x) {
                // The rows are 960 / 200 = 4.8 video lines high, so the middle, 4.8y + 2.4, is
                // worked out in tenths to stay in integers. Row 1 gives 72 / 10 = 7, within 4.8 to
                // 9.6, and the last row, 199, gives 957, still inside the picture. Sampling the
                // middle keeps away from edges that scaling blends.
                const int vx = x * 4 + 2, vy = (y * 48 + 24) / 10;
                const auto* got = reinterpret_cast<const std::uint8_t*>(decoded.data()) + 3 * (std::size_t(vy) * 1280 + vx);
                const std::uint8_t* colour = dac + 3 * static_cast<std::uint8_t>(video[y * host::screen_width + x]);
                // The DAC value is widened to 8 bits the way the PNG palette is, 63 becoming 252 |
                // 3 = 255, so that both sides have the same scale. The result is a mean in steps
                // of 0 to 255.
                for (int c = 0; c < 3; ++c) total += std::abs(int(got[c]) - int(colour[c] << 2 | colour[c] >> 4));
            }
        return total / (mode13h::screen_bytes * 3);
    };

    // Five seconds in the title and the first credit screen are up.
    const std::string title = decode(250);
    ASSERT_EQ(title.size(), std::size_t{1280} * 960 * 3);
    long lit = 0;
    // The cast matters where char is signed: bytes above 127 would otherwise be negative and not
    // counted. This counts colour bytes, not pixels, and 10,000 is under 0.3 % of the frame's
    // 3,686,400. It keeps two black pictures from passing as a match.
    for (char byte : title) lit += static_cast<std::uint8_t>(byte) > 64;
    EXPECT_GT(lit, 10000) << "the video frame is (nearly) black";
    // H.264 and its colour conversion lose a little, so the pictures are compared within a small
    // mean difference and not for equality.
    EXPECT_LT(difference(title, 250), 2.0) << "the video frame is not the screen, or not at 4:3";

    // During the logo's fade-in every frame differs: video frame 40 is frame 40, not one
    // ten frames before or after.
    const std::string fading = decode(40);
    ASSERT_EQ(fading.size(), std::size_t{1280} * 960 * 3);
    // Comparing the distances with each other, and not with a fixed limit, catches a video that
    // runs early or late even when the neighbouring frames look much alike.
    const double own = difference(fading, 40);
    EXPECT_LT(own, difference(fading, 30));
    EXPECT_LT(own, difference(fading, 50));
}

TEST(Capture, Mp4AtAFixedFrameRateRepeatsFramesTo50Fps) {
    if (!test::program_available("ffmpeg") || !test::program_available("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed (Debian package ffmpeg)";
    TemporaryDirectory dir;
    // 25 frames a second for 30 ticks (0.6 s): 15 frames, each shown twice.
    const ChildResult result =
        run_capture({"--no-card", "--speed", "25", "--esc-at", "30", "--mp4", dir / "demo.mp4", "--hashes", dir / "h.txt"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string hashes = test::read_file(dir / "h.txt");
    // The hash file has one line per frame, which gives the number of frames the run really made,
    // to be set against the number in the video.
    const auto frames = std::count(hashes.begin(), hashes.end(), '\n');
    const std::string video = probe(dir / "demo.mp4", "v:0", "r_frame_rate,nb_read_frames");
    EXPECT_EQ(probe_value(video, "r_frame_rate"), "50/1");
    EXPECT_NEAR(std::stoi(probe_value(video, "nb_read_frames")), 2 * frames, 1);
}

// ---- A clip of the run (--from, --to).

// The whole run's WAV samples (4 bytes a frame) after the 44-byte header.
std::string wav_data(const std::string& path) {
    // The header is dropped because it holds the data's length, which differs between a clip and
    // the whole run; the samples alone can be compared. A file too short to hold a header gives an
    // empty string.
    const std::string bytes = test::read_file(path);
    return bytes.size() < 44 ? std::string() : bytes.substr(44);
}

// Every output of a clip is the straight run's over the clip's span: the frames from the
// one shown at --from to the one before the frame shown at --to, the port accesses from
// the first's time to that frame's, and the sound between the two times.
TEST(Capture, AClipIsTheStraightRunsOutputsOverItsSpan) {
    TemporaryDirectory dir;
    // Pairs of an option and its file name, which capture_into walks two at a time to put each
    // file in the run's own folder.
    const std::vector<std::string> outputs = {"--hashes", "h.txt", "--raw", "f.raw", "--trace", "t.txt",
                                              "--wav", "s.wav", "--card-wav", "c.wav"};
    // The folder is made first because the program does not create a missing directory for its
    // outputs: the failure test below expects an error for one.
    auto capture_into = [&](const std::string& folder, std::vector<std::string> arguments) {
        ::mkdir((dir / folder).c_str(), 0755);
        for (std::size_t i = 0; i < outputs.size(); i += 2) arguments.insert(arguments.end(), {outputs[i], dir / (folder + "/" + outputs[i + 1])});
        const ChildResult result = run_capture(arguments);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    };
    // The whole run goes on to tick 500, past both clips, so neither is cut short by the end. The
    // clips name one span in two ways: at 50 ticks a second, 0:06 is frame 300 and 8 seconds is
    // frame 400, and both are held to the same expected bytes.
    capture_into("whole", {"--esc-at", "500"});
    capture_into("frames", {"--esc-at", "500", "--from", "300f", "--to", "400f"});
    capture_into("times", {"--esc-at", "500", "--from", "0:06", "--to", "8"});

    // The times the clip starts and ends, and the port accesses between, from a run in
    // the process.
    host::SessionOptions options;
    options.esc_at = 500;
    std::vector<pc::PortAccess> accesses;
    options.trace = [&accesses](const pc::PortAccess& access) { accesses.push_back(access); };
    host::Session run(options);
    run.start_up();
    pc::PitClock start = 0, end = 0;
    // With 300 frames done the next one is frame 300, so its time is read before next_frame makes
    // it. After the loop 400 frames are done, and the next frame's time is the clip's end.
    while (run.frames() < 400) {
        if (run.frames() == 300) start = run.next_frame_time();
        ASSERT_TRUE(run.next_frame());
    }
    end = run.next_frame_time();
    std::string trace;
    for (const pc::PortAccess& access : accesses) {
        char line[64];
        // The span includes its start and excludes its end, so an access at the very moment frame
        // 400 begins belongs to what follows the clip.
        if (access.clock >= start && access.clock < end) trace.append(line, host::TraceWriter::format(access, line));
    }
    ASSERT_GT(end, start);

    const std::string whole_hashes = test::read_file(dir / "whole/h.txt");
    std::size_t from = 0;
    // Steps past 300 newlines, which leaves from at the first character of frame 300's line. The
    // second loop passes 100 more, so to lies just after frame 399's line.
    for (int line = 0; line < 300; ++line) from = whole_hashes.find('\n', from) + 1;
    std::size_t to = from;
    for (int line = 300; line < 400; ++line) to = whole_hashes.find('\n', to) + 1;
    const std::string whole_raw = test::read_file(dir / "whole/f.raw");
    ASSERT_EQ(whole_raw.size(), 500 * frame_bytes);
    for (const char* clip : {"frames", "times"}) {
        SCOPED_TRACE(clip);
        const std::string folder = dir / clip;
        EXPECT_EQ(test::read_file(folder + "/h.txt"), whole_hashes.substr(from, to - from));
        EXPECT_EQ(test::read_file(folder + "/f.raw"), whole_raw.substr(300 * frame_bytes, 100 * frame_bytes));
        EXPECT_EQ(test::read_file(folder + "/t.txt"), trace);
        // The sound is the whole run's, cut where the clip's times fall in it: at the
        // player's 48 kHz (behind by the resampler's few samples) and at the card's rate.
        for (const auto& [name, rate, late] : {std::tuple{"/s.wav", 48'000.0, 16.0}, std::tuple{"/c.wav", 38'587.5, 1.0}}) {
            SCOPED_TRACE(name);
            const std::string whole = wav_data(dir / "whole" + name), part = wav_data(folder + name);
            const double seconds = double(end - start) / pit::input_hz;
            // Four bytes make one sample frame. The clip lasts about 2 s, so roughly 96,000 sample
            // frames are expected at 48 kHz.
            EXPECT_NEAR(part.size() / 4.0, seconds * rate, 1.0);
            // Finding the clip's bytes unbroken inside the whole run's shows that the samples are
            // the same ones and not merely similar. The offset must be a multiple of 4, or the
            // match would begin in the middle of a sample frame.
            const std::size_t at = whole.find(part);
            ASSERT_NE(at, std::string::npos) << "not the whole run's samples";
            EXPECT_EQ(at % 4, 0u);
            // For a start near 6 s the offset is about 288,000 sample frames at 48 kHz. The
            // tolerance is the rate's own lateness plus one for rounding.
            EXPECT_NEAR(at / 4.0, double(start) / pit::input_hz * rate, late + 1.0);
            EXPECT_GT(std::count(part.begin(), part.end(), '\0'), 0);
            // A stretch of zeros would be found in any longer silence, so the search above proves
            // something only if the clip holds real sound.
            EXPECT_LT(std::count(part.begin(), part.end(), '\0'), static_cast<long>(part.size() / 2)) << "silent";
        }
    }

    // Without a card the sound is silence of the clip's length, exactly.
    ::mkdir((dir / "silent").c_str(), 0755);
    const ChildResult silent =
        run_capture({"--no-card", "--esc-at", "500", "--from", "300f", "--to", "400f", "--wav", dir / "silent/s.wav"});
    ASSERT_EQ(silent.exit_status, 0) << silent.err;
    // Each end is turned into a sample position by itself and the two are subtracted. Rounding the
    // length as one number could differ by a sample frame: positions 10.6 and 20.4 give 20 - 10 =
    // 10, but their distance of 9.8 gives 9.
    EXPECT_EQ(wav_data(dir / "silent/s.wav"), std::string(4 * (end * 48'000 / pit::input_hz - start * 48'000 / pit::input_hz), '\0'));
}

// The clip's video holds exactly the frames that --png --range writes for the same span,
// each once at `tick` speed, and its sound lasts as long as its picture; at N frames a
// second the clip's time is the same and frames repeat to 50 a second.
TEST(Capture, AClipsMp4HoldsTheRangesFramesAndSoundAsLongAsTheVideo) {
    if (!test::program_available("ffmpeg") || !test::program_available("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed (Debian package ffmpeg)";
    TemporaryDirectory dir;
    // Frames 300 to 319: the first object turns, so every frame differs from the next.
    ChildResult result = run_capture({"--esc-at", "330", "--from", "6", "--to", "6.4", "--mp4", dir / "clip.mp4"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // --range includes its last frame while --to does not, so 300:319 here and 6 to 6.4 seconds
    // above are the same 20 frames.
    result = run_capture({"--esc-at", "330", "--png", dir / "png", "--range", "300:319"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    ASSERT_EQ(test::directory_entries(dir / "png").size(), 20u);

    const std::string video = probe(dir / "clip.mp4", "v:0", "r_frame_rate,nb_read_frames,duration");
    EXPECT_EQ(probe_value(video, "r_frame_rate"), "50/1");
    ASSERT_EQ(probe_value(video, "nb_read_frames"), "20");
    const std::string audio = probe(dir / "clip.mp4", "a:0", "duration");
    // AAC stores sound in blocks, commonly 1024 samples or 0.0213 s at 48 kHz, so its length may
    // miss the picture's by about one block.
    EXPECT_NEAR(std::stod(probe_value(audio, "duration")), std::stod(probe_value(video, "duration")), 0.022);
    EXPECT_NEAR(std::stod(probe_value(video, "duration")), 0.4, 0.001);

    const std::string decoded = test::run_child({"ffmpeg", "-v", "error", "-i", dir / "clip.mp4", "-f", "rawvideo",
                                                 "-pix_fmt", "rgb24", "-"}).out;
    constexpr std::size_t video_frame_bytes = std::size_t{1280} * 960 * 3;
    // 20 frames of 3,686,400 bytes. The check has to stop the test here, because the comparisons
    // below index into this data without looking at its size.
    ASSERT_EQ(decoded.size(), 20 * video_frame_bytes);
    std::vector<DecodedPng> pngs;
    for (int frame = 300; frame < 320; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "png/frame_%05d.png", frame);
        pngs.push_back(read_png(dir / name));
        ASSERT_TRUE(pngs.back().ok) << name;
    }
    // Points at the three palette bytes of a screen pixel. They are 8-bit already, so unlike the
    // raw DAC values they need no widening. The pointer is good only as long as the image it came
    // from.
    auto colour = [](const DecodedPng& png, int x, int y) {
        return png.palette.data() + 3 * png.pixels[std::size_t(y) * mode13h::width + x];
    };
    // The mean difference of a video frame from a PNG frame, at the middle of each screen
    // pixel's 4 x 4.8 block in the 1280 x 960 picture, over the pixels where `png` and
    // `other` differ (all of them when they are the same).
    auto difference = [&](std::size_t video_frame, const DecodedPng& png, const DecodedPng& other) {
        const auto* picture = reinterpret_cast<const std::uint8_t*>(decoded.data()) + video_frame * video_frame_bytes;
        double total = 0;
        long pixels = 0;
        for (int y = 0; y < host::screen_height; ++y)
            for (int x = 0; x < host::screen_width; ++x) {
                // Passing one object as both arguments measures the whole picture. With two
                // frames, pixels of equal colour are left out so that a still background cannot
                // drown the small part that moves.
                if (&png != &other && std::equal(colour(png, x, y), colour(png, x, y) + 3, colour(other, x, y)))
                    continue;
                const int vx = x * 4 + 2, vy = (y * 48 + 24) / 10;
                const std::uint8_t* got = picture + 3 * (std::size_t(vy) * 1280 + vx);
                for (int c = 0; c < 3; ++c) total += std::abs(int(got[c]) - int(colour(png, x, y)[c]));
                ++pixels;
            }
        // With no differing pixels the result is 0, which also avoids dividing by zero. Two
        // identical neighbours would then compare 0 with 0 and fail the strict test below, so the
        // chosen span must have movement in each frame.
        return pixels == 0 ? 0.0 : total / (3.0 * pixels);
    };
    for (std::size_t i = 0; i < 20; ++i) {
        SCOPED_TRACE("video frame " + std::to_string(i));
        EXPECT_LT(difference(i, pngs[i], pngs[i]), 2.0);
        // Where the frames before and after differ from it, it is nearer its own PNG frame.
        for (std::size_t other : {i - 1, i + 1}) {
            // For the first frame i - 1 wraps round to the largest value, so this one test drops
            // both the missing frame before 0 and the one after 19.
            if (other >= 20) continue;
            // Both distances are taken over the same pixels, those where the two PNG frames
            // differ, so they can be compared directly.
            EXPECT_LT(difference(i, pngs[i], pngs[other]), difference(i, pngs[other], pngs[i]))
                << "PNG frame " << 300 + other << " is as near";
        }
    }

    // 25 frames a second from 1 s to 2 s: frames 25 to 49, each shown twice.
    result = run_capture({"--no-card", "--speed", "25", "--esc-at", "150", "--from", "1", "--to", "2", "--scale",
                          "320x240", "--mp4", dir / "slow.mp4", "--hashes", dir / "slow.txt"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string hashes = test::read_file(dir / "slow.txt");
    EXPECT_EQ(std::count(hashes.begin(), hashes.end(), '\n'), 25);
    // The clip's first line carries the run's own frame number: 1 s at 25 frames a second is frame
    // 25.
    EXPECT_EQ(hashes.rfind("25 ", 0), 0u) << hashes.substr(0, 40);
    const std::string slow = probe(dir / "slow.mp4", "v:0", "nb_read_frames,duration");
    EXPECT_EQ(probe_value(slow, "nb_read_frames"), "50");
    EXPECT_NEAR(std::stod(probe_value(probe(dir / "slow.mp4", "a:0", "duration"), "duration")),
                std::stod(probe_value(slow, "duration")), 0.022);
}

// ---- Failures: one sentence, a non-zero status, and nothing that looks like a whole output.

TEST(Capture, FailuresSayWhatWentWrongAndLeaveNoOutput) {
    TemporaryDirectory dir;
    ::mkdir((dir / "empty-path").c_str(), 0755);
    ::mkdir((dir / "failing-ffmpeg").c_str(), 0755);
    // A replacement ffmpeg that reads up to 500,000 bytes from descriptor 3, prints a reason and
    // exits with 3. It gives up partway through the video, and its reason and status must both
    // reach the program's message.
    test::write_file(dir / "failing-ffmpeg/ffmpeg",
                     "#!/bin/sh\n"
                     "head -c 500000 <&3 >/dev/null\n"
                     "echo 'encoder gave up on purpose' >&2\n"
                     "exit 3\n",
                     true);
    test::write_file(dir / "a-file", "");
    // The cases share these two paths and one directory. That works because each case must leave
    // neither file behind.
    const std::string hashes = dir / "h.txt";
    const std::string video = dir / "v.mp4";

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        // Status 2 goes with arguments the program refuses and destinations it cannot open, status
        // 1 with the failures that come after that.
        int exit_status;
        std::vector<std::string> said;  // pieces of the one line on stderr
    };
    // Where a case breaks one output, a good --hashes file is usually asked for beside it, to show
    // that a sound output is dropped too. /dev/full is a Linux device on which writes fail for
    // lack of space. The failing ffmpeg's PATH keeps /usr/bin:/bin behind its folder so that the
    // script can still find head.
    const Case cases[] = {
        {"unknown option", {"--frobnicate"}, {}, 2, {"gloamwick-capture: unknown option '--frobnicate'"}},
        {"option without its value", {"--raw"}, {}, 2, {"--raw needs a file name"}},
        {"bad speed", {"--speed", "max", "--hashes", hashes}, {}, 2, {"--speed takes tick or a whole number"}},
        {"bad scale", {"--scale", "1281x960", "--mp4", video}, {}, 2, {"--scale takes WIDTHxHEIGHT, both even"}},
        {"nothing to write", {"--esc-at", "5"}, {}, 2, {"nothing to write"}},
        {"unwritable path", {"--hashes", dir / "no-such-dir/h.txt"}, {}, 2,
         {"cannot write " + dir / "no-such-dir/h.txt" + ": No such file or directory"}},
        {"PNG directory is a file", {"--png", dir / "a-file", "--hashes", hashes}, {}, 2,
         {"cannot write PNG frames into " + dir / "a-file" + ": Not a directory"}},
        {"full disk", {"--no-card", "--esc-at", "20", "--hashes", hashes, "--raw", "/dev/full"}, {}, 1,
         {"cannot write /dev/full: No space left on device"}},
        {"missing ffmpeg", {"--no-card", "--esc-at", "5", "--hashes", hashes, "--mp4", video},
         {"PATH=" + dir / "empty-path"}, 1,
         {"cannot start ffmpeg to write " + video + ": No such file or directory", "needs the ffmpeg program"}},
        {"a clip the run never reaches", {"--no-card", "--esc-at", "10", "--from", "20f", "--hashes", hashes}, {}, 1,
         {"the run ended after frame 9, before the clip's first frame 20 (--from)"}},
        {"ffmpeg failing midway", {"--no-card", "--esc-at", "50", "--hashes", hashes, "--mp4", video},
         {"PATH=" + dir / "failing-ffmpeg" + ":/usr/bin:/bin"}, 1,
         {"ffmpeg stopped while encoding " + video, "exit status 3", "encoder gave up on purpose"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult result = run_capture(c.arguments, c.environment);
        EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
        // Exactly one newline: the message stays on a single line even when it quotes what ffmpeg
        // printed.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        for (const std::string& piece : c.said) EXPECT_NE(result.err.find(piece), std::string::npos) << result.err;
        EXPECT_FALSE(test::file_exists(hashes));
        EXPECT_FALSE(test::file_exists(video));
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
    }
}

TEST(Capture, CtrlCStopsTheRunAndKeepsNoOutput) {
    TemporaryDirectory dir;
    // 10,000 frames a second make a run of millions of frames: it is still going when
    // the signal comes, whatever the machine.
    std::vector<std::string> arguments = {capture, "--no-card", "--speed", "10000", "--hashes", dir / "h.txt",
                                          "--raw", dir / "frames.raw"};
    if (test::program_available("ffmpeg")) arguments.insert(arguments.end(), {"--mp4", dir / "v.mp4"});
    test::ChildProcess child(arguments);
    // Wait until the run is under way: the raw frames' temporary file has grown.
    bool started = false;
    // Waits up to 2000 * 10 ms, about 20 s, and stops early if the program has already exited.
    for (int i = 0; i < 2000 && !started && child.running(); ++i) {
        // The temporary file's name need only contain the final one. More than ten records,
        // 647,680 bytes, show that frames are being written and not just that the file was opened.
        for (const std::string& name : test::directory_entries(dir.path()))
            if (name.find("frames.raw") != std::string::npos && test::file_size(dir / name) > static_cast<long long>(10 * frame_bytes))
                started = true;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(started);
    child.send_signal(SIGINT);
    const ChildResult result = child.wait(60);
    EXPECT_FALSE(result.timed_out);
    // 128 plus SIGINT's number, 2, the status shells use for a program stopped by Ctrl-C.
    EXPECT_EQ(result.exit_status, 130);
    EXPECT_NE(result.err.find("gloamwick-capture: interrupted at frame "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("no output was kept"), std::string::npos) << result.err;
    // The whole directory must be empty, which covers finished files as well as temporary ones.
    EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{});
}

TEST(Capture, ARangePastTheEndSaysHowManyFramesItGot) {
    struct Case {
        const char* range;
        int exit_status;
        const char* said;
        std::size_t files;
    };
    // ESC at tick 10 leaves frames 0 to 9. A range that is partly reached succeeds with a note,
    // here for frames 8 and 9; one that is not reached at all fails; one that is met in full
    // prints nothing.
    const Case cases[] = {
        {"8:12", 0, "gloamwick-capture: the run ended after frame 9, so --range 8:12 wrote 2 PNG frames\n", 2},
        {"10:12", 1, "gloamwick-capture: the run ended after frame 9, so --range 10:12 wrote 0 PNG frames\n", 0},
        {"0:9", 0, "", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        // A new directory for each case keeps one case's PNG files out of the next one's count.
        TemporaryDirectory dir;
        const ChildResult result = run_capture({"--no-card", "--esc-at", "10", "--png", dir / "png", "--range", c.range});
        EXPECT_EQ(result.exit_status, c.exit_status);
        EXPECT_EQ(result.err, c.said);
        EXPECT_EQ(test::directory_entries(dir / "png").size(), c.files);
    }
}

// A clip cut short by the end of the run still succeeds, unlike one whose first frame is never
// reached, which exits with 1 in the failure test above. "-" sends the hash lines to standard
// output, so they are read from result.out: five lines, for frames 5 to 9.
TEST(Capture, AClipPastTheEndSaysWhereItEnded) {
    const ChildResult result = run_capture({"--no-card", "--esc-at", "10", "--from", "5f", "--to", "20f", "--hashes", "-"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "gloamwick-capture: the run ended after frame 9, so the clip holds frames 5 to 9\n");
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 5);
    // The frame number and the tick are both 5, since at the default speed each tick gives one
    // frame.
    EXPECT_EQ(result.out.rfind("5 5 ", 0), 0u) << result.out;
}

TEST(Capture, HelpAndVersionGoToStandardOutput) {
    const ChildResult help = run_capture({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    for (const char* option : {"--mp4", "--png", "--range", "--hashes", "--raw", "--trace", "--scale", "--from",
                               "--to", "--speed", "--esc-at", "--no-card"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const ChildResult version = run_capture({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    // Only the program's name and the space after it are fixed, so the version can change without
    // touching the test.
    EXPECT_EQ(version.out.rfind("gloamwick-capture ", 0), 0u);
}

}  // namespace
}  // namespace gloamwick
