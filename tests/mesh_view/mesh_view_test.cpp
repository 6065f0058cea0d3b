// mesh_view end to end: a small record file in, a PNG out, read back and checked pixel by
// pixel; and the one-sentence failures for bad options and bad records.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../render3d/mesh_fixture.h"

namespace gloamwick::test {
namespace {

namespace fs = std::filesystem;

// These tests treat the tool as a separate process: they write input files, start it through the
// shell, and judge it by its exit status, its standard error and the PNG it leaves. The fixture
// gives each test its own folder, and inputs must be written before the run that names them.
// Expected pixel values come from one small square whose place on the screen is known, so a
// handful of sampled pixels and a drawn-pixel count stand for the whole picture.
struct ToolRun {
    int status;
    std::string errors;
};

class MeshView : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's folders.
    fs::path dir = fs::temp_directory_path() / ("mesh_view_test_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool can open the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    ToolRun run(const std::string& arguments) {
        const fs::path errors = dir / "errors.txt";
        // Standard error goes to one file that each run overwrites, so a ToolRun holds the text of
        // its own run only.
        const std::string command = std::string(MESH_VIEW) + " " + arguments + " 2>" + errors.string();
        const int raw = std::system(command.c_str());
        std::ifstream in(errors);
        // A run that did not exit normally gives -1, which matches none of the statuses expected
        // here (0, 1 and 2).
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(std::istreambuf_iterator<char>(in), {})};
    }
};

struct Picture {
    png_uint_32 width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // Returns the red byte alone, which is the grey level where the three channels agree. At 320
    // wide, pixel (160, 100) starts at byte 3 * (100 * 320 + 160) = 96480. The caller keeps x and
    // y inside the picture.
    std::uint8_t grey(int x, int y) const { return rgb[3 * (static_cast<std::size_t>(y) * width + x)]; }
};

Picture read_png(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    // The format must be set before PNG_IMAGE_SIZE, which depends on it: three bytes a pixel,
    // 192000 for 320 by 200.
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // Width and height are filled in only after a full read, so a picture that failed to load
    // measures 0 by 0 and stops at a test's size assertion before any pixel is indexed.
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        picture.width = image.width;
        picture.height = image.height;
    }
    return picture;
}

// The 10-unit square of the renderer tests: at Z 0 it covers x 160-168 of rows 100-107.
std::vector<std::uint8_t> square() {
    // Two triangles share the diagonal from vertex 0 to vertex 2, and equal normals give the
    // square a single shade.
    return make_mesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{0, 1, 2}, {0, 2, 3}},
                     {{0, 0, 63}, {0, 0, 63}, {0, 0, 63}, {0, 0, 63}});
}

TEST_F(MeshView, DrawsOneFrameThroughTheRenderer) {
    const fs::path record = write("square.bin", square());
    const fs::path out = dir / "square.png";
    const ToolRun r = run("--file " + record.string() + " --pose 0,0,0,0,0,0 --background 102030 --out " + out.string());
    ASSERT_EQ(r.status, 0) << r.errors;
    const Picture p = read_png(out);
    ASSERT_EQ(p.width, 320u);
    ASSERT_EQ(p.height, 200u);
    EXPECT_EQ(p.grey(160, 100), 247) << "shade 61 on the grey ramp";
    EXPECT_EQ(p.grey(168, 107), 247);
    EXPECT_EQ(p.grey(164, 108), 0x10) << "the square's last row keeps only its corners";
    EXPECT_EQ(p.grey(159, 100), 0x10) << "background where nothing was drawn";
    // The count goes to standard error even on success. It is 9 columns by 8 rows, 72, plus the 2
    // corners of row 108.
    EXPECT_NE(r.errors.find("74 pixels drawn"), std::string::npos) << r.errors;
}

TEST_F(MeshView, ShadeAnglesAndScale) {
    const fs::path record = write("square.bin", square());
    const fs::path out = dir / "edge_on.png";
    // Turned a quarter about y for the shading only, the normals are edge-on: shade 0.
    const ToolRun r = run("--file " + record.string() + " --pose 0,0,0,0,0,0 --shade-angles 0,64,0 --scale 2 --out " +
                      out.string());
    ASSERT_EQ(r.status, 0) << r.errors;
    const Picture p = read_png(out);
    ASSERT_EQ(p.width, 640u);
    ASSERT_EQ(p.height, 400u);
    // Coordinates double with the scale, while the count below stays at 74 because it is taken
    // before enlarging.
    EXPECT_EQ(p.grey(2 * 160, 2 * 100), 0);
    EXPECT_NE(r.errors.find("74 pixels drawn"), std::string::npos) << "same positions, other colours";
}

TEST_F(MeshView, SheetOfLabelledFrames) {
    const fs::path record = write("square.bin", square());
    const fs::path sheet = dir / "frames.sheet";
    std::ofstream(sheet) << "# two frames\n"
                         << "file " << record.string() << " pose 0,0,0,0,0,0 label front\n\n"
                         << "file " << record.string() << " pose 20,0,100,0,0,0 shade 0,0,0 label farther\n";
    const fs::path out = dir / "sheet.png";
    const ToolRun r = run("--sheet " + sheet.string() + " --columns 2 --out " + out.string());
    ASSERT_EQ(r.status, 0) << r.errors;
    const Picture p = read_png(out);
    // Two frames side by side with 4 pixels left, between and right: 640 + 12 = 652.
    EXPECT_EQ(p.width, 2 * screen_width + 3 * 4);
    EXPECT_EQ(p.height, screen_height + 12 + 2 * 4);
    // The first frame starts 4 pixels in from the left and the top, so the 12 extra rows in the
    // height lie below it.
    EXPECT_EQ(p.grey(4 + 160, 4 + 100), 247) << "first frame, first cell";
}

TEST_F(MeshView, RefusesBadInputWithOneSentence) {
    const fs::path good = write("square.bin", square());
    auto bad_index = square();
    // Skips the vertex count, four vertices of 6 bytes and the face count, landing on byte 28.
    // This is the low byte of the index; the high byte is already 0.
    bad_index[2 + 6 * 4 + 2] = 9;  // first face's first index: vertex 9 of 4
    const fs::path bad = write("bad_index.bin", bad_index);
    auto cut = square();
    // Takes one byte off the last normal, leaving 51 of 2 + 24 + 2 + 12 + 12 = 52.
    cut.pop_back();
    const fs::path short_file = write("short.bin", cut);
    const std::string out = " --out " + (dir / "x.png").string();
    // Status 2 goes with faulty options, 1 with files that cannot be read, used or written. The
    // message is a fragment to be found in the error text.
    const struct {
        std::string arguments;
        int status;
        std::string message;
    } cases[] = {
        {"--file " + good.string() + " --pose 0,0,0,0,0,0", 2, "--out FILE.png is required"},
        {"--file " + good.string() + " --pose 0,0,0,0,0" + out, 2, "pose must be X,Y,Z,AX,AY,AZ"},
        {"--file " + good.string() + " --pose 0,0,0,0,0,256" + out, 2, "angles lie in 0..255"},
        {"--file " + good.string() + " --pose 0,0,0,0,0,0 --scale 9" + out, 2, "--scale must be"},
        {"--file " + good.string() + " --mesh 1 --pose 0,0,0,0,0,0" + out, 2, "exactly one of --mesh N and --file"},
        {"--file " + bad.string() + " --pose 0,0,0,0,0,0" + out, 1, "face 0 names a vertex past the last"},
        {"--file " + short_file.string() + " --pose 0,0,0,0,0,0" + out, 1, "holds 51 bytes; a record of 4 vertices and 2 faces has 52"},
        {"--file " + (dir / "missing.bin").string() + " --pose 0,0,0,0,0,0" + out, 1, "missing.bin: cannot read: "},
        {"--file " + dir.string() + " --pose 0,0,0,0,0,0" + out, 1, ": cannot read: it is a folder"},
        {"--file " + good.string() + " --pose 0,0,0,0,0,0 --out " + (dir / "no" / "such" / "x.png").string(), 1,
         "x.png: cannot write: "},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.arguments << "\n" << r.errors;
    }
    // One check after the loop covers every case that shares this output path, since nothing
    // removes the file between runs.
    EXPECT_FALSE(fs::exists(dir / "x.png")) << "no picture after a failure";
}

}  // namespace
}  // namespace gloamwick::test
