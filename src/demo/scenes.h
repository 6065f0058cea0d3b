// The 43 scenes as rows of three tables (opening, object scenes, finale), and the steps
// they share. A scene is its threshold, its entry steps (run once, before its first end
// test) and its frame (everything after a passed end test, in order, up to the frame's
// boundary).
#pragma once
#include <array>
#include <cstdint>

#include "clock/clock.h"
#include "data/embedded.h"
#include "demo/demo.h"

namespace gloamwick {

struct Scene {
    int number;                               // 1 to 43
    std::uint16_t ends_after;                 // the scene ends once `ticks` is above this
    void (*entry)(Demo& demo);                // nullptr when the scene has no entry steps
    void (*frame)(Demo& demo, std::uint16_t t);  // t: the `ticks` the end test read
};

extern const std::array<Scene, 18> opening_scenes;  // scenes 1 to 18
extern const std::array<Scene, 21> object_scenes;   // scenes 19 to 39
extern const std::array<Scene, 4> finale_scenes;    // scenes 40 to 43

// Scene n, 1 to 43.
const Scene& scene(int number);

// ---- Notation of the scene tables.

inline std::uint8_t low8(unsigned value) { return static_cast<std::uint8_t>(value); }
// SineTable entry k mod 256, signed.
using data::sine;
// Offsets are 16-bit two's complement: every formula is formed wide and wrapped here.
inline std::int16_t offset16(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

// s and a: one indivisible read of the counter at each use.
inline std::uint16_t scene_ticks(Demo& demo) { return read_counter(demo.machine, demo.clock.counters.scene_ticks); }
inline std::uint16_t anim_ticks(Demo& demo) { return read_counter(demo.machine, demo.clock.counters.anim_ticks); }
inline std::uint8_t s8(Demo& demo) { return low8(scene_ticks(demo)); }
inline std::uint8_t a8(Demo& demo) { return low8(anim_ticks(demo)); }
inline void reset_scene_ticks(Demo& demo) { clear_counter(demo.machine, demo.clock.counters.scene_ticks); }
inline void reset_anim_ticks(Demo& demo) { clear_counter(demo.machine, demo.clock.counters.anim_ticks); }

// ---- Steps shared by the scenes (scene_steps.cpp).

// Embedded mesh n (1 to 7) becomes the current mesh.
void use_mesh(Demo& demo, int mesh);
// The current mesh placed by the pose (transform_vertices), and the probe if a test
// attached one.
void place_mesh(Demo& demo);
// shade_vertices, then draw_faces.
void shade_and_draw(Demo& demo);
// The drawing pass: the mesh placed, shaded and drawn with the one pose.
void draw_mesh(Demo& demo);
// Mesh 1 placed with angle_x 64 and both other angles t8, lit as if angle_x were 241.
void spin_pass(Demo& demo, std::uint16_t t);
// Line n (1 to 12) of CreditLines at screen position (x, y).
void draw_credit_line(Demo& demo, int line, int x, int y);
// Position of line n (1 onwards) in a list of TextLines, found by counting.
std::uint16_t text_line_position(const std::uint8_t* lines, int n);

void credit_scene_frame(Demo& demo, std::uint16_t t, int role_line, int name_line);
void spin_scene_frame(Demo& demo, std::uint16_t t);

}  // namespace gloamwick
