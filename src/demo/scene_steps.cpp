// Steps that several scenes share: the drawing pass and its variants, the credit lines,
// and the two routines behind the credit screens and their interludes.
#include "demo/scenes.h"
#include "effects/effects.h"
#include "render3d/render3d.h"

namespace gloamwick {
namespace {
constexpr int by_line = 2;                    // "BY"
constexpr std::uint16_t by_offset = 41752;    // x 152, y 130
constexpr std::uint8_t spin_placed_angle_x = 64;
constexpr std::uint8_t spin_lit_angle_x = 241;
}  // namespace

void use_mesh(Demo& demo, int mesh) { select_mesh(demo.renderer, mesh_record(mesh)); }

void place_mesh(Demo& demo) {
    if (!demo.buffers.picture_wanted) return;
    transform_vertices(demo.renderer);
    if (demo.script.probe) demo.script.probe->vertices_transformed(demo);
}

void shade_and_draw(Demo& demo) {
    if (!demo.buffers.picture_wanted) return;
    shade_vertices(demo.renderer);
    draw_faces(demo.renderer, demo.buffers);
}

void draw_mesh(Demo& demo) {
    place_mesh(demo);
    shade_and_draw(demo);
}

void spin_pass(Demo& demo, std::uint16_t t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.angle_x = spin_placed_angle_x;
    pose.angle_y = low8(t);
    pose.angle_z = low8(t);
    place_mesh(demo);
    pose.angle_x = spin_lit_angle_x;
    shade_and_draw(demo);
}

std::uint16_t text_line_position(const std::uint8_t* lines, int n) {
    std::uint16_t position = 0;
    for (int i = 1; i < n; ++i) position = static_cast<std::uint16_t>(position + lines[position] + 1);
    return position;
}

void draw_credit_line(Demo& demo, int line, int x, int y) {
    demo.text.text_line = text_line_position(data::credit_lines, line);
    draw_text(demo.text, demo.buffers, screen_offset(x, y));
}

// credit_scene: the spinning mesh with a role word, "BY" and a handle over it. z is left
// where the scene before put it.
void credit_scene_frame(Demo& demo, std::uint16_t t, int role_line, int name_line) {
    spin_pass(demo, t);
    demo.text.text_line = text_line_position(data::credit_lines, role_line);
    draw_text(demo.text, demo.buffers, demo.script.credit_role_offset);
    demo.text.text_line = text_line_position(data::credit_lines, by_line);
    draw_text(demo.text, demo.buffers, by_offset);
    demo.text.text_line = text_line_position(data::credit_lines, name_line);
    draw_text(demo.text, demo.buffers, demo.script.credit_name_offset);
    present_below_logo(demo.machine, demo.buffers);
    clear_buffers(demo.buffers);
}

// spin_scene: the interlude between two credit screens.
void spin_scene_frame(Demo& demo, std::uint16_t t) {
    spin_pass(demo, t);
    present_below_logo(demo.machine, demo.buffers);
    clear_buffers(demo.buffers);
}

}  // namespace gloamwick
