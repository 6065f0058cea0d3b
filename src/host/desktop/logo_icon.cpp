#include "host/desktop/logo_icon.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace gloamwick::host {
namespace {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

// The columns and rows of the logo's first letter: the first run of columns holding ink,
// ended by an empty column, and the rows where that run has ink.
struct Box {
    int left = 0, right = -1, top = 0, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Box first_letter(const std::uint8_t* logo) {
    auto column_has_ink = [&](int x) {
        for (int y = 0; y < logo_height; ++y)
            if (logo[std::size_t(y) * logo_width + x] != 0) return true;
        return false;
    };
    Box box;
    int x = 0;
    while (x < logo_width && !column_has_ink(x)) ++x;
    box.left = x;
    while (x < logo_width && column_has_ink(x)) ++x;
    box.right = x - 1;
    box.top = logo_height;
    for (int y = 0; y < logo_height; ++y)
        for (int c = box.left; c <= box.right; ++c)
            if (logo[std::size_t(y) * logo_width + c] != 0) {
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// One icon of `size` pixels: each output pixel is the average of 8 x 8 samples, so the
// letter's pixels stay sharp squares at large sizes and blend evenly at small ones, and the
// rounded corners are smooth.
std::vector<std::uint8_t> render_icon(int size, const std::uint8_t* logo,
                                      const std::uint8_t* palettes, const Box& letter) {
    constexpr int samples = 8;
    const double radius = size * 0.18;
    // The letter fills 80% of the square's height, centred, its pixels square.
    const double scale = 0.8 * size / std::max(letter.width(), letter.height());
    const double letter_x = (size - letter.width() * scale) / 2, letter_y = (size - letter.height() * scale) / 2;
    auto widen = [](std::uint8_t v) { return double((v << 2) | (v >> 4)); };
    const Rgba background{16, 6, 20, 255};  // a night purple, darker than any ink of the ramp

    std::vector<std::uint8_t> pixels(std::size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgba sum;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const double px = x + (sx + 0.5) / samples, py = y + (sy + 0.5) / samples;
                    // Inside the rounded square: the distance to the nearest corner centre.
                    const double cx = std::clamp(px, radius, size - radius), cy = std::clamp(py, radius, size - radius);
                    if ((px - cx) * (px - cx) + (py - cy) * (py - cy) > radius * radius) continue;
                    Rgba colour = background;
                    const int lx = int(std::floor((px - letter_x) / scale)), ly = int(std::floor((py - letter_y) / scale));
                    if (lx >= 0 && ly >= 0 && lx < letter.width() && ly < letter.height()) {
                        const std::uint8_t value = logo[std::size_t(letter.top + ly) * logo_width + letter.left + lx] & 63;
                        if (value != 0) {
                            const std::uint8_t* p = palettes + 3 * value;  // palette 1
                            colour = {widen(p[0]), widen(p[1]), widen(p[2]), 255};
                        }
                    }
                    sum.r += colour.r;
                    sum.g += colour.g;
                    sum.b += colour.b;
                    sum.a += colour.a;
                }
            // Colours are averaged premultiplied by coverage, then divided back out.
            std::uint8_t* out = pixels.data() + (std::size_t(y) * size + x) * 4;
            const double n = samples * samples, coverage = sum.a / 255;
            auto channel = [&](double total) {
                return std::uint8_t(coverage > 0 ? std::lround(std::min(255.0, total / coverage)) : 0);
            };
            out[0] = channel(sum.r);
            out[1] = channel(sum.g);
            out[2] = channel(sum.b);
            out[3] = std::uint8_t(std::lround(sum.a / n));
        }
    return pixels;
}

}  // namespace

std::vector<std::uint8_t> logo_icon(int size, const std::uint8_t* logo, const std::uint8_t* palettes) {
    const Box letter = first_letter(logo);
    if (letter.width() <= 0 || letter.height() <= 0) return {};
    return render_icon(size, logo, palettes, letter);
}

}  // namespace gloamwick::host
