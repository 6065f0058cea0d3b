// A virtual X display for the player's end-to-end tests: an Xvfb server of its own, and a
// client that finds the player's window, takes its picture and sends it keys and the
// window manager's close request, as a user at a desktop would.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace gloamwick::test {

class VirtualDisplay {
public:
    // Starts Xvfb with one screen of width x height at 24 bits; name() is empty on failure.
    VirtualDisplay(int width, int height);
    ~VirtualDisplay();
    const std::string& name() const { return name_; }  // ":N"
    Display* display() const { return display_; }

    // The top-level window with this title, once it is mapped; None after `seconds`.
    Window wait_for_window(const std::string& title, double seconds);
    // True once no window has this title (the server drops a client's windows a little
    // after the client has gone).
    bool wait_for_no_window(const std::string& title, double seconds);
    // The window's contents as 0xRRGGBB, row after row; empty if it cannot be read.
    std::vector<std::uint32_t> picture(Window window, int& width, int& height);
    // The icon the window gives the window manager (_NET_WM_ICON: its first picture) as
    // 0xAARRGGBB, row after row; empty when it has none.
    std::vector<std::uint32_t> icon(Window window, int& width, int& height);
    // A key down and up again after 60 ms, or only down or only up.
    void press_key(Window window, unsigned long keysym);
    void key_down(Window window, unsigned long keysym) { send_key(window, keysym, true); }
    void key_up(Window window, unsigned long keysym) { send_key(window, keysym, false); }
    void ask_to_close(Window window);
    // The pointer moved to (x, y) of the window, then the left button pressed and let go
    // there; or the move alone.
    void click(Window window, int x, int y);
    void move_pointer(Window window, int x, int y);

private:
    void send_key(Window window, unsigned long keysym, bool down);

    std::unique_ptr<ChildProcess> server_;
    std::string name_;
    Display* display_ = nullptr;
};

}  // namespace gloamwick::test
