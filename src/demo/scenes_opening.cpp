// Scenes 1 to 18: the logo fades in, mesh 1 spins below it through the title and the
// credit screens, the logo melts, and mesh 1 comes close and flies off leaving trails.
// x and y stay 0 throughout (start-up set them); z is inherited wherever a scene does
// not set it, so scenes 4 to 16 show mesh 1 where scene 3's last frame left it.
#include <array>
#include <cstddef>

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

// ---- 4 to 15: credit screens and interludes. A credit screen spins mesh 1 under a role
// line of CreditLines (row 110), "BY" and a name line (row 155); where each line starts is
// set just before the screen does. The interludes between them spin mesh 1 alone.
struct CreditScreen {
    int scene;
    int role_line, role_x;
    int name_line, name_x;
};

constexpr std::array<CreditScreen, 7> credit_screens = {{
    //  scene  role line, x  name line, x
    {4, 3, 144, 4, 136},    // CODE, TARVEK
    {6, 5, 144, 6, 136},    // LOGO, ZOMALT
    {8, 7, 142, 4, 136},    // MUSIC, TARVEK
    {10, 9, 138, 8, 132},   // DESIGN, RUNDALF
    {12, 10, 132, 6, 136},  // OBJECTS, ZOMALT
    {13, 10, 132, 8, 132},  // OBJECTS, RUNDALF
    {14, 10, 132, 4, 136},  // OBJECTS, TARVEK
}};

// The row of a credit scene, at compile time: one past the table (which no constant may
// read) for any other scene.
constexpr CreditScreen credit_screen(int scene) {
    std::size_t row = 0;
    while (row < credit_screens.size() && credit_screens[row].scene != scene) ++row;
    return credit_screens[row];
}

// A credit scene's entry steps and frame, from its row.
template <int scene>
void credit_entry(Demo& demo) {
    constexpr CreditScreen screen = credit_screen(scene);
    demo.script.credit_role_offset = screen_offset(screen.role_x, role_row);
    demo.script.credit_name_offset = screen_offset(screen.name_x, name_row);
}
template <int scene>
void credit_frame(Demo& demo, std::uint16_t t) {
    constexpr CreditScreen screen = credit_screen(scene);
    credit_scene_frame(demo, t, screen.role_line, screen.name_line);
}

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
    {4, 864, credit_entry<4>, credit_frame<4>},
    {5, 960, nullptr, spin_scene_frame},
    {6, 1056, credit_entry<6>, credit_frame<6>},
    {7, 1152, nullptr, spin_scene_frame},
    {8, 1248, credit_entry<8>, credit_frame<8>},
    {9, 1344, nullptr, spin_scene_frame},
    {10, 1440, credit_entry<10>, credit_frame<10>},
    {11, 1536, nullptr, spin_scene_frame},
    {12, 1632, credit_entry<12>, credit_frame<12>},
    {13, 1728, credit_entry<13>, credit_frame<13>},
    {14, 1824, credit_entry<14>, credit_frame<14>},
    {15, 1920, nullptr, spin_scene_frame},
    {16, 2112, nullptr, scene_16_frame},
    {17, 2304, scene_17_entry, scene_17_frame},
    {18, 2448, scene_18_entry, scene_18_frame},
}};

}  // namespace gloamwick
