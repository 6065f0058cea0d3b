/*
 * Opens the SDL window and composes each picture shown in it. A new screen goes through the DAC
 * into a 320 x 200 texture, and one drawing routine then rebuilds the whole window from that
 * texture and the stored study panel, overlay, bar and help. The setters for those extras only
 * store state, so a change is seen at the next drawing. Opening must succeed before a screen is
 * presented, because presenting uses the renderer and texture unchecked. Failures after opening
 * become a notice for the caller to collect rather than ending the run.
 */
#include "host/desktop/presenter.h"

#include <SDL_syswm.h>

#include <algorithm>
#if GLOAMWICK_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include "data/embedded.h"
#include "host/core/frame_image.h"
#include "host/desktop/logo_icon.h"

namespace gloamwick::host {
namespace {

// Whether something looks after the window that can make it fullscreen: any system but
// X11, and on X11 a window manager that says (EWMH) it supports fullscreen windows.
bool window_manager_does_fullscreen(SDL_Window* window) {
#if GLOAMWICK_X11
    SDL_SysWMinfo info;
    // SDL reads this version to know which layout of the structure the caller was built with, so
    // it must be filled in before the query.
    SDL_VERSION(&info.version);
    // A window that is not on X11 (Wayland, say), or one SDL cannot describe, counts as supported,
    // which leaves the switch to SDL's own fullscreen request.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    const Window root = DefaultRootWindow(display);
    // True means "only if it exists": the server returns None for a name that no client has ever
    // interned, so a missing atom already answers no.
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (supported == None || fullscreen == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // The length 4096 is in 32-bit units, so up to 4096 atoms are read. A root window without the
    // property still gives Success but leaves data null, hence the second test.
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &left, &data) !=
            Success ||
        !data)
        return false;
    bool found = false;
    // Xlib hands back format-32 items as an array of longs, even where a long has 64 bits, so
    // reading them as Atom steps correctly.
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == fullscreen;
    XFree(data);
    return found;
#else
    (void)window;
    return true;
#endif
}

// The logo's icon for the window (the desktop entry's icon theme has the same picture).
// A window without one is still a window: a failure here is not told.
void set_window_icon(SDL_Window* window) {
    constexpr int size = 64;
    std::vector<std::uint8_t> icon = logo_icon(size, data::logo, data::palettes);
    if (icon.empty()) return;
    // The surface borrows the vector's pixels instead of copying them, so the icon must outlive
    // it; here the surface is freed before the vector goes. The pitch is 64 * 4 = 256 bytes a row.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), size, size, 32, size * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);  // SDL keeps a copy
    SDL_FreeSurface(surface);
}

}  // namespace

// Starts from the row multiple the height allows and lowers it until the width fits too. For 1920
// x 1080 that is 1080 / 200 = 5, so 1000 rows by 4001 / 3 = 1333 columns, placed at x = 293, y =
// 40.
PictureRect picture_rect(int window_width, int window_height) {
    PictureRect rect;
    // Rows: n window rows each; width 4/3 of the height, rounded to the nearest pixel.
    int rows_each = window_height / screen_height;
    while (rows_each > 0 && (4 * screen_height * rows_each + 1) / 3 > window_width) --rows_each;
    if (rows_each > 0) {
        rect.height = screen_height * rows_each;
        rect.width = (4 * rect.height + 1) / 3;
    } else if (3 * window_width <= 4 * window_height) {
        // Reached only when not even one window row per screen row fits. The narrower dimension
        // decides: 240 x 300 gives 240 x 180 here, while 300 x 190 takes the other branch and
        // gives 253 x 190.
        rect.width = window_width;
        rect.height = 3 * window_width / 4;
    } else {
        rect.height = window_height;
        rect.width = 4 * window_height / 3;
    }
    rect.x = (window_width - rect.width) / 2;
    rect.y = (window_height - rect.height) / 2;
    return rect;
}

// Releases in the reverse order of making: these textures belong to the renderer, and the renderer
// to the window. Each handle is tested because open can stop halfway and leave the later ones
// null.
Presenter::~Presenter() {
    if (study_) SDL_DestroyTexture(study_);
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (screen_) SDL_DestroyTexture(screen_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Each failure returns at once with what was already made still held; the destructor releases it.
bool Presenter::open(bool fullscreen, std::string& error) {
    // Without a desktop session SDL would try every video driver, and some print their own
    // complaints first; say it once, plainly. SDL_VIDEODRIVER still chooses one by hand.
    const char* x_display = SDL_getenv("DISPLAY");
    const char* wayland_display = SDL_getenv("WAYLAND_DISPLAY");
    const char* chosen_driver = SDL_getenv("SDL_VIDEODRIVER");
    // A variable that is set but empty counts as unset.
    if ((!x_display || !*x_display) && (!wayland_display || !*wayland_display) && (!chosen_driver || !*chosen_driver)) {
        error = "no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display is available (") + SDL_GetError() + ")";
        return false;
    }
    // Noted straight after the start, so that the destructor shuts the video subsystem down even
    // when a later step of opening fails.
    sdl_started_ = true;
    // SDL falls back on drivers that draw into memory when no real one starts; unless one
    // of those was asked for by name, that is no display.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // The memory drivers pass only when SDL_VIDEODRIVER names exactly the one that is running.
    if ((driver == "offscreen" || driver == "dummy") && (!chosen_driver || driver != chosen_driver)) {
        error = x_display && *x_display ? std::string("no display is available (cannot connect to DISPLAY=") + x_display + ")"
                                        : std::string("no display is available (no video driver could start)");
        return false;
    }

    // The first window is as large as a whole number of rows per screen row allows within
    // about four fifths of the desktop: 3 (800 x 600) when the desktop cannot tell.
    int rows_each = 3;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        // Grows while the next size still fits in both directions, comparing size * 5 with desktop
        // * 4 to stay in whole numbers. A usable 1920 x 1040 stops at 4, as 800 * 5 = 4000 is
        // within 4160 but 1000 * 5 is not, which gives 1067 x 800. A tiny desktop still gets 1.
        rows_each = 1;
        while (screen_height * (rows_each + 1) * 5 <= usable.h * 4 &&
               (4 * screen_height * (rows_each + 1) + 1) / 3 * 5 <= usable.w * 4)
            ++rows_each;
    }
    const int height = screen_height * rows_each;
    const int width = (4 * height + 1) / 3;
    // Hidden until the renderer is made: making it may replace the window (for one that
    // can take OpenGL), and only the final window should ever appear.
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window_ = SDL_CreateWindow("Gloamwick", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")";
        return false;
    }
    SDL_SetWindowMinimumSize(window_, screen_width, screen_height);
    set_window_icon(window_);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        error = std::string("cannot draw into the window (") + SDL_GetError() + ")";
        return false;
    }
    // Streaming access is what lets present lock the texture and write into it. SDL's RGB888 takes
    // 32 bits a pixel with the top byte unused, the layout that screen_to_xrgb8888 writes.
    screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height);
    if (!screen_) {
        error = std::string("cannot make the screen texture (") + SDL_GetError() + ")";
        return false;
    }
    SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
    SDL_ShowWindow(window_);
    // A refused switch does not fail the opening: the window stays as it is and the reason waits
    // in the notice.
    if (fullscreen) set_fullscreen(true);
    show_cursor();
    // Nothing has been presented yet, so the window is painted black here instead of showing
    // undefined contents until the first frame.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

std::uint32_t Presenter::window_id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

// Keeps one intermediate texture and remakes it only when the wanted size changes. On false, draw
// copies the screen straight to the window. A failed creation leaves the pointer null, so the next
// drawing tries again.
bool Presenter::ensure_scaled_texture(int width, int height) {
    if (!SDL_RenderTargetSupported(renderer_)) return false;
    if (scaled_ && scaled_width_ == width && scaled_height_ == height) return true;
    if (scaled_) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!scaled_) return false;
    // The filter belongs to the source of a copy: screen_ is nearest for the step up into this
    // texture, and this one is linear for the step down into the window.
    SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    scaled_width_ = width;
    scaled_height_ = height;
    return true;
}

void Presenter::present(const std::uint8_t* video_memory, const std::uint8_t* dac) {
    void* pixels = nullptr;
    int pitch = 0;
    // A locked texture's old contents are not guaranteed, so the whole screen is written each
    // time, using the pitch SDL gives, which may exceed 320 * 4.
    if (SDL_LockTexture(screen_, nullptr, &pixels, &pitch) != 0) {
        report_draw_failure(std::string("cannot update the screen texture (") + SDL_GetError() + ")");
        return;
    }
    screen_to_xrgb8888(video_memory, dac, pixels, pitch);
    SDL_UnlockTexture(screen_);
    // From here on the texture holds a real screen, which present_again requires before it draws.
    has_frame_ = true;
    draw();
}

void Presenter::present_again() {
    if (has_frame_) draw();
}

// All drawing failures share one flag that is never cleared, so a fault that recurs at every frame
// produces a single sentence.
void Presenter::report_draw_failure(const std::string& what) {
    if (draw_failure_reported_) return;
    draw_failure_reported_ = true;
    notice_ = what + "; the demo plays on";
}

// Paints back to front: picture, study views, overlay, control bar, help. A layer that fails is
// reported and the rest are still drawn and presented.
void Presenter::draw() {
    int output_width = 0, output_height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &output_width, &output_height) != 0) {
        report_draw_failure(std::string("cannot read the window's size (") + SDL_GetError() + ")");
        return;
    }
    const PictureRect rect = shown_rect(output_width, output_height);
    const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // Rounded up, so the intermediate texture is never smaller than the target and the linear step
    // only shrinks. A 1333 x 1000 picture gives 5 across and 5 down, so 1600 x 1000 narrowed to
    // 1333. At 1600 x 1200 the factors are 5 and 6 with nothing left over, and one direct copy is
    // enough.
    const int across = (rect.width + screen_width - 1) / screen_width;
    const int down = (rect.height + screen_height - 1) / screen_height;
    const bool exact = across * screen_width == rect.width && down * screen_height == rect.height;
    bool drawn = false;
    if (!exact && ensure_scaled_texture(across * screen_width, down * screen_height) &&
        SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        drawn = SDL_RenderCopy(renderer_, screen_, nullptr, nullptr) == 0;
        // The target is set back to the window before the earlier result is looked at; with the
        // operands swapped, a failed copy would leave later drawing going into the texture.
        drawn = SDL_SetRenderTarget(renderer_, nullptr) == 0 && drawn;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        drawn = drawn && SDL_RenderCopy(renderer_, scaled_, nullptr, &target) == 0;
    }
    // Also catches a failure in the two-step path. The nearest-neighbour copy still fills the same
    // rectangle, but its columns may differ in width by a pixel.
    if (!drawn && SDL_RenderCopy(renderer_, screen_, nullptr, &target) != 0)  // exact, or no render targets
        report_draw_failure(std::string("cannot draw the screen into the window (") + SDL_GetError() + ")");
    if (study_shown_) draw_study(output_width, output_height);
    std::string overlay_error;
    if (!overlay_.draw(renderer_, overlay_lines_, overlay_error)) report_draw_failure(overlay_error);
    if (bar_ && !draw_control_bar(renderer_, overlay_, bar_layout(target, output_height), *bar_, overlay_error))
        report_draw_failure(overlay_error);
    if (!overlay_.draw(renderer_, help_lines_, overlay_error, PanelPlace::centre)) report_draw_failure(overlay_error);
    SDL_RenderPresent(renderer_);
}

// The texture is remade only when the panel's size changes; otherwise its pixels are replaced.
// Hiding keeps the texture for the next showing, and a failure hides the panel until the next
// call, which tries again.
void Presenter::set_study(const RgbaImage* panel) {
    study_shown_ = panel != nullptr && panel->width() > 0 && panel->height() > 0;
    if (!study_shown_ || !renderer_) return;
    if (!study_ || study_width_ != panel->width() || study_height_ != panel->height()) {
        if (study_) SDL_DestroyTexture(study_);
        study_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, panel->width(),
                                   panel->height());
        study_width_ = panel->width();
        study_height_ = panel->height();
        if (!study_) {
            report_draw_failure(std::string("cannot make the study views' texture (") + SDL_GetError() + ")");
            study_shown_ = false;
            return;
        }
    }
    // RGBA32 is r, g, b, a bytes in memory: the panel's own.
    if (SDL_UpdateTexture(study_, nullptr, panel->data(), panel->width() * 4) != 0) {
        report_draw_failure(std::string("cannot draw the study views (") + SDL_GetError() + ")");
        study_shown_ = false;
    }
}

// Where the study views leave room beside the picture, the picture moves left to make it.
PictureRect Presenter::shown_rect(int output_width, int output_height) const {
    PictureRect rect = picture_rect(output_width, output_height);
    // The test uses the panel's full width, even if it will be drawn smaller. With 1920 x 1080 and
    // a panel 500 wide, 587 columns are free, so the picture moves from x = 293 to 43 and ends at
    // 1376, clear of the panel at 1420. Without enough room the picture stays centred and the
    // panel covers part of it.
    if (study_shown_ && output_width - rect.width >= study_width_) rect.x = (output_width - study_width_ - rect.width) / 2;
    return rect;
}

void Presenter::draw_study(int output_width, int output_height) {
    // The panel can be marked as shown without a texture when set_study was called before there
    // was a renderer.
    if (!study_) return;
    // At its own size, pixel for pixel, while it fits; smaller in a small window.
    const double scale = std::min({1.0, double(output_height) / study_height_, double(output_width) / study_width_});
    const SDL_Rect target{output_width - int(study_width_ * scale), 0, int(study_width_ * scale), int(study_height_ * scale)};
    SDL_SetTextureScaleMode(study_, scale == 1.0 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    if (SDL_RenderCopy(renderer_, study_, nullptr, &target) != 0)
        report_draw_failure(std::string("cannot draw the study views (") + SDL_GetError() + ")");
}

// Fullscreen is entered either by SDL's request or by laying the window over the display, and
// own_fullscreen_ records which, so that leaving undoes the same one. A failure returns before
// fullscreen_ changes, so the state keeps matching the window.
void Presenter::set_fullscreen(bool wanted) {
    if (wanted == fullscreen_) return;
    if (wanted && !window_manager_does_fullscreen(window_)) {
        // Position and size are saved before anything is altered, as they are what leaving
        // fullscreen restores.
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_Rect display{};
        const int index = SDL_GetWindowDisplayIndex(window_);
        // SDL gives a negative index when it cannot tell the window's display; the first display
        // is used then.
        if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) != 0) {
            notice_ = std::string("cannot switch to fullscreen (") + SDL_GetError() + ")";
            return;
        }
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, display.x, display.y);
        SDL_SetWindowSize(window_, display.w, display.h);
        SDL_RaiseWindow(window_);
        own_fullscreen_ = true;
    } else if (!wanted && own_fullscreen_) {
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        SDL_SetWindowBordered(window_, SDL_TRUE);
        own_fullscreen_ = false;
    } else if (SDL_SetWindowFullscreen(window_, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        notice_ = std::string("cannot switch ") + (wanted ? "to" : "out of") + " fullscreen (" + SDL_GetError() + ")";
        return;
    }
    fullscreen_ = wanted;
    show_cursor();
    // The output size has changed, so the last screen is laid out afresh; before the first frame
    // this does nothing.
    present_again();
}

void Presenter::show_cursor() { SDL_ShowCursor(fullscreen_ && !bar_ ? SDL_DISABLE : SDL_ENABLE); }

void Presenter::set_bar(std::optional<BarView> bar) {
    const bool was_shown = bar_.has_value();
    bar_ = std::move(bar);
    // The cursor depends only on whether there is a bar, so updates to a bar already shown leave
    // it alone.
    if (was_shown != bar_.has_value()) show_cursor();
}

// Uses the same rectangle and output height as draw, so that a click is tested against the bar
// where it was drawn.
BarLayout Presenter::current_bar_layout() const {
    int output_width = 0, output_height = 0;
    SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
    const PictureRect rect = shown_rect(output_width, output_height);
    return bar_layout(SDL_Rect{rect.x, rect.y, rect.width, rect.height}, output_height);
}

// The share is written for any point once the bar is shown, and left untouched on the early
// returns.
BarPart Presenter::bar_part_at(int window_x, int window_y, double& share) const {
    if (!renderer_ || !bar_) return BarPart::outside;
    int window_width = 0, window_height = 0, output_width = 0, output_height = 0;
    SDL_GetWindowSize(window_, &window_width, &window_height);
    SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
    if (window_width <= 0 || window_height <= 0) return BarPart::outside;
    // Scales from window units to drawable pixels: in a window 800 wide with a 1600-pixel output,
    // x = 400 becomes 800. The check above keeps a zero-sized window from dividing by zero.
    const int x = window_x * output_width / window_width, y = window_y * output_height / window_height;
    const BarLayout layout = current_bar_layout();
    share = timeline_share(layout, x);
    // The qualifier is needed: inside the class the plain name finds this member, not the free
    // function.
    return host::bar_part_at(layout, x, y);
}

}  // namespace gloamwick::host
