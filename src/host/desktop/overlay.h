// The study overlay: what the demo is doing at the frame shown (scene, ticks, frame, the
// song's position, the card's voices), drawn into the window over the picture with the
// DOS text font at a whole multiple of its size. It is drawn by the host after the screen,
// so the emulated screen, and every hash and capture of it, never contains it.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gloamwick::host {

// The song's position as the pattern player stands at the frame.
struct SongPosition {
    int order = 0;    // index into the order list
    int pattern = 0;  // the pattern that order plays
    int row = 0;      // 0-63
};

struct OverlayReport {
    int scene = 1;                        // 1 to 43
    std::uint16_t ticks = 0;              // the `ticks` the frame's end test read
    std::uint64_t frame = 0;              // the frame of the straight run, from 0, as captures number them
    double frames_per_second = 0;         // frames shown per second of the host's clock
    std::optional<SongPosition> song;     // nothing without a sound card
    int mixed_voices = 0;                 // the card's active-voice count (14-32)
    std::uint32_t sounding_voices = 0;    // bit v: voice v is running
    std::optional<double> paused_seconds; // how long the picture has stood still, while paused
};

// The overlay's text, one string per line, in the DOS font's character codes.
std::vector<std::string> overlay_lines(const OverlayReport& report);

// How many window pixels each font pixel takes in an output `height` pixels high: the text
// keeps about the same share of the window at every size, each pixel a sharp square.
int overlay_scale(int output_height);

// Where a panel of lines goes: the overlay at the top left, the help in the middle (its
// text made smaller where it would not fit across).
enum class PanelPlace { top_left, centre };

class Overlay {
public:
    Overlay() = default;
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Draws `lines` on a dark panel at the top left of the output (or in its middle);
    // false with `error` set when SDL cannot (the font texture is made on the first call,
    // for that renderer).
    bool draw(SDL_Renderer* renderer, const std::vector<std::string>& lines, std::string& error,
              PanelPlace place = PanelPlace::top_left);
    // One line of text in the DOS font, its top left at (x, y), each font pixel `scale`
    // output pixels square, in the overlay's warm white.
    bool draw_text(SDL_Renderer* renderer, const std::string& text, int x, int y, int scale, std::string& error);

private:
    bool make_font(SDL_Renderer* renderer, std::string& error);

    SDL_Renderer* renderer_ = nullptr;  // the renderer the font texture belongs to
    SDL_Texture* font_ = nullptr;       // 256 glyphs of 8 x 8 in a 128 x 128 atlas, white on clear
};

}  // namespace gloamwick::host
