// The control bar: a strip over the bottom of the picture that a click or a pointer move
// brings up, with play/pause, the time as m:ss / 4:34, the timeline (the scenes' starts
// marked, the part already mapped for quick seeking a little brighter) and fullscreen.
// Like the overlay it is drawn by the host into the window after the screen, so the
// emulated screen, and every hash and capture of it, never contains it.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/desktop/overlay.h"

namespace gloamwick::host {

// What the bar shows.
struct BarView {
    bool paused = false;
    std::uint64_t shown_ms = 0;         // the demo's time of the frame shown
    std::uint64_t total_ms = 0;         // the whole run's
    double mapped = 0;                  // the share of the run the timeline has mapped
    std::vector<double> scene_starts;   // where scenes 2 to 43 start, as shares of the run
};

// Where the bar's parts lie in the window's drawable area, in its pixels.
struct BarLayout {
    int scale = 1;             // output pixels a font pixel
    SDL_Rect bar{};            // the whole strip, along the bottom of the picture
    SDL_Rect play{};           // play/pause
    SDL_Rect time{};           // "m:ss / m:ss"
    SDL_Rect timeline{};       // the part a click seeks in (the bar's full height)
    SDL_Rect fullscreen{};
};

// The bar over the bottom of `picture` (where the screen is drawn) in an output
// `output_height` pixels high: 16 font pixels tall, at the overlay's scale (or smaller,
// where the picture is narrow).
BarLayout bar_layout(const SDL_Rect& picture, int output_height);

enum class BarPart { outside, bar, play, timeline, fullscreen };
BarPart bar_part_at(const BarLayout& layout, int x, int y);
// The share of the run at `x` on the timeline, 0 at its left end to 1 at its right.
double timeline_share(const BarLayout& layout, int x);

// "1:23 / 4:34".
std::string bar_time(std::uint64_t shown_ms, std::uint64_t total_ms);

// Draws the bar; false with `error` set when SDL cannot.
bool draw_control_bar(SDL_Renderer* renderer, Overlay& font, const BarLayout& layout, const BarView& view,
                      std::string& error);

}  // namespace gloamwick::host
