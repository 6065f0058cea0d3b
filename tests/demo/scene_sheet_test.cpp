// The scene sheet tool on a small capture made here: two frames per scene, each a single
// colour, one at the scene's first tick and one at the tick the sheet shows it at (its
// middle, except for three scenes); every cell of the sheet must show the second.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "demo/scenes.h"
#include "hardware/hardware.h"

namespace gloamwick {
namespace {

// Frame numbers map to distinct colours that fit the DAC's 6 bits: red counts 0 to 63 and green
// steps by 20 each time red wraps, so frame 63 is {63, 0, 7} and frame 64 is {0, 20, 7}. The 43
// scenes give frames 0 to 85, so green is 0 or 20.
std::array<std::uint8_t, 3> colour_of(int frame) {
    return {static_cast<std::uint8_t>(frame % 64), static_cast<std::uint8_t>(20 * (frame / 64)), 7};
}

// Widens 6 bits to 8, rounded to the nearest: 63 gives 255, and 20 gives 5131 / 63 = 81.
std::uint8_t eight_bit(std::uint8_t v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }

struct Png {
    png_uint_32 width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// Leaves rgb empty when either read step fails, which is what the caller checks.
Png read_png(const std::string& path) {
    Png image;
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&reader, path.c_str())) return image;
    // Has to be set between the two reads: the first fills in the file's own format, and
    // PNG_IMAGE_SIZE below depends on this field.
    reader.format = PNG_FORMAT_RGB;
    image.width = reader.width;
    image.height = reader.height;
    image.rgb.resize(PNG_IMAGE_SIZE(reader));
    if (!png_image_finish_read(&reader, nullptr, image.rgb.data(), 0, nullptr)) image.rgb.clear();
    return image;
}

TEST(SceneSheet, EachCellShowsTheFrameNearestItsScenesMiddle) {
    const auto dir = std::filesystem::temp_directory_path() / ("scene_sheet_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream hashes(dir / "run.hashes");
    std::ofstream raw(dir / "run.raw", std::ios::binary);
    // 44 elements, so that scene numbers 1 to 43 index it directly.
    std::vector<int> middle_frame(44);
    int frame = 0;
    unsigned first = 0;
    for (int n = 1; n <= scene_count; ++n) {
        const unsigned last = scene(n).ends_after;
        unsigned middle = (first + last) / 2;  // the tick the tool shows, see its shown_tick
        if (n == 16) middle = first + 16;
        if (n == 41) middle += 12;
        // Scene 43 runs from 13537 to 13728, so its plain middle, 13632, is 95 ticks in, when the
        // bell is already at depth 0; 48 ticks earlier it is still drawn.
        if (n == 43) middle -= 48;
        for (const unsigned t : {first, middle}) {
            // One raw record is the screen followed by the DAC. Filling it with the frame number
            // points each pixel at the DAC entry of that number, whose colour is set below; this
            // needs frame numbers under 256.
            std::vector<std::uint8_t> bytes(mode13h::screen_bytes + vga::dac_bytes, static_cast<std::uint8_t>(frame));
            const auto c = colour_of(frame);
            std::copy(c.begin(), c.end(), bytes.begin() + mode13h::screen_bytes + 3 * frame);
            raw.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            hashes << frame << ' ' << t << " 0000000000000000\n";
            if (t == middle) middle_frame[n] = frame;
            ++frame;
        }
        // A threshold tick still belongs to its scene: scene 1 ends at 64 and scene 2 starts at
        // 65.
        first = last + 1;
    }
    // Both files must be flushed before the tool, a separate process, reads them.
    hashes.close();
    raw.close();
    const std::string sheet = (dir / "sheet.png").string();
    const std::string command = std::string(SCENE_SHEET_TOOL) + " --raw " + (dir / "run.raw").string() +
                                " --hashes " + (dir / "run.hashes").string() + " --out " + sheet;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Png image = read_png(sheet);
    ASSERT_FALSE(image.rgb.empty());
    for (int n = 1; n <= scene_count; ++n) {
        // Cells lie six to a row, 324 by 224 pixels apart, with the picture 2 in and 22 down.
        // Scene 8 has its picture at (326, 246), and the pixel sampled is its centre, (486, 346).
        const int left = ((n - 1) % 6) * 324 + 2, top = ((n - 1) / 6) * 224 + 2 + 20;
        const std::uint8_t* pixel = &image.rgb[3 * (static_cast<std::size_t>(top + 100) * image.width + left + 160)];
        const auto c = colour_of(middle_frame[n]);
        EXPECT_EQ(pixel[0], eight_bit(c[0])) << "scene " << n;
        EXPECT_EQ(pixel[1], eight_bit(c[1])) << "scene " << n;
        EXPECT_EQ(pixel[2], eight_bit(c[2])) << "scene " << n;
    }
    std::filesystem::remove_all(dir);
}

TEST(SceneSheet, RefusesAMissingCaptureWithAnError) {
    const std::string command = std::string(SCENE_SHEET_TOOL) +
                                " --raw /nonexistent/run.raw --hashes /nonexistent/run.hashes --out /tmp/x.png 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}

// Raw frames that are a folder or a named pipe are refused at once, naming the file (a
// pipe is never opened, so nothing waits for a writer).
TEST(SceneSheet, RefusesRawFramesThatAreNoFile) {
    const auto dir = std::filesystem::temp_directory_path() / ("scene_sheet_raw_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The temporary stream closes at the end of this statement, so the line is on disk before the
    // tool starts.
    std::ofstream(dir / "run.hashes") << "0 0 0123456789abcdef\n";
    const struct {
        const char* raw;
        // Starts with the file's name, so that joining it to dir gives the full path the message
        // must name.
        const char* said;
    } cases[] = {
        {"folder", "folder: cannot read: it is a folder, not a file"},
        {"pipe", "pipe: cannot read: it is a named pipe, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        // If the tool did block on the pipe, timeout would end it with a status other than 1 and
        // the test would fail instead of hanging.
        const std::string command = "timeout 20 " + std::string(SCENE_SHEET_TOOL) + " --raw " + (dir / c.raw).string() +
                                    " --hashes " + (dir / "run.hashes").string() + " --out " +
                                    (dir / "sheet.png").string() + " 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string said;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) said += buffer;
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
        EXPECT_EQ(said, "scene_sheet: " + (dir / c.said).string() + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "sheet.png"));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gloamwick
