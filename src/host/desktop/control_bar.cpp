/*
 * Lays out a control bar along the bottom of the picture, tells which part a point falls on and
 * draws the bar with SDL. bar_layout() turns sizes in font pixels into output rectangles, and the
 * hit test, the timeline's share and the drawing all read that one layout, so what is drawn is
 * what a click finds. Positions on the timeline are shares from 0 to 1 across its width less one
 * pixel, both when a click is read and when the track is drawn. Drawing stops at the first failure
 * and reports it through `error`.
 */
#include "host/desktop/control_bar.h"

#include <algorithm>

#include "host/core/run_time.h"

namespace gloamwick::host {
namespace {

constexpr int bar_height = 16;     // font pixels
constexpr int button_size = 12;    // font pixels, square
constexpr int gap = 4;             // font pixels between the parts
constexpr int glyph_size = 8;
constexpr int time_characters = 11;  // "m:ss / m:ss" (longer times push the timeline right)
constexpr int narrowest_timeline = 24;

// The right and bottom edges are outside: x 10 with width 5 covers 10 to 14, so adjoining
// rectangles never both claim a pixel.
bool inside(const SDL_Rect& rect, int x, int y) {
    return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

// Fills `rect` in a colour; false when SDL cannot.
bool fill(SDL_Renderer* renderer, const SDL_Rect& rect, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return SDL_SetRenderDrawColor(renderer, r, g, b, a) == 0 && SDL_RenderFillRect(renderer, &rect) == 0;
}

// The warm white of the overlay's text.
bool fill_light(SDL_Renderer* renderer, const SDL_Rect& rect) { return fill(renderer, rect, 255, 226, 160); }

// A right-pointing triangle filling `box`'s middle: one column at a time, each a little shorter.
bool draw_play(SDL_Renderer* renderer, const SDL_Rect& box) {
    const int height = box.h * 3 / 4, width = height * 7 / 8;
    const int left = box.x + (box.w - width) / 2, top = box.y + (box.h - height) / 2;
    bool drawn = true;
    for (int x = 0; drawn && x < width; ++x) {
        // Half the column's height, falling linearly to the right. In a 12-pixel box the triangle
        // is 9 high and 7 wide: the first column gets half = 4 and is 9 tall, the last gets 0 and
        // is 1 tall. The 2 * half + 1 keeps each column centred on the same row.
        const int half = (height * (width - x) / width) / 2;
        drawn = fill_light(renderer, SDL_Rect{left + x, top + height / 2 - half, 1, 2 * half + 1});
    }
    return drawn;
}

// Two upright bars.
bool draw_pause(SDL_Renderer* renderer, const SDL_Rect& box) {
    // In a 12-pixel box the bars are 3 wide and 9 high, at offsets 2 and 7, which leaves 2 pixels
    // between them.
    const int height = box.h * 3 / 4, width = std::max(1, box.w / 4);
    const int top = box.y + (box.h - height) / 2;
    return fill_light(renderer, SDL_Rect{box.x + box.w / 2 - width - width / 2, top, width, height}) &&
           fill_light(renderer, SDL_Rect{box.x + box.w / 2 + width / 2, top, width, height});
}

// Four corners of a frame.
bool draw_fullscreen(SDL_Renderer* renderer, const SDL_Rect& box, int scale) {
    // Each corner is a horizontal and a vertical stroke, a third of the box long and one font
    // pixel thick.
    const int arm = box.w / 3, thick = std::max(1, scale);
    const int right = box.x + box.w, bottom = box.y + box.h;
    const SDL_Rect strokes[] = {
        {box.x, box.y, arm, thick}, {box.x, box.y, thick, arm},
        {right - arm, box.y, arm, thick}, {right - thick, box.y, thick, arm},
        {box.x, bottom - thick, arm, thick}, {box.x, bottom - arm, thick, arm},
        {right - arm, bottom - thick, arm, thick}, {right - thick, bottom - arm, thick, arm},
    };
    bool drawn = true;
    for (const SDL_Rect& stroke : strokes) drawn = drawn && fill_light(renderer, stroke);
    return drawn;
}

}  // namespace

BarLayout bar_layout(const SDL_Rect& picture, int output_height) {
    BarLayout layout;
    const int fixed = gap + button_size + gap + time_characters * glyph_size + 2 * gap + narrowest_timeline + 2 * gap +
                      button_size + gap;
    // The fixed parts with the narrowest timeline take 164 font pixels, so a picture 640 wide
    // allows a scale of at most 640 / 164 = 3, even if the overlay's text is larger. Below 164 the
    // scale stays 1 and the timeline gives way.
    layout.scale = std::max(1, std::min(overlay_scale(output_height), picture.w / fixed));
    const int u = layout.scale;
    layout.bar = {picture.x, picture.y + picture.h - bar_height * u, picture.w, bar_height * u};
    const int button_top = layout.bar.y + (bar_height - button_size) / 2 * u;
    layout.play = {layout.bar.x + gap * u, button_top, button_size * u, button_size * u};
    layout.time = {layout.play.x + layout.play.w + gap * u, layout.bar.y + (bar_height - glyph_size) / 2 * u,
                   time_characters * glyph_size * u, glyph_size * u};
    layout.fullscreen = {layout.bar.x + layout.bar.w - (gap + button_size) * u, button_top, button_size * u, button_size * u};
    const int timeline_left = layout.time.x + layout.time.w + 2 * gap * u;
    const int timeline_right = layout.fullscreen.x - 2 * gap * u;
    // Takes the bar's full height, so a click need not hit the thin track. At scale 1 a picture of
    // 140 pixels or less leaves width 0, which draws no timeline and matches no point.
    layout.timeline = {timeline_left, layout.bar.y, std::max(0, timeline_right - timeline_left), layout.bar.h};
    return layout;
}

BarPart bar_part_at(const BarLayout& layout, int x, int y) {
    if (!inside(layout.bar, x, y)) return BarPart::outside;
    if (inside(layout.play, x, y)) return BarPart::play;
    if (inside(layout.fullscreen, x, y)) return BarPart::fullscreen;
    if (inside(layout.timeline, x, y)) return BarPart::timeline;
    return BarPart::bar;
}

double timeline_share(const BarLayout& layout, int x) {
    // A single pixel has no length to divide by.
    if (layout.timeline.w <= 1) return 0;
    // The first pixel gives 0 and the last gives 1: with the timeline at 100 and 101 wide, x = 150
    // gives 0.5. Points beyond either end, as in a drag, take that end's value.
    return std::clamp(double(x - layout.timeline.x) / double(layout.timeline.w - 1), 0.0, 1.0);
}

std::string bar_time(std::uint64_t shown_ms, std::uint64_t total_ms) {
    // A moment past the end is shown as the end, so the left time never exceeds the right.
    return minutes_and_seconds(std::min(shown_ms, total_ms)) + " / " + minutes_and_seconds(total_ms);
}

bool draw_control_bar(SDL_Renderer* renderer, Overlay& font, const BarLayout& layout, const BarView& view,
                      std::string& error) {
    const int u = layout.scale;
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    bool drawn = fill(renderer, layout.bar, 0, 0, 0, 184);
    // Only the backdrop lets the picture through; the parts on top are opaque.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    drawn = drawn && (view.paused ? draw_play(renderer, layout.play) : draw_pause(renderer, layout.play));
    drawn = drawn && draw_fullscreen(renderer, layout.fullscreen, u);
    if (drawn && layout.timeline.w > 0) {
        // The track: dim, the mapped part brighter, the part played in the light colour,
        // the scenes' starts as notches and the moment shown as a knob.
        const SDL_Rect& line = layout.timeline;
        const int track_y = line.y + line.h / 2 - u, track_h = 2 * u;
        // `to` is exclusive, and a span that runs backwards comes out empty instead of with a
        // negative width.
        auto span = [&](double from, double to) {
            const int left = line.x + int(from * (line.w - 1)), right = line.x + int(to * (line.w - 1));
            return SDL_Rect{left, track_y, std::max(0, right - left), track_h};
        };
        // A total of 0 puts the knob at the start instead of dividing by zero.
        const double played = view.total_ms ? std::min(1.0, double(view.shown_ms) / double(view.total_ms)) : 0;
        // Later fills cover earlier ones, so the order must stay whole track, mapped part, played
        // part, notches, knob.
        drawn = fill(renderer, span(0, 1), 80, 70, 60) && fill(renderer, span(0, std::min(1.0, view.mapped)), 130, 115, 90) &&
                fill(renderer, span(0, played), 255, 176, 64);
        for (const double start : view.scene_starts)
            drawn = drawn && fill(renderer, SDL_Rect{line.x + int(start * (line.w - 1)), track_y - u, std::max(1, u / 2), track_h + 2 * u},
                                  20, 16, 12);
        const int knob_x = line.x + int(played * (line.w - 1));
        // The knob is centred on the moment shown, so at either end it sticks out by 2 font
        // pixels, within the 8 left free beside the timeline.
        drawn = drawn && fill_light(renderer, SDL_Rect{knob_x - 2 * u, line.y + line.h / 2 - 3 * u, 4 * u, 6 * u});
    }
    if (!drawn) {
        error = std::string("cannot draw the control bar (") + SDL_GetError() + ")";
        return false;
    }
    return font.draw_text(renderer, bar_time(view.shown_ms, view.total_ms), layout.time.x, layout.time.y, u, error);
}

}  // namespace gloamwick::host
