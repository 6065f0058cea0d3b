// Start-up and shutdown of the demo, and the one-frame step between them.
#include "demo/runner.h"

#include "data/embedded.h"
#include "demo/scene_script.h"
#include "effects/effects.h"
#include "music/music_start.h"
#include "render3d/render3d.h"

namespace gloamwick {
namespace {
constexpr std::uint16_t dac_write_index_port = 0x3C8;
constexpr std::uint16_t dac_data_port = 0x3C9;
constexpr std::uint8_t graphics_mode = 0x13;
constexpr std::uint8_t text_mode = 0x03;
constexpr std::uint32_t logo_screen_offset = 3232;  // x 32, y 10
constexpr int logo_width = 256;
constexpr int logo_height = 32;
}  // namespace

void start_up(Demo& demo) {
    pc::Pc& pc = demo.pc;
    pc.bios_set_video_mode(graphics_mode);
    demo.buffers.flame_buffer.fill(0);
    music_start(demo);

    demo.palette.palette_level = 0;
    set_palette_level(pc, demo.palette);

    // The overlay range starts as a red ramp: entry 64 + i is (i, 0, 0).
    for (int i = 0; i < 64; ++i) {
        pc.out8(dac_write_index_port, static_cast<std::uint8_t>(64 + i));
        pc.out8(dac_data_port, static_cast<std::uint8_t>(i));
        pc.out8(dac_data_port, 0);
        pc.out8(dac_data_port, 0);
    }

    build_row_offsets(demo.renderer);
    build_reciprocal_table(demo.renderer);

    // The logo goes straight to the screen, where it stays black until the fade-in.
    std::uint8_t* screen = pc.video_memory();
    for (int r = 0; r < logo_height; ++r)
        for (int x = 0; x < logo_width; ++x)
            screen[logo_screen_offset + 320 * r + x] = data::logo[logo_width * r + x];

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

void shut_down(Demo& demo) {
    restore_clock(demo);
    demo.pc.bios_set_video_mode(text_mode);
    demo.pc.dos_terminate(0);
}

}  // namespace gloamwick
