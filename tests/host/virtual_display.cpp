/*
 * Runs a private Xvfb server and acts as a second X client beside the program under test. The
 * constructor starts the server, learns its display number from its output and connects; the other
 * methods share that connection, so they need it to have opened. Windows are found by polling the
 * window tree for a title, and the handle found is then passed to the methods that read pixels or
 * the icon, or that send input. Input is made of synthetic events sent straight to a window.
 */
#include "virtual_display.h"

#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace gloamwick::test {
namespace {

// Xlib's default handler ends the process on a protocol error; with this one the failed call just
// reports failure to its caller. Xlib ignores the returned value.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Depth first, a window before its children, with an exact title match. A window destroyed during
// the walk fails its queries and counts as not found.
Window find_titled(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool match = title == name;
        XFree(name);
        if (match) return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && found == None; ++i) found = find_titled(display, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height) {
    if (!program_available("Xvfb")) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // With -displayfd 1 the server picks a free display number itself and writes it to standard
    // output, so parallel runs don't collide. -noreset keeps it from resetting when its last
    // client leaves.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
    // Xvfb writes the display number it took, then a newline, once it accepts clients.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Ends on the first full line, when the server exits, or after the time limit; in the last two
    // cases name_ stays empty. Output of "7" and a newline gives ":7".
    while (std::chrono::steady_clock::now() < limit && server_->running()) {
        const std::string& said = server_->output_so_far();
        if (said.find('\n') != std::string::npos) {
            name_.assign(1, ':');
            name_.append(said, 0, said.find('\n'));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (name_.empty()) return;
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) name_.clear();
    XSetErrorHandler(ignore_x_errors);  // a window that goes away mid-query is no failure
}

VirtualDisplay::~VirtualDisplay() {
    // The connection closes before the server is stopped, because Xlib treats a lost connection as
    // fatal and exits the process.
    if (display_) XCloseDisplay(display_);
    if (server_) {
        server_->send_signal(SIGTERM);
        server_->wait(10);
    }
}

Window VirtualDisplay::wait_for_window(const std::string& title, double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < limit) {
        const Window window = find_titled(display_, DefaultRootWindow(display_), title);
        XWindowAttributes attributes;
        // A window can exist before it is mapped, so finding the title is not enough: IsViewable
        // means that it and its ancestors are mapped.
        if (window != None && XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable)
            return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return None;
}

bool VirtualDisplay::wait_for_no_window(const std::string& title, double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < limit) {
        // Mapping is not checked here, so a window that is merely hidden still counts as present.
        if (find_titled(display_, DefaultRootWindow(display_), title) == None) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::vector<std::uint32_t> VirtualDisplay::picture(Window window, int& width, int& height) {
    std::vector<std::uint32_t> pixels;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return pixels;
    width = attributes.width;
    height = attributes.height;
    // The server refuses this for a window that isn't viewable; the result is then empty although
    // width and height are already set.
    XImage* image = XGetImage(display_, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[std::size_t(y) * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
}

void VirtualDisplay::send_key(Window window, unsigned long keysym, bool down) {
    // Moves the focus too, since a toolkit may drop keys for a window without it.
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XKeyEvent event{};
    event.display = display_;
    event.window = window;
    event.root = DefaultRootWindow(display_);
    event.subwindow = None;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(display_, keysym);
    event.type = down ? KeyPress : KeyRelease;
    XSendEvent(display_, window, True, down ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
    // Xlib buffers requests, so without the flush the event could sit here while the caller waits
    // for its effect.
    XFlush(display_);
}

void VirtualDisplay::press_key(Window window, unsigned long keysym) {
    send_key(window, keysym, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    send_key(window, keysym, false);
}

std::vector<std::uint32_t> VirtualDisplay::icon(Window window, int& width, int& height) {
    width = height = 0;
    // True means look up only: None says no client has ever named this atom, so no window can have
    // an icon.
    const Atom property = XInternAtom(display_, "_NET_WM_ICON", True);
    if (property == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &left,
                           &data) != Success ||
        !data)
        return {};
    // Format 32 comes as longs: width, height, then the pixels.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    std::vector<std::uint32_t> pixels;
    // The test for two values comes first because count is unsigned and count - 2 would wrap. A 16
    // by 16 icon needs 258 values; further sizes stored after the first are ignored.
    if (format == 32 && count >= 2 && count - 2 >= values[0] * values[1]) {
        width = int(values[0]);
        height = int(values[1]);
        for (unsigned long i = 0; i < values[0] * values[1]; ++i) pixels.push_back(std::uint32_t(values[2 + i]));
    }
    XFree(data);
    return pixels;
}

// The server's real pointer stays where it is; just the event carries x and y, relative to the
// window.
void VirtualDisplay::move_pointer(Window window, int x, int y) {
    XMotionEvent event{};
    event.type = MotionNotify;
    event.display = display_;
    event.window = window;
    event.root = DefaultRootWindow(display_);
    event.time = CurrentTime;
    event.x = x;
    event.y = y;
    event.same_screen = True;
    XSendEvent(display_, window, True, PointerMotionMask, reinterpret_cast<XEvent*>(&event));
    XFlush(display_);
}

void VirtualDisplay::click(Window window, int x, int y) {
    move_pointer(window, x, y);
    for (const bool down : {true, false}) {
        XButtonEvent event{};
        event.type = down ? ButtonPress : ButtonRelease;
        event.display = display_;
        event.window = window;
        event.root = DefaultRootWindow(display_);
        event.time = CurrentTime;
        event.x = x;
        event.y = y;
        event.button = Button1;
        // X reports the buttons held before the event, so the press has none and the release has
        // Button1.
        event.state = down ? 0 : Button1Mask;
        event.same_screen = True;
        XSendEvent(display_, window, True, down ? ButtonPressMask : ButtonReleaseMask, reinterpret_cast<XEvent*>(&event));
        XFlush(display_);
        if (down) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
}

void VirtualDisplay::ask_to_close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, which
    // decides itself whether to close.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

}  // namespace gloamwick::test
