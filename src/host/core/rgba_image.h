// An RGBA picture the hosts' panels are drawn into (r, g, b, a bytes, row after row: what
// a browser's ImageData holds and what an SDL texture or a PNG takes), with the few
// primitives the study views need: filled boxes, lines and text in the DOS font.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace gloamwick::host {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0xFF;
};

// The DOS text font's cells, which every panel's text uses: 8 x 8 pixels.
inline constexpr int glyph_size = 8;

class RgbaImage {
public:
    RgbaImage() = default;
    RgbaImage(int width, int height, Rgba fill = {}) { resize(width, height, fill); }
    void resize(int width, int height, Rgba fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint8_t* data() { return pixels_.data(); }
    const std::uint8_t* data() const { return pixels_.data(); }
    Rgba pixel(int x, int y) const;

    // Each clips to the image.
    void set(int x, int y, Rgba colour);
    void fill(int x, int y, int width, int height, Rgba colour);
    void frame(int x, int y, int width, int height, Rgba colour);  // a one-pixel outline
    // A line from (x0, y0) to (x1, y1), both ends included.
    void line(int x0, int y0, int x1, int y1, Rgba colour);
    // Text in the DOS font with its top left at (x, y), 8 pixels a character, each byte a
    // character code of the font; the cells' clear pixels are left as they are.
    void text(int x, int y, std::string_view characters, Rgba colour);
    // `source` (another image) with its top left at (x, y).
    void paste(int x, int y, const RgbaImage& source);

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace gloamwick::host
