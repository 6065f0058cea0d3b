// The panels' RGBA picture and its drawing primitives.
#include "host/core/rgba_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data/embedded.h"

namespace gloamwick::host {

void RgbaImage::resize(int width, int height, Rgba fill) {
    // A negative size becomes 0, which leaves an empty picture that the drawing methods clip
    // everything against.
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    pixels_.resize(std::size_t(width_) * std::size_t(height_) * 4);
    // Every pixel is written again, since old ones would sit at wrong places once the row length
    // changes. `this->` is needed because the parameter hides the method's name.
    this->fill(0, 0, width_, height_, fill);
}

Rgba RgbaImage::pixel(int x, int y) const {
    // Outside the picture the answer is transparent black, not an error.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const std::uint8_t* p = &pixels_[(std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void RgbaImage::set(int x, int y, Rgba colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = &pixels_[(std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 4];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = colour.a;
}

void RgbaImage::fill(int x, int y, int width, int height, Rgba colour) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, width_), y1 = std::min(y + height, height_);
    // Without this, a box wholly to the right would still form a row address from x0, which may
    // lie beyond the pixels. Rows need no such test, as their loop does not run when y1 <= y0.
    if (x1 <= x0) return;
    const std::uint8_t value[4] = {colour.r, colour.g, colour.b, colour.a};
    for (int row = y0; row < y1; ++row) {
        std::uint8_t* p = &pixels_[(std::size_t(row) * std::size_t(width_) + std::size_t(x0)) * 4];
        for (int column = x0; column < x1; ++column, p += 4) std::memcpy(p, value, 4);
    }
}

// The corners are written twice, which does no harm because fill() overwrites and does not blend.
void RgbaImage::frame(int x, int y, int width, int height, Rgba colour) {
    fill(x, y, width, 1, colour);
    fill(x, y + height - 1, width, 1, colour);
    fill(x, y, 1, height, colour);
    fill(x + width - 1, y, 1, height, colour);
}

// Bresenham's walk: the major axis one pixel a step, the error term deciding the minor.
void RgbaImage::line(int x0, int y0, int x1, int y1, Rgba colour) {
    // dy is kept negative, so one error term serves both axes. From (0, 0) to (3, 1) the error
    // starts at 3 - 1 = 2, and the pixels are (0, 0), (1, 0), (2, 1) and (3, 1).
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        set(x0, y0, colour);
        if (x0 == x1 && y0 == y1) return;
        // Taken once, before either step changes the error, so that both tests judge the same
        // position and one pass can move diagonally.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

// Byte 8c + r of the font is row r of character c, its leftmost pixel in bit 7.
void RgbaImage::text(int x, int y, std::string_view characters, Rgba colour) {
    for (std::size_t i = 0; i < characters.size(); ++i) {
        // Unsigned, so that codes from 80h up index forward into the font.
        const auto c = static_cast<unsigned char>(characters[i]);
        for (int r = 0; r < glyph_size; ++r) {
            const std::uint8_t bits = data::dos_font[glyph_size * c + r];
            for (int column = 0; column < glyph_size; ++column)
                if (bits & (0x80u >> column)) set(x + int(i) * glyph_size + column, y + r, colour);
        }
    }
}

void RgbaImage::paste(int x, int y, const RgbaImage& source) {
    for (int row = 0; row < source.height_; ++row) {
        const int target_y = y + row;
        if (target_y < 0 || target_y >= height_) continue;
        // The source columns that land inside: with x = -3, a source 10 wide and a picture 20
        // wide, columns 3 to 9 go to 0 to 6.
        const int x0 = std::max(0, -x), x1 = std::min(source.width_, width_ - x);
        if (x1 <= x0) continue;
        // Whole pixels are copied, alpha included, with no blending; memcpy needs the two pictures
        // to be different ones.
        std::memcpy(&pixels_[(std::size_t(target_y) * std::size_t(width_) + std::size_t(x + x0)) * 4],
                    &source.pixels_[(std::size_t(row) * std::size_t(source.width_) + std::size_t(x0)) * 4],
                    std::size_t(x1 - x0) * 4);
    }
}

}  // namespace gloamwick::host
