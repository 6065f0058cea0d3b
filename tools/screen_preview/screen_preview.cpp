// Renders the screen assets as pictures: docs/palettes.png (the six palettes as swatches),
// docs/font.png (every glyph and a credit screen in the start-up red ramp) and
// docs/logo.png (the logo through palette 1, then after passes of blur_logo).
// Usage: screen_preview --data DIR --out DIR   (DIR holding palettes.bin, font.bin, ...)
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "pc/pc.h"
#include "png_file.h"
#include "source_text.h"

namespace {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// A 6-bit DAC intensity as an 8-bit one.
std::uint8_t widen(std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

struct Image {
    int width, height;
    std::vector<Rgb> pixels;
    Image(int w, int h, Rgb background) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, background) {}
    void fill(int x, int y, int w, int h, Rgb c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (i >= 0 && j >= 0 && i < width && j < height) pixels[static_cast<std::size_t>(j) * width + i] = c;
    }
};

bool write_png(const std::string& path, const Image& image) {
    static_assert(sizeof(Rgb) == 3, "the pixels are written as they lie");
    try {
        gloamwick::tools::write_rgb_png(path, image.width, image.height,
                                        reinterpret_cast<const std::uint8_t*>(image.pixels.data()));
    } catch (const gloamwick::tools::SourceFault& fault) {
        std::fprintf(stderr, "screen_preview: %s\n", fault.message().c_str());
        return false;
    }
    return true;
}

bool read_asset(const std::string& path, std::size_t size, std::vector<std::uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) bytes.clear();
    if (bytes.size() != size) {
        std::fprintf(stderr, "screen_preview: %s should hold %zu bytes, found %zu\n", path.c_str(), size, bytes.size());
        return false;
    }
    return true;
}

Rgb palette_colour(const std::vector<std::uint8_t>& palettes, int palette, int entry) {
    const std::uint8_t* p = palettes.data() + 192 * (palette - 1) + 3 * entry;
    return {widen(p[0]), widen(p[1]), widen(p[2])};
}

Rgb red_ramp(std::uint8_t overlay_value) { return {widen(overlay_value & 63), 0, 0}; }

// Six rows of 64 swatches, palette 1 at the top, with a thin black gap between rows.
Image render_palettes(const std::vector<std::uint8_t>& palettes) {
    constexpr int swatch = 12, row = 40, gap = 6;
    Image image(64 * swatch, 6 * (row + gap) - gap, {24, 24, 24});
    for (int p = 1; p <= 6; ++p)
        for (int i = 0; i < 64; ++i) image.fill(i * swatch, (p - 1) * (row + gap), swatch, row, palette_colour(palettes, p, i));
    return image;
}

// The text routines draw from the embedded lines; the preview draws glyphs directly with
// the same rule (ink where the low 6 bits are set, I four columns wide).
void draw_word(Image& image, const std::vector<std::uint8_t>& font, const char* word, int x, int y, int scale) {
    for (const char* c = word; *c; ++c) {
        if (*c == ' ') {
            x += 9 * scale;
            continue;
        }
        const int g = *c - 'A';
        const int width = g == 8 ? 4 : 8;
        for (int r = 0; r < 16; ++r)
            for (int k = 0; k < width; ++k) {
                const std::uint8_t v = font[static_cast<std::size_t>(128 * g + 8 * r + k)];
                if (v & 63) image.fill(x + k * scale, y + r * scale, scale, scale, red_ramp(static_cast<std::uint8_t>(v | 64)));
            }
        x += width * scale;
    }
}

Image render_font(const std::vector<std::uint8_t>& font) {
    constexpr int scale = 4;
    Image image(13 * 10 * scale + 2 * scale, 2 * 20 * scale + 60 * scale / 2 + 40, {0, 0, 0});
    for (int g = 0; g < 26; ++g) {
        const char letter[2] = {static_cast<char>('A' + g), 0};
        draw_word(image, font, letter, scale + (g % 13) * 10 * scale, scale + (g / 13) * 20 * scale, scale);
    }
    // A credit screen as the demo shows it, at twice the size: role, "BY", handle.
    const int y = 2 * 20 * scale + 10;
    draw_word(image, font, "MUSIC", image.width / 2 - 36, y, 2);
    draw_word(image, font, "BY", image.width / 2 - 16, y + 40, 2);
    draw_word(image, font, "TARVEK", image.width / 2 - 48, y + 80, 2);
    return image;
}

// The logo through palette 1, three times enlarged: sharp, then after 4 and 16 passes of
// blur_logo run on the emulated screen exactly as the demo runs it.
Image render_logo(const std::vector<std::uint8_t>& palettes, const std::vector<std::uint8_t>& logo) {
    using gloamwick::logo_height, gloamwick::logo_width;
    constexpr int scale = 3, border = 8;
    const int stages[] = {0, 4, 16};
    Image image(logo_width * scale + 2 * border, 3 * (logo_height * scale + border) + border, {0, 0, 0});
    auto machine = std::make_unique<gloamwick::pc::Pc>();
    std::uint8_t* screen = machine->video_memory();
    // The logo's row r in video memory, where the demo puts it.
    auto row = [&](std::uint32_t r) {
        return screen + gloamwick::screen_offset(gloamwick::logo_left, gloamwick::logo_top + r);
    };
    for (std::uint32_t r = 0; r < logo_height; ++r) std::memcpy(row(r), logo.data() + logo_width * r, logo_width);
    int passes = 0;
    for (int s = 0; s < 3; ++s) {
        while (passes < stages[s]) {
            gloamwick::blur_logo(*machine);
            ++passes;
        }
        const int top = border + s * (logo_height * scale + border);
        for (std::uint32_t r = 0; r < logo_height; ++r)
            for (std::uint32_t x = 0; x < logo_width; ++x)
                image.fill(border + x * scale, top + r * scale, scale, scale,
                           palette_colour(palettes, 1, row(r)[x] & gloamwick::vga::dac_component_mask));
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data_dir, out_dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            data_dir = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out_dir = argv[++i];
        } else {
            std::fprintf(stderr, "screen_preview: unknown option %s (usage: --data DIR --out DIR)\n", argv[i]);
            return 2;
        }
    }
    if (data_dir.empty() || out_dir.empty()) {
        std::fprintf(stderr, "screen_preview: both --data DIR and --out DIR are required\n");
        return 2;
    }
    std::vector<std::uint8_t> palettes, font, logo;
    if (!read_asset(data_dir + "/palettes.bin", 1152, palettes) || !read_asset(data_dir + "/font.bin", 3328, font) ||
        !read_asset(data_dir + "/logo.bin", 8192, logo))
        return 1;
    const bool written = write_png(out_dir + "/palettes.png", render_palettes(palettes)) &&
                         write_png(out_dir + "/font.png", render_font(font)) &&
                         write_png(out_dir + "/logo.png", render_logo(palettes, logo));
    return written ? 0 : 1;
}
