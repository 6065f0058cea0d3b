// The part builders: surfaces of revolution (lathe), tubes swept along a path, and the lofted
// band of an outline drawn by turtle steps; plus the exact transforms that place a part.
#pragma once

#include <string>
#include <vector>

#include "modelling.h"

namespace gloamwick::mesh_builder {

// One ring of a surface of revolution about the z axis. A ring of radius 0 at either end
// of the profile is a pole: a single vertex that closes the surface with a fan.
struct LatheRow {
    double radius = 0, z = 0;
    int count = 0;         // vertices around this ring; 0 means the part's `around`
    double squash = 1.0;   // y of the ring scaled by this (an elliptical ring)
    double twist = 0;      // degrees the ring is turned about z
};
struct LatheShape {
    std::vector<LatheRow> rows;
    int around = 12;
    double phase = 0;  // degrees of the first vertex of every ring
    int lobes = 0;     // radius scaled by 1 + lobe_depth cos(lobes angle) (a fluted ring)
    double lobe_depth = 0;
};
Part build_lathe(const std::string& name, const LatheShape& shape);

// A tube along a path of stations; each ring is an ellipse across the path, `width` along
// the side direction (perpendicular to the path and to `up`) and `thickness` along `up`.
struct TubeStation {
    Vec3 centre;
    double width = 0, thickness = 0;
};
struct TubeShape {
    std::vector<TubeStation> stations;
    int around = 12;
    double phase = 0;
    Vec3 up{0, 1, 0};
    bool closed_path = false;
    bool start_pole = false, end_pole = false;  // first/last station is a single point
};
Part build_tube(const std::string& name, const TubeShape& shape);

// Turtle steps of half of one quarter of the band's outline (see build_band).
struct TurtleStep {
    enum class Kind { turn, step, arc, loop, fill } kind = Kind::step;
    double angle = 0;   // turn, arc, loop: degrees, positive to the left
    double length = 0;  // step: length; arc: radius; loop: total length
    int count = 1;      // arc, loop: vertices
    int line = 0;       // source line, for messages
};
struct BandLevel {
    double y = 0, scale = 1, push = 0, offset = 0;
    double shift_x = 0, shift_z = 0;  // this ring's centre, relative to the band's
};
// A band around a four-fold outline about (centre_x, centre_z), in rings at the given
// levels. The outline of one quarter starts at (seam, end) on the end of the +z arm, runs
// straight to (flat, end), follows the turtle steps to the diagonal u = w (which it must
// meet heading -45 degrees), and is mirrored across that diagonal; it ends where the next
// quarter begins, the start turned a quarter turn. Each quarter is its own strip (the
// vertices at the seams are not shared). A lower ring is the top ring scaled about the
// centre, pushed away from the centre, offset along the outline's outward normal and moved.
struct BandShape {
    double centre_x = 0, centre_z = 0;
    double seam = 0, end = 0, flat = 0;
    std::vector<TurtleStep> half;
    std::vector<BandLevel> levels;
};
Part build_band(const std::string& name, const BandShape& shape);

// Placing a part: rotations about an axis (multiples of 90 degrees are exact), shifts and
// scaling, applied in the order given.
struct Transform {
    enum class Kind { rotate, shift, scale } kind = Kind::shift;
    char axis = 'x';
    double angle = 0;
    Vec3 amount;
};
void apply(Part& part, const std::vector<Transform>& transforms);

}  // namespace gloamwick::mesh_builder
