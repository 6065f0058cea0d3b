// scene_sheet: one frame from the middle of each of the 43 scenes, taken from a capture's
// raw frames and hashes, laid out as a labelled sheet (docs/scenes.png).
//
//   scene_sheet --raw FILE --hashes FILE --out SHEET.png [--frames DIR]
//
// The raw file holds 64,768 bytes per frame (video memory, then the DAC); the hashes file
// gives each frame's `ticks`, from which the frame nearest the middle of each scene's
// range of ticks is chosen (for scenes 16, 41 and 43 a little off it, see shown_tick). --frames also writes each chosen frame as DIR/scene_NN.png.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "demo/scenes.h"
#include "hardware/hardware.h"
#include "png_file.h"
#include "source_text.h"

namespace {

using gloamwick::scene;
using gloamwick::scene_count;

// A raw frame as the capture writes it: video memory's screen, then the DAC.
constexpr std::size_t video_bytes = gloamwick::mode13h::screen_bytes;
constexpr std::size_t frame_bytes = video_bytes + gloamwick::vga::dac_bytes;
constexpr int width = static_cast<int>(gloamwick::mode13h::width);
constexpr int height = static_cast<int>(gloamwick::mode13h::height);
constexpr int columns = 6;
constexpr int label_height = 20;
constexpr int gap = 4;
constexpr int cell_width = width + gap;
constexpr int cell_height = height + label_height + gap;

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    void put(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint8_t* p = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
};

std::uint8_t eight_bit(std::uint8_t six_bit) { return static_cast<std::uint8_t>((six_bit * 255 + 31) / 63); }

void blit_frame(Image& image, int left, int top, const std::uint8_t* frame) {
    const std::uint8_t* dac = frame + video_bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* c = dac + 3 * frame[y * width + x];
            image.put(left + x, top + y, eight_bit(c[0]), eight_bit(c[1]), eight_bit(c[2]));
        }
}

// Text in the DOS 8x8 font, doubled.
void draw_label(Image& image, int left, int top, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* glyph = gloamwick::data::dos_font + 8 * static_cast<std::uint8_t>(text[i]);
        for (int r = 0; r < 8; ++r)
            for (int k = 0; k < 8; ++k)
                if (glyph[r] & (0x80 >> k))
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            image.put(left + 16 * static_cast<int>(i) + 2 * k + dx, top + 2 * r + dy, 255, 255, 255);
    }
}

bool write_png(const std::string& path, const Image& image) {
    try {
        gloamwick::tools::write_rgb_png(path, image.width, image.height, image.rgb.data());
    } catch (const gloamwick::tools::SourceFault& fault) {
        std::fprintf(stderr, "scene_sheet: %s\n", fault.message().c_str());
        return false;
    }
    return true;
}

// The `ticks` of every frame, in frame order, from a hashes file ("FRAME TICKS HASH"); a
// whole run's file holds some 14,000 lines of about 30 bytes.
constexpr std::size_t max_hashes_bytes = std::size_t{64} << 20;

bool read_ticks(const std::string& path, std::vector<unsigned>& ticks) {
    try {
        const std::string text = gloamwick::tools::read_source_file(path, max_hashes_bytes);
        gloamwick::tools::SourceLines lines(text);
        for (gloamwick::tools::SourceLine line; lines.next(line);) {
            std::istringstream fields{std::string(line.text)};
            unsigned long long frame = 0;
            unsigned t = 0;
            std::string hash;
            if (!(fields >> frame >> t >> hash) || frame != ticks.size())
                gloamwick::tools::fail_at(path, line.number, "not \"FRAME TICKS HASH\" in order");
            ticks.push_back(t);
        }
    } catch (const gloamwick::tools::SourceFault& fault) {
        std::fprintf(stderr, "scene_sheet: %s\n", fault.message().c_str());
        return false;
    }
    return true;
}

// The tick a scene is shown at: its middle, except where the middle does not show what
// the scene is about. At tick speed the logo of scene 16 has melted away long before the
// middle (16 ticks in it is half gone); scene 41's middle is the first tick of a 32-tick
// text period, when the new line is stamped but not yet shown (12 ticks later it stands
// in the flame); by scene 43's middle the bell has passed out of the depth test's reach
// and only its trail is left (48 ticks earlier it is still receding).
unsigned shown_tick(int scene_number, unsigned first_tick, unsigned last_tick) {
    const unsigned middle = (first_tick + last_tick) / 2;
    switch (scene_number) {
    case 16: return first_tick + 16;
    case 41: return middle + 12;
    case 43: return middle - 48;
    default: return middle;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string raw_path, hashes_path, out_path, frames_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* target = arg == "--raw" ? &raw_path : arg == "--hashes" ? &hashes_path
                            : arg == "--out" ? &out_path : arg == "--frames" ? &frames_dir : nullptr;
        if (!target || i + 1 >= argc) {
            std::fputs("usage: scene_sheet --raw FILE --hashes FILE --out SHEET.png [--frames DIR]\n", stderr);
            return 2;
        }
        *target = argv[++i];
    }
    if (raw_path.empty() || hashes_path.empty() || out_path.empty()) {
        std::fputs("usage: scene_sheet --raw FILE --hashes FILE --out SHEET.png [--frames DIR]\n", stderr);
        return 2;
    }
    std::vector<unsigned> ticks;
    if (!read_ticks(hashes_path, ticks)) return 1;
    // The raw frames are read where each chosen one lies: a file, never a pipe or a device.
    try {
        gloamwick::tools::require_regular_file(raw_path);
    } catch (const gloamwick::tools::SourceFault& fault) {
        std::fprintf(stderr, "scene_sheet: %s\n", fault.message().c_str());
        return 1;
    }
    std::ifstream raw(raw_path, std::ios::binary);
    if (!raw) {
        std::fprintf(stderr, "scene_sheet: cannot read %s\n", raw_path.c_str());
        return 1;
    }

    const int rows = (scene_count + columns - 1) / columns;
    Image sheet{columns * cell_width, rows * cell_height, {}};
    sheet.rgb.assign(3 * static_cast<std::size_t>(sheet.width) * sheet.height, 40);
    std::vector<std::uint8_t> frame(frame_bytes);
    unsigned first_tick = 0;
    for (int n = 1; n <= scene_count; ++n) {
        const unsigned last_tick = scene(n).ends_after;
        const unsigned middle = shown_tick(n, first_tick, last_tick);
        first_tick = last_tick + 1;
        // The frame whose ticks lie nearest the middle of the scene.
        std::size_t chosen = ticks.size();
        unsigned best = ~0u;
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            const unsigned distance = ticks[k] > middle ? ticks[k] - middle : middle - ticks[k];
            if (distance < best) {
                best = distance;
                chosen = k;
            }
        }
        if (chosen == ticks.size()) {
            std::fprintf(stderr, "scene_sheet: %s holds no frames\n", hashes_path.c_str());
            return 1;
        }
        raw.seekg(static_cast<std::streamoff>(chosen * frame_bytes));
        if (!raw.read(reinterpret_cast<char*>(frame.data()), frame_bytes)) {
            std::fprintf(stderr, "scene_sheet: %s ends before frame %zu\n", raw_path.c_str(), chosen);
            return 1;
        }
        const int left = ((n - 1) % columns) * cell_width + gap / 2;
        const int top = ((n - 1) / columns) * cell_height + gap / 2;
        draw_label(sheet, left + 2, top + 2, std::to_string(n) + "  t " + std::to_string(ticks[chosen]));
        blit_frame(sheet, left, top + label_height, frame.data());
        if (!frames_dir.empty()) {
            Image single{width, height, std::vector<std::uint8_t>(3 * width * height)};
            blit_frame(single, 0, 0, frame.data());
            char name[32];
            std::snprintf(name, sizeof name, "/scene_%02d.png", n);
            if (!write_png(frames_dir + name, single)) return 1;
        }
    }
    return write_png(out_path, sheet) ? 0 : 1;
}
