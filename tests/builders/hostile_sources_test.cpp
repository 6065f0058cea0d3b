// The builders on hostile sources and on a full disk. Each case copies data/src/, changes
// one source file (or puts something else in its place), runs the builder and asks what a
// user must get: status 1, one line on standard error naming the file (and the line, where
// a line is at fault), no file in the output folder, and an end in a moment (the child is
// given a minute, then counted as hung).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.h"

namespace fs = std::filesystem;
using gloamwick::test::ChildResult;
using gloamwick::test::run_child;

namespace {

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A copy of data/src/ and an empty output folder, removed at the end.
class Workspace {
public:
    Workspace() {
        root_ = fs::temp_directory_path() /
                ("gloamwick-builders-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(root_);
        fs::create_directories(root_ / "out");
        fs::copy(GLOAMWICK_DATA_SOURCE_DIR, root_ / "src", fs::copy_options::recursive);
    }
    ~Workspace() { fs::remove_all(root_); }
    fs::path source() const { return root_ / "src"; }
    fs::path out() const { return root_ / "out"; }

    // Replaces the first `from` in the source file with `to`; appends `to` if `from` is
    // empty; cuts the file short where `from` starts if `to` is the word cut_here.
    void edit(const std::string& file, const std::string& from, const std::string& to) {
        const fs::path path = source() / file;
        std::string text = read(path);
        if (from.empty()) {
            text += to;
        } else if (to == cut_here) {
            text.erase(text.find(from));
        } else {
            const std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << file << " holds no \"" << from << "\"";
            text.replace(at, from.size(), to);
        }
        write(path, text);
    }

    static inline const std::string cut_here = "<cut here>";

private:
    fs::path root_;
    static inline int counter_ = 0;
};

// "FILE:LINE: " somewhere in the text.
bool names_file_and_line(const std::string& text, const std::string& file) {
    for (std::size_t at = text.find(file + ":"); at != std::string::npos; at = text.find(file + ":", at + 1)) {
        std::size_t end = at + file.size() + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end > at + file.size() + 1 && text.compare(end, 2, ": ") == 0) return true;
    }
    return false;
}

// A builder run on the workspace as the data rebuild runs it.
ChildResult run_builder(const char* builder, const Workspace& space) {
    return run_child({builder, "--source", space.source().string(), "--out", space.out().string()}, {}, 60);
}

// Test names from what a case is about: letters and digits, the rest as underscores.
std::string test_name(const std::string& text) {
    std::string name;
    for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

std::string builder_name(const std::string& builder) { return test_name(fs::path(builder).filename().string()); }

struct HostileCase {
    const char* what;
    const char* builder;
    const char* file;      // in data/src
    std::string from, to;  // the edit
    const char* message;   // a part of the one line
};

class HostileSource : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileSource, IsRefusedWithOneSentenceAndNothingWritten) {
    const HostileCase& c = GetParam();
    Workspace space;
    space.edit(c.file, c.from, c.to);
    const ChildResult result = run_builder(c.builder, space);
    EXPECT_FALSE(result.timed_out) << c.what;
    EXPECT_EQ(result.signal, 0) << c.what << "\n" << result.err;
    EXPECT_EQ(result.exit_status, 1) << c.what << "\n" << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.what << "\n" << result.err;
    EXPECT_TRUE(names_file_and_line(result.err, c.file)) << c.what << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << "\n" << result.err;
    EXPECT_TRUE(fs::is_empty(space.out())) << c.what;
}

const std::string nul(1, '\0');

// Twelve strokes of the widest brush across the whole logo: within every limit on points
// and length, but far more brush than a moment draws.
std::string heavy_strokes() {
    std::string text;
    for (int k = 0; k < 12; ++k) {
        text += "  stroke";
        for (int x = 0; x <= 256; x += 16) {
            text += ' ';
            text += std::to_string(x);
            text += ',';
            text += std::to_string(2 + k * 2);
            text += ",15";
        }
        text += "\n";
    }
    return text;
}

std::string hostile_name(const testing::TestParamInfo<HostileCase>& info) { return test_name(info.param.what); }

// A list naming the mortar a thousand times over: each description would build.
std::string thousand_mortars() {
    std::string text;
    for (int k = 0; k < 1000; ++k) text += "2_mortar.mesh\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(Builders, HostileSource, testing::Values(
    HostileCase{"an instrument name without a value", SONG_BUILDER, "song/instruments.txt",
                "name       bell lead", "name", "\"name\" needs a name"},
    HostileCase{"an instrument of more voices than a moment synthesizes", SONG_BUILDER, "song/instruments.txt",
                "partial    1      1.0    360", "harmonics 64 0.1 1 1\nharmonics 64 0.1 1 1", "voices, at most 64"},
    HostileCase{"a coordinate whose square overflows", MESH_BUILDER, "meshes/2_mortar.mesh",
                "row  3       106", "row  46341   106", "beyond the 32767 units"},
    HostileCase{"a shift that wraps to the committed bytes", MESH_BUILDER, "meshes/2_mortar.mesh",
                "part lathe body\n", "part lathe body\n  shift 4294967295.7 4294967296.3 0\n", "beyond"},
    HostileCase{"a shift far past any record", MESH_BUILDER, "meshes/2_mortar.mesh",
                "part lathe body\n", "part lathe body\n  shift 1e300 0 0\n", "beyond 1000000"},
    HostileCase{"a NUL inside a number", MESH_BUILDER, "meshes/2_mortar.mesh",
                "row  3       106", "row  3       10" + nul + "6", "is not a number"},
    HostileCase{"a ring too large to build", MESH_BUILDER, "meshes/2_mortar.mesh",
                "around 12", "around 100000", "vertices, more than"},
    HostileCase{"expectations the record does not meet, on one line at the first", MESH_BUILDER,
                "meshes/2_mortar.mesh", "expect vertices 204\nexpect triangles 384",
                "expect vertices 205\nexpect triangles 385",
                "2_mortar.mesh:7: vertex count is 204, expected 205; triangle count is 384, expected 385"},
    HostileCase{"a list without its total", MESH_BUILDER, "meshes/meshes.list",
                "total 51574", "", "no `total BYTES`"},
    HostileCase{"a list of a thousand descriptions, refused at the eighth", MESH_BUILDER, "meshes/meshes.list",
                "7_bell.mesh\n", "7_bell.mesh\n" + thousand_mortars(), "meshes.list:9: a description too many"},
    HostileCase{"records that outgrow the total, refused at the first", MESH_BUILDER, "meshes/meshes.list",
                "total 51574", "total 100", "the records up to 1_band.mesh take"},
    HostileCase{"a letter placed off the logo", LOGO_BUILDER, "logo/logo.txt",
                "letter M at 114", "letter M at 2000", "a letter starts on the logo"},
    HostileCase{"a drawing cut short", LOGO_BUILDER, "logo/logo.txt",
                "letter K at 225.5", Workspace::cut_here, "the file may be cut short"},
    HostileCase{"a point far off the logo", LOGO_BUILDER, "logo/logo.txt",
                "stroke 5,3.5,5", "stroke 300000,3.5,5", "a point lies off the logo"},
    HostileCase{"strokes that would take long to draw", LOGO_BUILDER, "logo/logo.txt",
                "letter G at 4.5\n", "letter G at 0\n" + heavy_strokes(), "would take too long to build"},
    HostileCase{"a point at a huge number", LOGO_BUILDER, "logo/logo.txt",
                "stroke 5,3.5,5", "stroke 5,1e300,5", "a point lies off the logo"},
    HostileCase{"a control character quoted", PALETTE_BUILDER, "palettes/palettes.txt",
                " 8:  7  0  4", " 8:  7  0  4 \x1b[2J", "unexpected \"\\x1B[2J\""},
    HostileCase{"a palette too many, refused at its line", PALETTE_BUILDER, "palettes/palettes.txt",
                "", "palette 7\n 0: 0 0 0\n63: 1 1 1\n", "a palette too many"},
    HostileCase{"a glyph cut short", FONT_BUILDER, "font/font.txt", "glyph Z", Workspace::cut_here, "ends before the glyph"},
    HostileCase{"a credit line too many, refused at its line", TEXT_BUILDER, "text/credit_lines.txt", "", "EXTRA\n",
                "one line too many: there are 12 credit lines"},
    HostileCase{"a DOS glyph row with a stray byte", DOS_FONT_BUILDER, "dos_font/ascii.txt", "glyph 41",
                "glyph 41\n.\x7f......\n", "has '\\x7F'"},
    HostileCase{"DOS glyphs missing, named at the glyph they would follow", DOS_FONT_BUILDER, "dos_font/ascii.txt",
                "glyph 41", Workspace::cut_here, "ascii.txt:328: every printable character 20-7E must be drawn"}),
    hostile_name);

// Something other than a source's regular file in its place: each builder refuses it at
// once with "FILE: cannot read: why", without waiting on a pipe or reading a device that
// never ends.
enum class Stand { folder, named_pipe, endless_device, too_large };

struct ReadCase {
    const char* builder;
    const char* file;  // in data/src
};

class UnreadableSource : public testing::TestWithParam<std::tuple<ReadCase, Stand>> {};

TEST_P(UnreadableSource, IsRefusedAtOnceNamingTheFile) {
    const auto& [c, stand] = GetParam();
    Workspace space;
    const fs::path path = space.source() / c.file;
    fs::remove(path);
    std::string why;
    switch (stand) {
    case Stand::folder:
        fs::create_directory(path);
        why = "it is a folder";
        break;
    case Stand::named_pipe:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        why = "it is a named pipe";
        break;
    case Stand::endless_device:
        fs::create_symlink("/dev/zero", path);
        why = "it is a device";
        break;
    case Stand::too_large:
        // 161 MB, as a source may be by mistake: sparse, so that it takes no room.
        write(path, "00 | C-4 01 .. |\n");
        fs::resize_file(path, 161'000'000);
        why = "it holds more than 1048576 bytes";
        break;
    }
    const ChildResult result = run_builder(c.builder, space);
    ASSERT_FALSE(result.timed_out) << c.file;
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(c.file + std::string(": cannot read: ") + why), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(space.out()));
}

std::string unreadable_name(const testing::TestParamInfo<std::tuple<ReadCase, Stand>>& info) {
    const auto& [c, stand] = info.param;
    const char* stands[] = {"folder", "named_pipe", "endless_device", "too_large"};
    return builder_name(c.builder) + "_" + test_name(c.file) + "_" + stands[static_cast<int>(stand)];
}

INSTANTIATE_TEST_SUITE_P(Builders, UnreadableSource, testing::Combine(testing::Values(
    ReadCase{SONG_BUILDER, "song/song.txt"}, ReadCase{SONG_BUILDER, "song/instruments.txt"},
    ReadCase{SONG_BUILDER, "song/patterns/03.txt"}, ReadCase{MESH_BUILDER, "meshes/meshes.list"},
    ReadCase{MESH_BUILDER, "meshes/3_pestle.mesh"}, ReadCase{LOGO_BUILDER, "logo/logo.txt"},
    ReadCase{PALETTE_BUILDER, "palettes/palettes.txt"}, ReadCase{FONT_BUILDER, "font/font.txt"},
    ReadCase{TEXT_BUILDER, "text/credit_lines.txt"}, ReadCase{TEXT_BUILDER, "text/closing_lines.txt"},
    ReadCase{DOS_FONT_BUILDER, "dos_font/ascii.txt"}),
    testing::Values(Stand::folder, Stand::named_pipe, Stand::endless_device, Stand::too_large)),
    unreadable_name);

// A disk that takes no more bytes (a file size limit of 0, its signal ignored, so that each
// write fails as on a full disk): the builder says so and the asset already there is kept.
struct FullDiskCase {
    const char* builder;
    const char* file;  // the one written last, or the only one
};

class FullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, KeepsTheFileThatWasThere) {
    const FullDiskCase& c = GetParam();
    Workspace space;
    const std::string before = "the asset as it was before this build\n";
    write(space.out() / c.file, before);
    const ChildResult result = run_child({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\"", c.builder,
                                          "--source", space.source().string(), "--out", space.out().string()},
                                         {}, 60);
    EXPECT_FALSE(result.timed_out) << c.builder;
    EXPECT_EQ(result.exit_status, 1) << c.builder << "\n" << result.err;
    EXPECT_NE(result.err.find("cannot write"), std::string::npos) << result.err;
    EXPECT_EQ(read(space.out() / c.file), before) << c.builder;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(space.out())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{c.file}) << c.builder << ": a temporary is left behind";
}

INSTANTIATE_TEST_SUITE_P(Builders, FullDisk, testing::Values(
    FullDiskCase{SONG_BUILDER, "module.s3m"}, FullDiskCase{MESH_BUILDER, "meshes.bin"},
    FullDiskCase{LOGO_BUILDER, "logo.bin"}, FullDiskCase{PALETTE_BUILDER, "palettes.bin"},
    FullDiskCase{FONT_BUILDER, "font.bin"}, FullDiskCase{TEXT_BUILDER, "credit_lines.bin"},
    FullDiskCase{DOS_FONT_BUILDER, "dos_font.bin"}, FullDiskCase{SINE_TABLE_BUILDER, "sine_table.bin"}),
    [](const testing::TestParamInfo<FullDiskCase>& info) { return builder_name(info.param.builder); });

// The two lists of text lines are one build: when the second cannot be put in place (here
// a folder stands where it goes), the first is not replaced either.
TEST(TextBuilder, ReplacesBothListsOrNeither) {
    Workspace space;
    const std::string before = "the credit lines as they were\n";
    write(space.out() / "credit_lines.bin", before);
    fs::create_directories(space.out() / "closing_lines.bin" / "inside");
    const ChildResult result = run_builder(TEXT_BUILDER, space);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_NE(result.err.find("closing_lines.bin: cannot write: "), std::string::npos) << result.err;
    EXPECT_EQ(read(space.out() / "credit_lines.bin"), before);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(space.out())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"closing_lines.bin", "credit_lines.bin"})) << "a temporary is left behind";
}

}  // namespace
