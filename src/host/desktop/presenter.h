// The player's window: the 320 x 200 screen shown as a monitor of the time showed it, at
// 4:3 with tall pixels. Every screen row becomes the same whole number of window rows;
// columns are widened to the 4:3 shape by a nearest-neighbour copy to a whole multiple
// followed by one linear step down, so pixels stay sharp; black bars fill the rest.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/rgba_image.h"
#include "host/desktop/control_bar.h"
#include "host/desktop/overlay.h"

namespace gloamwick::host {

struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// Where the picture goes in a window's drawable area: the largest 4:3 rectangle of
// 200 x n rows (n a whole number) that fits, centred; in a window too small for n = 1,
// the largest 4:3 rectangle that fits.
PictureRect picture_rect(int window_width, int window_height);

class Presenter {
public:
    Presenter() = default;
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Opens the window (fullscreen on the desktop when asked); false with `error` set.
    bool open(bool fullscreen, std::string& error);
    // Shows the screen as it stands: video memory through the DAC.
    void present(const std::uint8_t* video_memory, const std::uint8_t* dac);
    // Shows the last screen again (after the window was resized or uncovered).
    void present_again();
    // The overlay's lines, drawn over the picture from the next drawing on; none hides it.
    void set_overlay(std::vector<std::string> lines) { overlay_lines_ = std::move(lines); }
    // The study views' panel, drawn at the window's right over the picture from the next
    // drawing on (at its own size where the window is tall enough, else made smaller to
    // fit); none hides it. The presenter keeps a copy.
    void set_study(const RgbaImage* panel);
    // The control bar over the bottom of the picture, from the next drawing on; none hides
    // it. In fullscreen the pointer shows while the bar does.
    void set_bar(std::optional<BarView> bar);
    bool bar_shown() const { return bar_.has_value(); }
    // The help's lines, on a panel in the window's middle; none hides it.
    void set_help(std::vector<std::string> lines) { help_lines_ = std::move(lines); }
    // What part of the bar lies under a point of the window, in the window's own
    // coordinates as SDL's mouse events give them (the drawable area can have more
    // pixels), and the share of the run there when it is the timeline.
    BarPart bar_part_at(int window_x, int window_y, double& share) const;
    // Fullscreen on the desktop's own mode, and back to the window as it was. Where no
    // window manager can make a window fullscreen (X11 without one that supports
    // _NET_WM_STATE_FULLSCREEN, such as a bare X server or a kiosk), SDL's request would go
    // unanswered while SDL draws as if it had been granted (the picture cropped and off
    // centre): the window is then made borderless and laid over the display itself.
    void set_fullscreen(bool wanted);
    void toggle_fullscreen() { set_fullscreen(!fullscreen_); }
    bool fullscreen() const { return fullscreen_; }
    // What went wrong since the last call, as a sentence for the program to say (a
    // failure to draw is told once; the demo plays on), or "".
    std::string take_notice() { return std::exchange(notice_, {}); }
    std::uint32_t window_id() const;

private:
    bool ensure_scaled_texture(int width, int height);
    void draw();
    void draw_study(int output_width, int output_height);
    PictureRect shown_rect(int output_width, int output_height) const;
    // Notes once that drawing failed (the demo plays on; later failures are quiet).
    void report_draw_failure(const std::string& what);
    // The bar's parts for the drawable area as it now is.
    BarLayout current_bar_layout() const;
    void show_cursor();

    Overlay overlay_;
    std::vector<std::string> overlay_lines_;
    std::optional<BarView> bar_;
    std::vector<std::string> help_lines_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* screen_ = nullptr;  // 320 x 200, the screen through the DAC
    SDL_Texture* scaled_ = nullptr;  // a whole multiple of the screen, nearest-neighbour
    SDL_Texture* study_ = nullptr;   // the study views' panel
    int study_width_ = 0, study_height_ = 0;
    bool study_shown_ = false;
    int scaled_width_ = 0, scaled_height_ = 0;
    bool fullscreen_ = false;
    bool own_fullscreen_ = false;  // the window laid over the display by us, not by a window manager
    SDL_Rect windowed_{};          // where the window was before that
    bool sdl_started_ = false;
    bool has_frame_ = false;
    bool draw_failure_reported_ = false;
    std::string notice_;
};

}  // namespace gloamwick::host
