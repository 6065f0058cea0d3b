// Scenes 1 to 18: the logo fades in, mesh 1 spins below it through the title and the
// credit screens, the logo melts, and mesh 1 comes close and flies off leaving trails.
// x and y stay 0 throughout (start-up set them); z is inherited wherever a scene does
// not set it, so scenes 4 to 16 show mesh 1 where scene 3's last frame left it.
#include "demo/scenes.h"
#include "effects/effects.h"
#include "render3d/render3d.h"

namespace gloamwick {
namespace {

constexpr int role_row = 110;
constexpr int name_row = 155;

// ---- 1: the logo fades in; nothing is drawn, so the frame ends with the palette load.
void scene_1_frame(Demo& demo, std::uint16_t t) {
    demo.palette.palette_level = t;
    set_palette_level(demo.machine, demo.palette);
}

// ---- 2: mesh 1 approaches below the logo, with "BY" above the group's name.
void scene_2_entry(Demo& demo) {
    demo.palette.palette_level = 64;  // palette 1 at full level
    set_palette_level(demo.machine, demo.palette);
}
void scene_2_frame(Demo& demo, std::uint16_t t) {
    demo.renderer.pose.z = offset16(1200 - t);
    spin_pass(demo, t);
    draw_credit_line(demo, 1, 128, 140);  // the group's name
    draw_credit_line(demo, 2, 152, 110);  // "BY"
    present_below_logo(demo.machine, demo.buffers);
    clear_buffers(demo.buffers);
}

// ---- 3: mesh 1 goes on approaching, alone.
void scene_3_frame(Demo& demo, std::uint16_t t) {
    demo.renderer.pose.z = offset16(1200 - t);
    spin_pass(demo, t);
    present_below_logo(demo.machine, demo.buffers);
    clear_buffers(demo.buffers);
}

// ---- 4 to 15: credit screens and interludes. Each credit screen sets the positions of
// its role line (row 110) and name line (row 155) just before it starts.
void set_credit_positions(Demo& demo, int role_x, int name_x) {
    demo.script.credit_role_offset = screen_offset(role_x, role_row);
    demo.script.credit_name_offset = screen_offset(name_x, name_row);
}

void scene_4_entry(Demo& demo) { set_credit_positions(demo, 144, 136); }
void scene_4_frame(Demo& demo, std::uint16_t t) { credit_scene_frame(demo, t, 3, 4); }     // CODE, TARVEK
void scene_6_entry(Demo& demo) { set_credit_positions(demo, 144, 136); }
void scene_6_frame(Demo& demo, std::uint16_t t) { credit_scene_frame(demo, t, 5, 6); }     // LOGO, ZOMALT
void scene_8_entry(Demo& demo) { set_credit_positions(demo, 142, 136); }
void scene_8_frame(Demo& demo, std::uint16_t t) { credit_scene_frame(demo, t, 7, 4); }     // MUSIC, TARVEK
void scene_10_entry(Demo& demo) { set_credit_positions(demo, 138, 132); }
void scene_10_frame(Demo& demo, std::uint16_t t) { credit_scene_frame(demo, t, 9, 8); }    // DESIGN, RUNDALF
void scene_12_entry(Demo& demo) { set_credit_positions(demo, 132, 136); }
void scene_12_frame(Demo& demo, std::uint16_t t) { credit_scene_frame(demo, t, 10, 6); }   // OBJECTS, ZOMALT
void scene_13_entry(Demo& demo) { set_credit_positions(demo, 132, 132); }
void scene_13_frame(Demo& demo, std::uint16_t t) { credit_scene_frame(demo, t, 10, 8); }   // OBJECTS, RUNDALF
void scene_14_entry(Demo& demo) { set_credit_positions(demo, 132, 136); }
void scene_14_frame(Demo& demo, std::uint16_t t) { credit_scene_frame(demo, t, 10, 4); }   // OBJECTS, TARVEK

// ---- 16: the logo melts, one more smear per frame, while mesh 1 spins.
void scene_16_frame(Demo& demo, std::uint16_t t) {
    spin_pass(demo, t);
    blur_logo(demo.machine);
    present_below_logo(demo.machine, demo.buffers);
    clear_buffers(demo.buffers);
}

// ---- 17: full frames from here on (the logo is gone); mesh 1 closes in from 432.
void scene_17_entry(Demo& demo) { reset_scene_ticks(demo); }
void scene_17_frame(Demo& demo, std::uint16_t t) {
    demo.renderer.pose.z = offset16(432 - 2 * scene_ticks(demo));
    spin_pass(demo, t);
    present_frame(demo.machine, demo.buffers);
    clear_buffers(demo.buffers);
}

// ---- 18: mesh 1 flies off from 48, leaving trails.
void scene_18_entry(Demo& demo) { reset_scene_ticks(demo); }
void scene_18_frame(Demo& demo, std::uint16_t t) {
    demo.renderer.pose.z = offset16(48 + 8 * scene_ticks(demo));
    spin_pass(demo, t);
    present_frame(demo.machine, demo.buffers);
    fade_buffers(demo.buffers);
}

}  // namespace

const std::array<Scene, 18> opening_scenes = {{
    //  scene  ends after  entry steps     each frame
    {1, 64, nullptr, scene_1_frame},
    {2, 384, scene_2_entry, scene_2_frame},
    {3, 768, nullptr, scene_3_frame},
    {4, 864, scene_4_entry, scene_4_frame},
    {5, 960, nullptr, spin_scene_frame},
    {6, 1056, scene_6_entry, scene_6_frame},
    {7, 1152, nullptr, spin_scene_frame},
    {8, 1248, scene_8_entry, scene_8_frame},
    {9, 1344, nullptr, spin_scene_frame},
    {10, 1440, scene_10_entry, scene_10_frame},
    {11, 1536, nullptr, spin_scene_frame},
    {12, 1632, scene_12_entry, scene_12_frame},
    {13, 1728, scene_13_entry, scene_13_frame},
    {14, 1824, scene_14_entry, scene_14_frame},
    {15, 1920, nullptr, spin_scene_frame},
    {16, 2112, nullptr, scene_16_frame},
    {17, 2304, scene_17_entry, scene_17_frame},
    {18, 2448, scene_18_entry, scene_18_frame},
}};

}  // namespace gloamwick
