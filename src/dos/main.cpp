// The DOS executable's entry: the demo's start-up, its frames one after the other as fast
// as the machine draws them, and its shutdown, which ends the program through DOS.
//
// The test build (GLOAMWICK_DOS_FRAME_RECORD) paces itself to one frame per timer tick, as
// the capture's `tick` speed does: after each frame it records the frame's `ticks` and the
// FNV-1a hash of video memory and the DAC, then waits for the next IRQ0. After shutdown it
// writes FRAMES.TXT (`FRAME TICKS HASH` lines, as the capture's --hashes) and prints how
// many frames it drew, how many had a tick arrive before they were done, and how many
// ticks reached the real-mode vector. Its command line: see options_from_command_line.
//
// The speed build (GLOAMWICK_DOS_SPEED_RECORD) draws its frames back to back as the release
// build does and counts, for each scene, the frames and the ticks in which one began, and
// times its longest frame; it writes SPEED.TXT after shutdown.
#include "demo/runner.h"
#include "dos/machine.h"
#include "dos/services.h"

#ifdef GLOAMWICK_DOS_FRAME_RECORD
#include "dos/frame_record.h"
#endif
#ifdef GLOAMWICK_DOS_SPEED_RECORD
#include "dos/speed_record.h"
#endif

namespace {

#ifdef GLOAMWICK_DOS_FRAME_RECORD
// The test build's command line: a number is the tick at which ESC is pressed (as the
// capture's --esc-at), none when absent.
struct TestOptions {
    std::uint32_t escape_tick = 0;
};

TestOptions options_from_command_line() {
    // PSP:81h, after its length byte.
    const auto* tail = static_cast<const volatile char*>(
        gloamwick::dos::linear_pointer(static_cast<std::uint32_t>(dos_psp_segment) * 16 + 0x81));
    TestOptions options;
    for (int i = 0; i < 126 && tail[i] != '\r'; ++i) {
        const char c = tail[i];
        if (c >= '0' && c <= '9') options.escape_tick = 10 * options.escape_tick + static_cast<std::uint32_t>(c - '0');
    }
    return options;
}
#endif

gloamwick::Machine machine;
gloamwick::Demo demo(machine);

}  // namespace

extern "C" int dos_main() {
    using namespace gloamwick;
#ifdef GLOAMWICK_DOS_FRAME_RECORD
    const TestOptions options = options_from_command_line();
    machine.before_terminate = dos::write_frame_record;
    machine.escape_at = options.escape_tick;
#endif
#ifdef GLOAMWICK_DOS_SPEED_RECORD
    machine.before_terminate = dos::write_speed_record;
#endif
    start_up(demo);
#ifdef GLOAMWICK_DOS_FRAME_RECORD
    dos::begin_frames(machine);
#endif
    for (;;) {
        const FrameResult frame = run_frame(demo);
        if (frame.script_ended) break;
#ifdef GLOAMWICK_DOS_FRAME_RECORD
        dos::record_frame(machine, frame.ticks);
#endif
#ifdef GLOAMWICK_DOS_SPEED_RECORD
        dos::count_frame(machine, demo.script.scene, frame.ticks);
#endif
    }
    shut_down(demo);
    return 0;
}
