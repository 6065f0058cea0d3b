/*
 * Turns a report on the running program into lines of text and draws such lines on a translucent
 * panel over the picture. The text is made without SDL, so drawing takes whatever lines it is
 * given. Drawing measures the panel in font pixels, picks a whole-number scale from the output's
 * height, fills the panel and then copies one glyph per byte from a font texture. That texture is
 * built on first use and kept for as long as the same renderer is passed. Drawing functions return
 * false with the error text set when an SDL call they check fails.
 */
#include "host/desktop/overlay.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "data/embedded.h"
#include "host/core/session.h"
#include "host/core/scene_captions.h"

namespace gloamwick::host {
namespace {

constexpr int glyph_size = 8;      // the DOS font's cells: 8 x 8 pixels
constexpr int atlas_columns = 16;  // 16 x 16 glyphs in the font texture
constexpr int line_pitch = 10;     // font pixels from one line to the next
constexpr int padding = 4;         // font pixels between the panel's edge and the text
constexpr int margin = 4;          // font pixels between the window's edge and the panel
constexpr char small_square = char(0xFE);
constexpr char middle_dot = char(0xFA);

// Text beyond 95 characters is cut off, since snprintf keeps the last byte of the buffer for the
// terminator.
std::string format(const char* pattern, auto... values) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

}  // namespace

// Gives four lines with a song and three without, plus one more while paused, so the panel's
// height changes with the state.
std::vector<std::string> overlay_lines(const OverlayReport& report) {
    std::vector<std::string> lines;
    lines.push_back(format("scene %d/%d  %s", report.scene, scene_count, scene_caption(report.scene)));
    lines.push_back(format("ticks %u  frame %llu  %.1f fps", unsigned{report.ticks},
                           static_cast<unsigned long long>(report.frame), report.frames_per_second));
    if (report.song) {
        lines.push_back(format("song order %d  pattern %d  row %d", report.song->order, report.song->pattern,
                               report.song->row));
        // One cell per voice the card mixes: a small square while it runs, a dot while stopped.
        std::string voices = format("voices %d  ", report.mixed_voices);
        // The bound of 32 keeps the shift within bits 0 to 31, even if more voices are reported.
        for (int v = 0; v < report.mixed_voices && v < 32; ++v)
            voices += (report.sounding_voices >> v) & 1u ? small_square : middle_dot;
        lines.push_back(voices);
    } else {
        lines.push_back("song  none: no sound card, silent");
    }
    if (report.paused_seconds) lines.push_back(format("PAUSED %.1f s   . , step a frame", *report.paused_seconds));
    return lines;
}

// Rounds to the nearest multiple of 400 rows: 599 gives 1, 600 gives 2, 1080 gives 3. Below 200
// the division gives 0, which is raised to 1.
int overlay_scale(int output_height) { return std::max(1, (output_height + 200) / 400); }

// SDL frees a renderer's textures along with it, so the overlay has to go while its renderer still
// stands.
Overlay::~Overlay() {
    if (font_) SDL_DestroyTexture(font_);
}

// A texture belongs to the renderer that made it, so a different renderer means a rebuild. After a
// failure the pointer is null, and the next call tries again.
bool Overlay::make_font(SDL_Renderer* renderer, std::string& error) {
    if (font_ && renderer_ == renderer) return true;
    if (font_) SDL_DestroyTexture(font_);
    font_ = nullptr;
    renderer_ = renderer;
    constexpr int atlas_size = atlas_columns * glyph_size;
    std::array<std::uint32_t, atlas_size * atlas_size> pixels{};
    // Glyph c in row c / 16, column c % 16; byte 8c + r is its row r, leftmost pixel in bit 7.
    for (int c = 0; c < 256; ++c)
        for (int r = 0; r < glyph_size; ++r) {
            // For 'A', code 65, the bytes are 520 to 527, and they land in the cell at x 8, y 32
            // of the texture.
            const std::uint8_t bits = data::dos_font[glyph_size * c + r];
            for (int x = 0; x < glyph_size; ++x)
                if (bits & (0x80u >> x))
                    pixels[std::size_t((c / atlas_columns * glyph_size + r) * atlas_size + c % atlas_columns * glyph_size + x)] =
                        0xFFFFFFFFu;
        }
    // Set pixels are opaque white so that the colour modulation in draw_text can tint them; the
    // rest stay zero, hence transparent.
    font_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, atlas_size, atlas_size);
    if (!font_ || SDL_UpdateTexture(font_, nullptr, pixels.data(), atlas_size * 4) != 0 ||
        SDL_SetTextureBlendMode(font_, SDL_BLENDMODE_BLEND) != 0) {
        error = std::string("cannot make the overlay's font texture (") + SDL_GetError() + ")";
        if (font_) SDL_DestroyTexture(font_);
        font_ = nullptr;
        return false;
    }
    SDL_SetTextureScaleMode(font_, SDL_ScaleModeNearest);
    return true;
}

bool Overlay::draw_text(SDL_Renderer* renderer, const std::string& text, int x, int y, int scale, std::string& error) {
    if (!make_font(renderer, error)) return false;
    SDL_SetTextureColorMod(font_, 255, 226, 160);  // warm white, easy on the eye over the picture
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the cast, 0xFE could be negative where char is signed, and the cell would fall
        // outside the texture. As 254 it selects column 14, row 15.
        const auto c = static_cast<unsigned char>(text[i]);
        const SDL_Rect glyph{c % atlas_columns * glyph_size, c / atlas_columns * glyph_size, glyph_size, glyph_size};
        const SDL_Rect target{x + int(i) * glyph_size * scale, y, glyph_size * scale, glyph_size * scale};
        if (SDL_RenderCopy(renderer, font_, &glyph, &target) != 0) {
            error = std::string("cannot draw the overlay (") + SDL_GetError() + ")";
            return false;
        }
    }
    return true;
}

bool Overlay::draw(SDL_Renderer* renderer, const std::vector<std::string>& lines, std::string& error, PanelPlace place) {
    // Leaving here also keeps lines.size() - 1 below from wrapping round.
    if (lines.empty()) return true;
    if (!make_font(renderer, error)) return false;
    int output_width = 0, output_height = 0;
    if (SDL_GetRendererOutputSize(renderer, &output_width, &output_height) != 0) {
        error = std::string("cannot read the window's size (") + SDL_GetError() + ")";
        return false;
    }
    std::size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    const int panel_width = 2 * padding + int(longest) * glyph_size;  // in font pixels
    // The last line adds only its glyph height, not a full pitch: four lines take 8 + 30 + 8 = 46
    // font pixels.
    const int panel_height = 2 * padding + int(lines.size() - 1) * line_pitch + glyph_size;
    int scale = overlay_scale(output_height);
    // A centred panel shrinks to the largest whole scale that fits, but never below 1, so a very
    // small window can still cut it off. At 1280 x 720 the scale starts at 2; a panel 696 wide
    // allows 1272 / 696 = 1, so 1 is used.
    if (place == PanelPlace::centre)
        scale = std::max(1, std::min({scale, (output_width - 2 * margin) / panel_width, (output_height - 2 * margin) / panel_height}));
    SDL_Rect panel{margin * scale, margin * scale, panel_width * scale, panel_height * scale};
    if (place == PanelPlace::centre) {
        panel.x = (output_width - panel.w) / 2;
        panel.y = (output_height - panel.h) / 2;
    }
    const bool filled = SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND) == 0 &&
                        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 184) == 0 && SDL_RenderFillRect(renderer, &panel) == 0;
    // Blending is switched off on failure too, so that later fills are not left translucent; the
    // glyphs blend by their texture's own mode.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    if (!filled) {
        error = std::string("cannot draw the overlay (") + SDL_GetError() + ")";
        return false;
    }
    for (std::size_t l = 0; l < lines.size(); ++l)
        if (!draw_text(renderer, lines[l], panel.x + padding * scale, panel.y + (padding + int(l) * line_pitch) * scale,
                       scale, error))
            return false;
    return true;
}

}  // namespace gloamwick::host
