// Draws meshes at given poses to a PNG through the demo's own renderer: select_mesh,
// transform_vertices, shade_vertices and draw_faces into a fresh ColourBuffer, shown through
// one of the embedded palettes or a grey ramp. One frame, or a sheet of labelled frames.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "mesh_record.h"
#include "png_file.h"
#include "source_text.h"
#include "render3d/render3d.h"

namespace {

using namespace gloamwick;

// Printed to standard output by --help and appended to the message by bad_usage. The ranges in it
// are plain text, while the parsers hold their own limits (mesh_count, 1 to 6 palettes, scale 1 to
// 8, 16 columns), so a changed limit has to be changed here too.
const char* const usage =
    "usage: mesh_view (--mesh N | --file RECORD) --pose X,Y,Z,AX,AY,AZ [--shade-angles AX,AY,AZ]\n"
    "                 [--palette N|grey] [--background RRGGBB] [--scale S] --out FILE.png\n"
    "       mesh_view --sheet SHEET [--columns C] [--palette N|grey] [--background RRGGBB]\n"
    "                 [--scale S] --out FILE.png\n"
    "\n"
    "  --mesh N          embedded mesh 1 to 7 (data/meshes.bin)\n"
    "  --file RECORD     a file holding one packed mesh record\n"
    "  --pose ...        ObjectPose: offsets x, y, z (-32768..32767), angles 0..255\n"
    "  --shade-angles    angles for shade_vertices, if they differ from the pose's\n"
    "  --palette N|grey  embedded palette 1 to 6, or a grey ramp (default)\n"
    "  --background HEX  colour of pixels no triangle reached (default 000000)\n"
    "  --scale S         enlarge each pixel S x S (1 to 8, default 1)\n"
    "  --sheet SHEET     one frame per line: mesh N | file PATH, pose X,Y,Z,AX,AY,AZ,\n"
    "                    optionally shade AX,AY,AZ and label TEXT (the rest of the line);\n"
    "                    '#' starts a comment\n"
    "  --columns C       frames per row of the sheet (default 3)\n";

// Ends the process at once through std::exit, so callers may go on as if the value they checked
// were good. Status 1 is used for faults in files and data, status 2 for a wrong command line or
// sheet.
[[noreturn]] void fail(int status, const std::string& message) {
    std::fprintf(stderr, "mesh_view: %s\n", message.c_str());
    std::exit(status);
}
[[noreturn]] void bad_usage(const std::string& message) { fail(2, message + "\n\n" + usage); }

// Splits at commas and succeeds only when exactly `count` decimal numbers were found, so "1,2,3"
// passes for 3 and fails for 6. On failure `values` may hold the fields read so far and must not
// be used.
bool parse_ints(const std::string& text, std::vector<long>& values, std::size_t count) {
    values.clear();
    std::stringstream in(text);
    std::string field;
    while (std::getline(in, field, ',')) {
        char* end = nullptr;
        // strtol reports overflow only through errno and never resets it, so it is cleared before
        // each field.
        errno = 0;
        const long v = std::strtol(field.c_str(), &end, 10);
        // An empty field has to be tested by itself: strtol would return 0 for it with `end`
        // already on the terminator. The test of `end` refuses trailing characters, as in "12x".
        if (field.empty() || *end != '\0' || errno != 0) return false;
        values.push_back(v);
    }
    return values.size() == count;
}

long parse_int(const std::string& text, long low, long high, const char* what) {
    std::vector<long> v;
    // The order of the tests matters: v[0] is read only once parse_ints has promised exactly one
    // value.
    if (!parse_ints(text, v, 1) || v[0] < low || v[0] > high)
        bad_usage(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                  std::to_string(high) + ", not \"" + text + "\"");
    return v[0];
}

// Angles for shading alone, in the same 0..255 units as the angles of a pose.
struct Angles {
    std::uint8_t x = 0, y = 0, z = 0;
};

Angles parse_angles(const std::string& text, const std::string& where) {
    std::vector<long> v;
    if (!parse_ints(text, v, 3)) bad_usage(where + ": shade angles must be AX,AY,AZ, not \"" + text + "\"");
    // Checked while still long, because the casts below keep only the low 8 bits: 256 would
    // quietly become 0.
    for (long a : v)
        if (a < 0 || a > 255) bad_usage(where + ": angles lie in 0..255, not " + std::to_string(a));
    return {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2])};
}

// Takes three offsets and then three angles, with `where` naming the option or sheet line in a
// message. The ranges are tested before narrowing; an offset of 40000 forced into 16 bits would
// come out as -25536.
ObjectPose parse_pose(const std::string& text, const std::string& where) {
    std::vector<long> v;
    if (!parse_ints(text, v, 6)) bad_usage(where + ": pose must be X,Y,Z,AX,AY,AZ, not \"" + text + "\"");
    for (int i = 0; i < 3; ++i)
        if (v[i] < -32768 || v[i] > 32767) bad_usage(where + ": offsets lie in -32768..32767");
    for (int i = 3; i < 6; ++i)
        if (v[i] < 0 || v[i] > 255) bad_usage(where + ": angles lie in 0..255");
    ObjectPose pose;
    pose.x = static_cast<std::int16_t>(v[0]);
    pose.y = static_cast<std::int16_t>(v[1]);
    pose.z = static_cast<std::int16_t>(v[2]);
    pose.angle_x = static_cast<std::uint8_t>(v[3]);
    pose.angle_y = static_cast<std::uint8_t>(v[4]);
    pose.angle_z = static_cast<std::uint8_t>(v[5]);
    return pose;
}

// Little-endian whatever the host: the bytes 34 12 (hex) give 0x1234.
std::uint16_t read_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The renderer trusts its meshes; a record read from a file is checked against the limits
// of the format first.
// A file read whole, as the builders read their sources; a fault ends the program.
std::string read_file(const std::string& path) {
    try {
        return tools::read_source_file(path);
    } catch (const tools::SourceFault& fault) {
        fail(1, fault.message());
    }
}

// The renderer trusts its meshes; a record read from a file is checked against the limits
// of the format first.
std::vector<std::uint8_t> load_record(const std::string& path) {
    const std::string text = read_file(path);
    // Converting char to uint8_t keeps the bit pattern, so a byte of 0xFF stays 255 even where
    // char is signed.
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The problem text is a fragment that lacks the file's name, hence the path and a space in
    // front of it.
    if (const std::string problem = tools::mesh_record_problem(bytes); !problem.empty()) fail(1, path + " " + problem);
    return bytes;
}

// One picture to render. `record` is borrowed: it points into the embedded data or into a buffer
// of main's `loaded`, which has to outlive the frame. Without has_shade_angles the shading uses
// the angles of the pose.
struct Frame {
    std::string mesh_name;  // for messages
    const std::uint8_t* record = nullptr;
    ObjectPose pose;
    bool has_shade_angles = false;
    Angles shade_angles;
    std::string label;
};

// Member order and the lack of padding matter, since write_png passes an array of these on as raw
// RGB bytes.
struct Rgb {
    std::uint8_t r, g, b;
};

// DAC values are 6-bit; 63 maps to 255.
std::uint8_t widen(std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// Builds all 256 entries so that any byte of the colour buffer is a valid index; just the first 64
// get real shades. An embedded palette is 64 entries of 3 bytes, so palette 2 starts at byte 192.
std::vector<Rgb> make_palette(const std::string& choice) {
    std::vector<Rgb> colours(256, Rgb{255, 0, 255});  // colours outside the shade range stand out
    if (choice != "grey") {
        const long n = parse_int(choice, 1, 6, "--palette");
        const std::uint8_t* entries = data::palettes + 192 * (n - 1);
        bool all_black = true;
        // A palette with nothing but zero bytes would make the whole picture black, so it is
        // treated as not built: the program warns and falls through to the grey ramp instead of
        // stopping.
        for (int i = 0; i < 192; ++i) all_black = all_black && entries[i] == 0;
        if (!all_black) {
            // The mask keeps each value within the 6 bits widen expects. widen repeats the top two
            // bits at the bottom, so 32 becomes 128 + 2 = 130 and the range reaches both 0 and
            // 255.
            for (int i = 0; i < 64; ++i)
                colours[i] = {widen(entries[3 * i] & 63), widen(entries[3 * i + 1] & 63), widen(entries[3 * i + 2] & 63)};
            return colours;
        }
        std::fprintf(stderr, "mesh_view: palette %ld is all black (data/palettes.bin not built yet?); using grey\n", n);
    }
    for (int i = 0; i < 64; ++i) colours[i] = {widen(static_cast<std::uint8_t>(i)), widen(static_cast<std::uint8_t>(i)),
                                               widen(static_cast<std::uint8_t>(i))};
    return colours;
}

// Six characters hold at most 24 bits, and each cast keeps the low byte of its shift: FF8000 gives
// r 255, g 128, b 0.
Rgb parse_colour(const std::string& text) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (text.size() != 6 || *end != '\0') bad_usage("--background must be six hex digits RRGGBB, not \"" + text + "\"");
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Pixels lie row by row from the top, width * height of them; main sets the sizes and fills
// `pixels` to match before anything is drawn.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    // Does no clipping: the caller must keep the rectangle inside the image. main's layout and
    // draw_label's width limit are what keep to this.
    void fill_rect(int x0, int y0, int w, int h, Rgb c) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) pixels[static_cast<std::size_t>(y) * width + x] = c;
    }
};

// Renders one frame through the demo's renderer and places it, scaled, into the image.
void render_frame(const Frame& frame, const std::vector<Rgb>& palette, Rgb background, int scale, Image& image,
                  int left, int top) {
    // A new renderer and new buffers for each frame, so no depth or colour carries over from the
    // frame before. They are allocated on the heap rather than placed on the stack.
    auto renderer = std::make_unique<Renderer>();
    auto buffers = std::make_unique<FrameBuffers>();
    build_row_offsets(*renderer);
    build_reciprocal_table(*renderer);
    select_mesh(*renderer, frame.record);
    // The pose has to be in place before the vertices are transformed.
    renderer->pose = frame.pose;
    transform_vertices(*renderer);
    // The angles are swapped only after transform_vertices has used the real pose and before
    // shade_vertices reads them. This way the light can be computed for another orientation while
    // the geometry stays put; moving the block up would turn the mesh as well.
    if (frame.has_shade_angles) {
        renderer->pose.angle_x = frame.shade_angles.x;
        renderer->pose.angle_y = frame.shade_angles.y;
        renderer->pose.angle_z = frame.shade_angles.z;
    }
    shade_vertices(*renderer);
    draw_faces(*renderer, *buffers);

    const CurrentMesh& mesh = renderer->current_mesh;
    int off_screen = 0;
    for (int i = 0; i < mesh.vertex_count; ++i)
        off_screen += renderer->screen_vertices[i].x >= screen_width || renderer->screen_vertices[i].y >= screen_height;
    int drawn = 0;
    // A depth of zero marks a pixel no triangle reached, the same test that picks the background
    // below. A count of 0 therefore tells of a pose that shows nothing.
    for (std::uint32_t i = 0; i < screen_width * screen_height; ++i) drawn += buffers->depth_buffer[i] != 0;
    std::fprintf(stderr, "%s: %d vertices, %d faces, %d pixels drawn", frame.mesh_name.c_str(), mesh.vertex_count,
                 mesh.face_count, drawn);
    if (off_screen > 0)
        std::fprintf(stderr, "; %d vertices off the screen (their triangles are not drawn)", off_screen);
    std::fprintf(stderr, "\n");

    for (std::uint32_t y = 0; y < screen_height; ++y)
        for (std::uint32_t x = 0; x < screen_width; ++x) {
            const std::uint32_t offset = y * screen_width + x;
            // Depth decides, not colour, because colour index 0 is also a valid shade.
            const Rgb c = buffers->depth_buffer[offset] != 0 ? palette[buffers->colour_buffer[offset]] : background;
            // Each source pixel becomes a scale x scale block: with left 4 and scale 3, x = 10
            // fills columns 34 to 36.
            image.fill_rect(left + static_cast<int>(x) * scale, top + static_cast<int>(y) * scale, scale, scale, c);
        }
}

// A label in the DOS text font (data/dos_font.bin), 8 x 8 cells, upper case.
void draw_label(const std::string& text, Image& image, int left, int top, int max_width) {
    // Only whole characters that fit are drawn and the rest is dropped: a max_width of 20 leaves
    // room for two, as a third would need 24.
    for (std::size_t i = 0; i < text.size() && static_cast<int>(8 * (i + 1)) <= max_width; ++i) {
        // The cast to unsigned keeps characters above 127 from indexing before the font. Each
        // glyph is 8 bytes, one per row, with the top bit leftmost. Labels are not enlarged by
        // --scale.
        const std::uint8_t* glyph = data::dos_font + 8 * static_cast<std::uint8_t>(text[i]);
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b)
                if (glyph[r] & (0x80 >> b)) image.fill_rect(left + 8 * static_cast<int>(i) + b, top + r, 1, 1, {230, 230, 230});
    }
}

void write_png(const Image& image, const std::string& path) {
    // Padding in Rgb would shift the colours of every pixel after the first, so the build stops
    // instead.
    static_assert(sizeof(Rgb) == 3, "the pixels are written as they lie");
    try {
        tools::write_rgb_png(path, image.width, image.height, reinterpret_cast<const std::uint8_t*>(image.pixels.data()));
    } catch (const tools::SourceFault& fault) {
        fail(1, fault.message());
    }
}

const std::uint8_t* embedded_mesh(long n, const std::string& where) {
    if (n < 1 || n > mesh_count) bad_usage(where + ": mesh must be 1 to 7");
    const std::uint8_t* record = mesh_record(static_cast<int>(n));
    // The first 16-bit word of a record is its vertex count, and zero is taken as data not yet
    // built. This is a fault of the data, not of the command line, hence status 1.
    if (read_u16(record) == 0)
        fail(1, where + ": embedded mesh " + std::to_string(n) + " has no vertices (data/meshes.bin not built yet?)");
    return record;
}

// Sheet lines: mesh N | file PATH, pose X,Y,Z,AX,AY,AZ, [shade AX,AY,AZ], [label TEXT...].
std::vector<Frame> read_sheet(const std::string& path, std::vector<std::vector<std::uint8_t>>& loaded) {
    const std::string text = read_file(path);
    std::vector<Frame> frames;
    tools::SourceLines lines(text);
    for (tools::SourceLine line; lines.next(line);) {
        const std::string where = path + ":" + std::to_string(line.number);
        // The comment is cut off before the words are split, so a label cannot contain '#'. Words
        // are split at white space, so the number lists must be written without spaces.
        std::stringstream words{std::string(line.text.substr(0, line.text.find('#')))};
        std::string key;
        Frame frame;
        bool has_mesh = false, has_pose = false;
        while (words >> key) {
            std::string value;
            // A label takes the rest of the line, spaces included, so it must come last: words
            // such as "pose" after it become part of the text. Leading spaces are dropped, and a
            // label without text stays empty.
            if (key == "label") {
                std::getline(words, value);
                frame.label = value.substr(value.find_first_not_of(' ') == std::string::npos ? value.size()
                                                                                            : value.find_first_not_of(' '));
                break;
            }
            if (!(words >> value)) bad_usage(where + ": \"" + key + "\" needs a value");
            if (key == "mesh") {
                frame.record = embedded_mesh(parse_int(value, 1, mesh_count, "mesh"), where);
                frame.mesh_name = "mesh " + value;
                has_mesh = true;
            } else if (key == "file") {
                loaded.push_back(load_record(value));
                // The pointer stays good when `loaded` grows later, because growing moves the
                // inner vectors and their bytes stay where they are. Changing the size of an inner
                // vector would break this.
                frame.record = loaded.back().data();
                frame.mesh_name = value;
                has_mesh = true;
            } else if (key == "pose") {
                frame.pose = parse_pose(value, where);
                has_pose = true;
            } else if (key == "shade") {
                frame.shade_angles = parse_angles(value, where);
                frame.has_shade_angles = true;
            } else {
                bad_usage(where + ": unknown word \"" + key + "\" (mesh, file, pose, shade, label)");
            }
        }
        if (!has_mesh && !has_pose && frame.label.empty()) continue;  // blank or comment line
        if (!has_mesh || !has_pose) bad_usage(where + ": each frame needs a mesh (or file) and a pose");
        frames.push_back(frame);
    }
    if (frames.empty()) fail(1, "sheet " + path + " lists no frames");
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, palette_choice = "grey", sheet, file, pose_text, shade_text;
    // 0 stands for "no --mesh given"; it cannot clash with a real choice because parse_int accepts
    // only 1 and up.
    long mesh = 0, scale = 1, columns = 3;
    Rgb background{0, 0, 0};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        // Each option other than help takes a value, so the check and the step to the next
        // argument are done once for all of them.
        if (i + 1 >= argc) bad_usage(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--mesh") mesh = parse_int(value, 1, mesh_count, "--mesh");
        else if (option == "--file") file = value;
        else if (option == "--pose") pose_text = value;
        else if (option == "--shade-angles") shade_text = value;
        else if (option == "--palette") palette_choice = value;
        else if (option == "--background") background = parse_colour(value);
        else if (option == "--scale") scale = parse_int(value, 1, 8, "--scale");
        else if (option == "--sheet") sheet = value;
        else if (option == "--columns") columns = parse_int(value, 1, 16, "--columns");
        else if (option == "--out") out = value;
        else bad_usage("unknown option " + option);
    }
    if (out.empty()) bad_usage("--out FILE.png is required");

    // Owns the bytes the frames point into, so it is declared here to last until the last
    // render_frame.
    std::vector<std::vector<std::uint8_t>> loaded;
    std::vector<Frame> frames;
    if (!sheet.empty()) {
        if (mesh != 0 || !file.empty() || !pose_text.empty() || !shade_text.empty())
            bad_usage("--sheet takes its meshes and poses from the sheet, not from --mesh, --file, --pose or --shade-angles");
        frames = read_sheet(sheet, loaded);
    } else {
        // True when both were given or neither was, so one test covers both mistakes.
        if ((mesh != 0) == !file.empty()) bad_usage("give exactly one of --mesh N and --file RECORD");
        if (pose_text.empty()) bad_usage("--pose X,Y,Z,AX,AY,AZ is required");
        Frame frame;
        if (mesh != 0) {
            frame.record = embedded_mesh(mesh, "--mesh");
            frame.mesh_name = "mesh " + std::to_string(mesh);
        } else {
            loaded.push_back(load_record(file));
            frame.record = loaded.back().data();
            frame.mesh_name = file;
        }
        frame.pose = parse_pose(pose_text, "--pose");
        if (!shade_text.empty()) {
            frame.shade_angles = parse_angles(shade_text, "--shade-angles");
            frame.has_shade_angles = true;
        }
        frames.push_back(frame);
        // A single picture fills the image by itself, whatever --columns says.
        columns = 1;
    }

    const std::vector<Rgb> palette = make_palette(palette_choice);
    const bool labelled = !sheet.empty();
    bool any_label = false;
    for (const Frame& f : frames) any_label = any_label || !f.label.empty();
    // Gaps are for sheets only, so a single frame comes out at exactly the screen size times the
    // scale.
    const int gap = labelled ? 4 : 0;
    // Space is set aside in all cells as soon as one frame has a label, which keeps the rows even.
    const int label_height = labelled && any_label ? 12 : 0;
    const int cell_width = static_cast<int>(screen_width) * static_cast<int>(scale);
    const int cell_height = static_cast<int>(screen_height) * static_cast<int>(scale) + label_height;
    const int count = static_cast<int>(frames.size());
    // No more columns than frames, so a short sheet has no empty columns. read_sheet refuses an
    // empty sheet, so `across` is at least 1 and the division below is sound.
    const int across = std::min(static_cast<int>(columns), count);
    // Rounds up: 7 frames in 3 columns need (7 + 2) / 3 = 3 rows.
    const int down = (count + across - 1) / across;

    Image image;
    // One gap more than there are cells, so the outer edges get a border too.
    image.width = across * cell_width + (across + 1) * gap;
    image.height = down * cell_height + (down + 1) * gap;
    // The fill shows in the gaps, behind the labels and in unused cells of the last row.
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, Rgb{40, 40, 48});
    for (int i = 0; i < count; ++i) {
        const int left = gap + (i % across) * (cell_width + gap);
        const int top = gap + (i / across) * (cell_height + gap);
        render_frame(frames[i], palette, background, static_cast<int>(scale), image, left, top);
        // The label strip is 12 pixels high and the text 8; starting 10 above the cell's bottom
        // leaves 2 pixels above and below. The width is cut by 4 for the same margin at the sides.
        if (!frames[i].label.empty()) draw_label(frames[i].label, image, left + 2, top + cell_height - 10, cell_width - 4);
    }
    // Written only after every frame has rendered, so a fault in the input leaves no new picture
    // behind.
    write_png(image, out);
    return 0;
}
