// Scenes 19 to 39, the object scenes: the mortar and the pestle (meshes 2 and 3), the
// ankh (6), the cluster of horns and the dome (4 and 5) and the bell (7), under palettes
// that cross-fade and pulse. Every frame ends with present_frame. Pose fields a scene
// does not set keep what the last frame before left in them; several scenes continue a
// motion from there (z of scene 19 in scenes 20 to 26, of 27 in 28, of 30 in 31 to 33,
// of 37 in 38; angle_z of scene 32 in 33 and 34; angle_y of 38 in 39).
#include "demo/scenes.h"
#include "effects/effects.h"
#include "render3d/render3d.h"

namespace gloamwick {
namespace {

constexpr int detain_line = 11;
constexpr int motion_line = 12;
constexpr int overlay_x = 270;
constexpr int detain_y = 21;  // overlay position 1, offset 6990
constexpr int motion_y = 37;  // overlay position 2, offset 12110

void present_and_clear(Demo& demo) {
    present_frame(demo.machine, demo.buffers);
    clear_buffers(demo.buffers);
}

void present_and_fade(Demo& demo) {
    present_frame(demo.machine, demo.buffers);
    fade_buffers(demo.buffers);
}

void set_all_angles(ObjectPose& pose, std::uint8_t angle) {
    pose.angle_x = angle;
    pose.angle_y = angle;
    pose.angle_z = angle;
}

// Scenes 19 and 20: pass A draws the mortar with the pose as set, pass B the pestle
// counter-rotating about z.
void mortar_and_counter_rotating_pestle(Demo& demo, std::uint16_t t) {
    use_mesh(demo, 2);
    draw_mesh(demo);
    use_mesh(demo, 3);
    demo.renderer.pose.angle_z = low8(-2 * low8(t));
    draw_mesh(demo);
}

// Scenes 21 to 23: both tumbling with the scene's count.
void tumbling_mortar_and_pestle(Demo& demo) {
    ObjectPose& pose = demo.renderer.pose;
    pose.angle_x = low8(s8(demo) + 50);
    pose.angle_y = low8(s8(demo) + 18);
    pose.angle_z = s8(demo);
    use_mesh(demo, 2);
    draw_mesh(demo);
    use_mesh(demo, 3);
    pose.angle_z = low8(-s8(demo));
    pose.angle_x = 32;
    draw_mesh(demo);
}

// ---- 19: palette 3 from here on; both meshes lowered by 50 come closer.
void scene_19_entry(Demo& demo) {
    // What follows scene 18: palette 3 exactly, as a blend from palette 1 at factor 128.
    demo.palette.blend_from = palette(1);
    demo.palette.blend_to = palette(3);
    demo.palette.blend_factor = 128;
    blend_palettes(demo.machine, demo.palette);
    reset_scene_ticks(demo);
}
void scene_19_frame(Demo& demo, std::uint16_t t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.z = offset16(1100 - 2 * scene_ticks(demo));
    pose.y = 50;
    pose.angle_x = 50;
    pose.angle_y = 0;
    pose.angle_z = low8(t);
    mortar_and_counter_rotating_pestle(demo, t);
    present_and_clear(demo);
}

// ---- 20: rocking, at the distance scene 19 reached.
void scene_20_entry(Demo& demo) { reset_scene_ticks(demo); }
void scene_20_frame(Demo& demo, std::uint16_t t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.y = 50;
    pose.angle_x = 50;
    pose.angle_y = low8(sine(2u * scene_ticks(demo)) >> 3);  // -16 to 15
    pose.angle_z = low8(t);
    mortar_and_counter_rotating_pestle(demo, t);
    present_and_clear(demo);
}

// ---- 21: tumbling.
void scene_21_entry(Demo& demo) { reset_scene_ticks(demo); }
void scene_21_frame(Demo& demo, std::uint16_t) {
    tumbling_mortar_and_pestle(demo);
    present_and_clear(demo);
}

// ---- 22: cross-fade from palette 3 to palette 2 over 128 ticks, still tumbling.
void scene_22_entry(Demo& demo) {
    demo.palette.blend_from = palette(3);
    demo.palette.blend_to = palette(2);
}
void scene_22_frame(Demo& demo, std::uint16_t t) {
    demo.palette.blend_factor = offset16(t - 4224);
    blend_palettes(demo.machine, demo.palette);
    tumbling_mortar_and_pestle(demo);
    present_and_clear(demo);
}

// ---- 23: tumbling under palette 2.
void scene_23_frame(Demo& demo, std::uint16_t) {
    tumbling_mortar_and_pestle(demo);
    present_and_clear(demo);
}

// ---- 24: the mortar drifts away from the pestle; only its own pass moves it.
void scene_24_entry(Demo& demo) { reset_anim_ticks(demo); }
void scene_24_frame(Demo& demo, std::uint16_t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.angle_x = low8(s8(demo) + 50);
    pose.angle_y = low8(s8(demo) + 18);
    pose.angle_z = s8(demo);
    use_mesh(demo, 2);
    const std::int16_t z = pose.z;
    pose.z = offset16(428 + 2 * anim_ticks(demo));
    draw_mesh(demo);
    pose.z = z;
    use_mesh(demo, 3);
    pose.angle_z = low8(-s8(demo));
    pose.angle_x = 32;
    draw_mesh(demo);
    present_and_clear(demo);
}

// ---- 25: the pestle alone (still current), with trails.
void scene_25_entry(Demo& demo) { reset_anim_ticks(demo); }
void scene_25_frame(Demo& demo, std::uint16_t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.angle_z = low8(-s8(demo));
    pose.angle_y = low8(18 - s8(demo));
    pose.angle_x = low8(32 + a8(demo));
    draw_mesh(demo);
    present_and_fade(demo);
}

// ---- 26: the pestle swings from side to side.
void scene_26_frame(Demo& demo, std::uint16_t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.x = offset16(sine(a8(demo)));
    pose.angle_z = low8(-s8(demo));
    pose.angle_y = low8(18 - s8(demo));
    pose.angle_x = low8(32 + a8(demo));
    draw_mesh(demo);
    present_and_fade(demo);
}

// ---- 27: the mortar rushes in, 8 units per tick, swinging, with trails.
void scene_27_entry(Demo& demo) {
    use_mesh(demo, 2);
    reset_scene_ticks(demo);
}
void scene_27_frame(Demo& demo, std::uint16_t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.x = offset16(sine(s8(demo)));
    pose.z = offset16(1100 - 8 * scene_ticks(demo));
    set_all_angles(pose, s8(demo));
    draw_mesh(demo);
    present_and_fade(demo);
}

// ---- 28: the mortar swings where scene 27 left it; "DETAIN" and "MOTION" top right.
void draw_overlay_lines(Demo& demo) {
    draw_credit_line(demo, detain_line, overlay_x, detain_y);
    draw_credit_line(demo, motion_line, overlay_x, motion_y);
}
void scene_28_frame(Demo& demo, std::uint16_t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.x = offset16(sine(s8(demo)));
    set_all_angles(pose, s8(demo));
    draw_mesh(demo);
    draw_overlay_lines(demo);
    present_and_fade(demo);
}

// ---- 29: and backs off from 332.
void scene_29_entry(Demo& demo) { reset_anim_ticks(demo); }
void scene_29_frame(Demo& demo, std::uint16_t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.x = offset16(sine(s8(demo)));
    pose.z = offset16(332 + anim_ticks(demo));
    set_all_angles(pose, s8(demo));
    draw_mesh(demo);
    draw_overlay_lines(demo);
    present_and_fade(demo);
}

// ---- 30: palette 4 (palette 5 mixed towards 4 by scene 22's last factor); the ankh,
// raised by 40, comes closer.
void scene_30_entry(Demo& demo) {
    demo.palette.blend_from = palette(5);
    demo.palette.blend_to = palette(4);
    blend_palettes(demo.machine, demo.palette);
    use_mesh(demo, 6);
    reset_scene_ticks(demo);
    demo.renderer.pose.x = 0;
    demo.renderer.pose.y = -40;
}
void scene_30_frame(Demo& demo, std::uint16_t t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.z = offset16(1100 - 2 * scene_ticks(demo));
    pose.angle_z = low8(t);
    pose.angle_y = 0;
    pose.angle_x = 64;
    draw_mesh(demo);
    present_and_clear(demo);
}

// ---- 31: the palette swings between 5 and 4, one period per 64 ticks.
void scene_31_entry(Demo& demo) { reset_scene_ticks(demo); }
void scene_31_frame(Demo& demo, std::uint16_t t) {
    demo.palette.blend_factor = static_cast<std::int16_t>(64 + (sine(4u * scene_ticks(demo)) >> 1));
    blend_palettes(demo.machine, demo.palette);
    ObjectPose& pose = demo.renderer.pose;
    pose.angle_z = low8(t);
    pose.angle_y = 0;
    pose.angle_x = 64;
    draw_mesh(demo);
    present_and_clear(demo);
}

// ---- 32: the ankh turns about two axes.
void scene_32_frame(Demo& demo, std::uint16_t t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.angle_z = low8(t);
    pose.angle_y = low8(t + 128);
    pose.angle_x = 64;
    draw_mesh(demo);
    present_and_clear(demo);
}

// ---- 33 and 34: the lit-apart pass. The mesh is placed with the turn k about z that
// scene 32 left and lit with another; k is put back after every pass, so the mesh's
// turn about z never changes while its light moves with t.
void scene_33_frame(Demo& demo, std::uint16_t t) {
    ObjectPose& pose = demo.renderer.pose;
    const std::uint8_t k = pose.angle_z;
    pose.angle_y = low8(t + 128);
    pose.angle_x = 64;
    place_mesh(demo);
    pose.angle_z = low8(k + low8(t) + 128);
    pose.angle_x = low8(t + 192);
    shade_and_draw(demo);
    pose.angle_z = k;
    present_and_clear(demo);
}

// ---- 34: and backs away from 428.
void scene_34_entry(Demo& demo) { reset_scene_ticks(demo); }
void scene_34_frame(Demo& demo, std::uint16_t t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.z = offset16(428 + 8 * scene_ticks(demo));
    const std::uint8_t k = pose.angle_z;
    pose.angle_y = 0;
    pose.angle_x = low8(t + 192);
    place_mesh(demo);
    pose.angle_z = low8(k + low8(t) + 128);
    pose.angle_x = low8(2 * low8(t) + 64);
    shade_and_draw(demo);
    pose.angle_z = k;
    present_and_clear(demo);
}

// ---- 35 and 36: the cluster, five horns and the dome at one place, each turned its own
// way. Mesh 4 is selected at the start of every frame since the dome's pass leaves
// mesh 5 current.
void cluster_pass(Demo& demo, std::uint8_t angle_z, std::uint8_t angle_y, std::uint8_t angle_x) {
    ObjectPose& pose = demo.renderer.pose;
    pose.angle_z = angle_z;
    pose.angle_y = angle_y;
    pose.angle_x = angle_x;
    draw_mesh(demo);
}

void draw_cluster(Demo& demo, std::uint16_t t) {
    const std::uint8_t t8 = low8(t);
    //                  angle_z         angle_y         angle_x
    use_mesh(demo, 4);
    cluster_pass(demo, t8,             t8,             t8);
    cluster_pass(demo, 34,             low8(t8 + 64),  t8);
    cluster_pass(demo, low8(34 + t8),  t8,             0);
    cluster_pass(demo, low8(-t8),      low8(-t8),      low8(-t8));
    cluster_pass(demo, t8,             23,             low8(2 * t8));
    use_mesh(demo, 5);
    cluster_pass(demo, 0,              low8(2 * t8),   64);
}

void scene_35_entry(Demo& demo) {
    reset_scene_ticks(demo);
    demo.renderer.pose.y = 0;
}
void scene_35_frame(Demo& demo, std::uint16_t t) {
    demo.renderer.pose.z = offset16(1100 - scene_ticks(demo));
    draw_cluster(demo, t);
    present_and_clear(demo);
}

// ---- 36: the cluster backs away from 140.
void scene_36_entry(Demo& demo) { reset_scene_ticks(demo); }
void scene_36_frame(Demo& demo, std::uint16_t t) {
    demo.renderer.pose.z = offset16(140 + 2 * scene_ticks(demo));
    draw_cluster(demo, t);
    present_and_clear(demo);
}

// ---- 37: a fixed mix 48/128 of the way from palette 5 to palette 1 for the rest of
// the demo; the bell comes closer.
void scene_37_entry(Demo& demo) {
    demo.palette.blend_to = palette(1);  // blend_from is still palette 5
    demo.palette.blend_factor = 48;
    blend_palettes(demo.machine, demo.palette);
    reset_scene_ticks(demo);
    use_mesh(demo, 7);
}
void scene_37_frame(Demo& demo, std::uint16_t t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.z = offset16(1200 - 2 * scene_ticks(demo));
    set_all_angles(pose, low8(t));
    draw_mesh(demo);
    present_and_clear(demo);
}

// ---- 38: the bell tumbles.
void scene_38_frame(Demo& demo, std::uint16_t t) {
    set_all_angles(demo.renderer.pose, low8(t));
    draw_mesh(demo);
    present_and_clear(demo);
}

// ---- 39: the bell comes closer again from 432 while sinking; angle_y stays as 38 left it.
void scene_39_entry(Demo& demo) { reset_scene_ticks(demo); }
void scene_39_frame(Demo& demo, std::uint16_t t) {
    ObjectPose& pose = demo.renderer.pose;
    pose.angle_z = low8(t);
    pose.angle_x = low8(t);
    pose.z = offset16(432 - scene_ticks(demo));
    pose.y = offset16(scene_ticks(demo) >> 1);  // unsigned: the integer half of s
    draw_mesh(demo);
    present_and_clear(demo);
}

}  // namespace

const std::array<Scene, 21> object_scenes = {{
    //  scene  ends after  entry steps     each frame
    {19, 2784, scene_19_entry, scene_19_frame},
    {20, 3456, scene_20_entry, scene_20_frame},
    {21, 4224, scene_21_entry, scene_21_frame},
    {22, 4352, scene_22_entry, scene_22_frame},
    {23, 4608, nullptr, scene_23_frame},
    {24, 4992, scene_24_entry, scene_24_frame},
    {25, 5376, scene_25_entry, scene_25_frame},
    {26, 6144, nullptr, scene_26_frame},
    {27, 6240, scene_27_entry, scene_27_frame},
    {28, 7296, nullptr, scene_28_frame},
    {29, 7344, scene_29_entry, scene_29_frame},
    {30, 7680, scene_30_entry, scene_30_frame},
    {31, 8064, scene_31_entry, scene_31_frame},
    {32, 8448, nullptr, scene_32_frame},
    {33, 8832, nullptr, scene_33_frame},
    {34, 8928, scene_34_entry, scene_34_frame},
    {35, 9888, scene_35_entry, scene_35_frame},
    {36, 10368, scene_36_entry, scene_36_frame},
    {37, 10752, scene_37_entry, scene_37_frame},
    {38, 11136, nullptr, scene_38_frame},
    {39, 11200, scene_39_entry, scene_39_frame},
}};

}  // namespace gloamwick
