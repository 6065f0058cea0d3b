// Start-up and shutdown of the demo, and the one-frame step between them.
#include "demo/runner.h"

#include <array>

#include "clock/clock.h"
#include "data/embedded.h"
#include "demo/scene_script.h"
#include "effects/effects.h"
#include "hardware/hardware.h"
#include "music/music_start.h"
#include "render3d/render3d.h"

namespace gloamwick {

void start_up(Demo& demo) {
    Machine& machine = demo.machine;
    bios_set_video_mode(machine, vga::mode_13h);
    demo.buffers.flame_buffer.fill(0);
    // The music-driving clock when a card answered, the silent one otherwise.
    if (music_start(machine, demo.music))
        install_clock(machine, demo.clock, demo.music);
    else
        install_silent_clock(machine, demo.clock);

    demo.palette.palette_level = 0;
    set_palette_level(machine, demo.palette);

    // The overlay range starts as a red ramp: entry 64 + i is (i, 0, 0).
    std::array<std::uint8_t, 3 * overlay_entries> red_ramp{};
    for (int i = 0; i < overlay_entries; ++i) red_ramp[3 * i] = static_cast<std::uint8_t>(i);
    load_dac_range(machine, overlay_colours, overlay_entries, red_ramp.data());

    build_row_offsets(demo.renderer);
    build_reciprocal_table(demo.renderer);

    // The logo goes straight to the screen, where it stays black until the fade-in.
    std::uint8_t* screen = video_memory(machine);
    for (std::uint32_t r = 0; r < logo_height; ++r)
        for (std::uint32_t x = 0; x < logo_width; ++x)
            screen[screen_offset(logo_left + x, logo_top + r)] = data::logo[logo_width * r + x];

    clear_buffers(demo.buffers);
    select_mesh(demo.renderer, mesh_record(1));
    demo.renderer.pose.angle_x = 64;
    demo.renderer.pose.x = 0;
    demo.renderer.pose.y = 0;
}

FrameResult run_frame(Demo& demo) {
    FrameResult result;
    result.script_ended = !scene_script_frame(demo, result.ticks);
    return result;
}

// The system's clock back first, so no routine of the demo runs any more, then the card
// silenced, text mode and the return to DOS.
void shut_down(Demo& demo) {
    Machine& machine = demo.machine;
    restore_clock(machine, demo.clock);
    music_stop(machine, demo.music);
    bios_set_video_mode(machine, vga::text_mode);
    dos_terminate(machine, 0);
}

}  // namespace gloamwick
