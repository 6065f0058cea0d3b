/*
 * Turns frame and tick counts into a single terminal line that is redrawn in place. update()
 * limits the rate, derives speed and remaining time from the time since construction, and prints
 * what line() formats. drawn_ records whether a bar is on screen, so finish() erases only what was
 * drawn.
 */
#include "host/capture/progress_bar.h"

#include <cstdio>

namespace gloamwick::host {

// Zero expected ticks become 1, since update() divides by them.
ProgressBar::ProgressBar(bool enabled, std::uint64_t expected_ticks)
    : enabled_(enabled), expected_ticks_(expected_ticks == 0 ? 1 : expected_ticks),
      start_(std::chrono::steady_clock::now()), last_draw_(start_) {}

std::string ProgressBar::line(std::uint64_t frames, double fraction, double frames_per_second, double seconds_left) {
    constexpr int width = 30;
    if (fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    // The bar rounds and the percentage truncates: 0.999 fills all 30 cells but shows 99%.
    const int filled = static_cast<int>(fraction * width + 0.5);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(width - filled), '-');
    char text[160];
    if (seconds_left >= 0) {
        const long left = static_cast<long>(seconds_left + 0.5);
        std::snprintf(text, sizeof text, "frame %llu [%s] %3d%%  %.0f fps  %ld:%02ld left",
                      static_cast<unsigned long long>(frames), bar.c_str(), static_cast<int>(fraction * 100),
                      frames_per_second, left / 60, left % 60);
    } else {
        std::snprintf(text, sizeof text, "frame %llu [%s] %3d%%", static_cast<unsigned long long>(frames),
                      bar.c_str(), static_cast<int>(fraction * 100));
    }
    return text;
}

void ProgressBar::update(std::uint64_t frames, std::uint64_t ticks) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call draws at once; later ones within 100 ms of the last drawing are dropped.
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double fraction = static_cast<double>(ticks) / static_cast<double>(expected_ticks_);
    const double speed = elapsed > 0 ? static_cast<double>(frames) / elapsed : 0;
    // Assumes a steady pace: 10 s for a fraction of 0.25 leaves 10 * 0.75 / 0.25 = 30 s. Too early
    // for an estimate, -1 makes line() omit speed and time.
    const double left = fraction > 0.001 && elapsed > 0.5 ? elapsed * (1 - fraction) / fraction : -1;
    std::fprintf(stderr, "\r%s\x1b[K", line(frames, fraction, speed, fraction < 1 ? left : 0).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::finish() {
    if (!enabled_ || !drawn_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace gloamwick::host
