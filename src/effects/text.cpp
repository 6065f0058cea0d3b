// The bitmap font at work: a TextLine (a length byte, then that many characters) drawn
// glyph by glyph into ColourBuffer for the credits and overlays, or into FlameBuffer for
// the finale, where the flame burns it. A glyph pixel is ink exactly when its low 6 bits
// are not 0; transparent pixels leave the target as it was.
#include "data/embedded.h"
#include "effects/effects.h"

namespace gloamwick {
namespace {

constexpr int glyph_rows = 16;
constexpr int glyph_columns = 8;
constexpr int glyph_bytes = glyph_rows * glyph_columns;
constexpr int narrow_glyph = 'I' - 'A';    // the one glyph drawn 4 columns wide
constexpr int narrow_columns = 4;
constexpr int blank_columns = 8;           // advance for a character that has no glyph
constexpr int flame_space_columns = 9;     // a space in the flame, one more than a letter
constexpr std::uint8_t ink_bits = 63;

// The glyph of character c, or nullptr for a character outside A-Z.
const std::uint8_t* glyph_of(std::uint8_t c) {
    if (c < 'A' || c > 'Z') return nullptr;
    return data::font + glyph_bytes * (c - 'A');
}

int glyph_width(std::uint8_t c) { return c - 'A' == narrow_glyph ? narrow_columns : glyph_columns; }

// The one glyph walk: each character of the TextLine in turn from `target`, every ink
// pixel of its glyph handed to stamp(p, r, k, v) with p the glyph's origin, r and k its
// row and column in the glyph and v its value. A space advances `space_columns`, any
// other character without a glyph blank_columns; a glyph its own width.
template <class Stamp>
void walk_glyphs(const std::uint8_t* line, std::uint16_t target, int space_columns, Stamp stamp) {
    const int length = line[0];
    std::uint16_t p = target;
    for (int i = 0; i < length; ++i) {
        const std::uint8_t c = line[1 + i];
        const std::uint8_t* glyph = glyph_of(c);
        if (!glyph) {
            p = static_cast<std::uint16_t>(p + (c == ' ' ? space_columns : blank_columns));
            continue;
        }
        const int width = glyph_width(c);
        for (int r = 0; r < glyph_rows; ++r)
            for (int k = 0; k < width; ++k) {
                const std::uint8_t v = glyph[glyph_columns * r + k];
                if ((v & ink_bits) != 0) stamp(p, r, k, v);
            }
        p = static_cast<std::uint16_t>(p + width);
    }
}

}  // namespace

void draw_text(const TextState& text, FrameBuffers& buffers, std::uint16_t target) {
    const std::uint8_t* line = data::credit_lines + text.text_line;
    walk_glyphs(line, target, blank_columns, [&](std::uint16_t p, int r, int k, std::uint8_t v) {
        // Offsets are 16-bit, as in the 64 KB segment the buffer fills.
        const auto at = static_cast<std::uint16_t>(p + screen_width * r + k);
        buffers.colour_buffer[at] = static_cast<std::uint8_t>(v | overlay_colours);
    });
}

void draw_flame_text(TextState& text, FrameBuffers& buffers, std::uint16_t target) {
    const std::uint8_t* line = data::closing_lines + text.text_line;
    text.next_text_line = static_cast<std::uint16_t>(text.text_line + line[0] + 1);
    // The flame shows its buffer upside down, so glyph row r goes r rows above the target
    // row and the letter stands upright on the screen. The raw ink values go in; the
    // flame's display adds the overlay colours itself.
    walk_glyphs(line, target, flame_space_columns, [&](std::uint16_t p, int r, int k, std::uint8_t v) {
        const auto at = static_cast<std::uint16_t>(p - flame_row_bytes * r + k);
        if (at < buffers.flame_buffer.size()) buffers.flame_buffer[at] = v;
    });
}

}  // namespace gloamwick
