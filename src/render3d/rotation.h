// rotate_pair and rotate_point with the pose's sines and cosines looked up once: what the
// transform and the shading run for every vertex, inline in both.
#pragma once
#include "data/embedded.h"
#include "render3d/arithmetic.h"
#include "render3d/render3d.h"

namespace gloamwick {

// The SineTable entries of one angle: s its sine, c its cosine.
struct AngleTurn {
    std::int16_t s, c;
    explicit AngleTurn(std::uint8_t angle)
        : s(data::sine(angle)), c(data::sine(static_cast<std::uint8_t>(angle + 64))) {}
};

// Products keep their low 16 bits and >> 7 is arithmetic (the floor), so an angle of 0
// shrinks a pair by 127/128: the table's amplitude is 127, the shift divides by 128.
inline RotatedPair turn_pair(std::int16_t a, std::int16_t b, AngleTurn turn) {
    const std::int16_t a_turned = wrap16(wrap16(turn.c * a) + wrap16(turn.s * b)) >> 7;
    const std::int16_t b_turned = wrap16(wrap16(turn.c * b) - wrap16(turn.s * a)) >> 7;
    return {a_turned, b_turned};
}

// The three angles of a pose, applied always z, then y, then x: the order is part of the
// result.
struct PoseTurn {
    AngleTurn z, y, x;
    explicit PoseTurn(const ObjectPose& pose) : z(pose.angle_z), y(pose.angle_y), x(pose.angle_x) {}

    RotatedPoint operator()(std::int16_t px, std::int16_t py, std::int16_t pz) const {
        const RotatedPair xy = turn_pair(px, py, z);
        const RotatedPair xz = turn_pair(xy.a, pz, y);
        const RotatedPair yz = turn_pair(xy.b, xz.b, x);
        return {xz.a, yz.a, yz.b};
    }
};

}  // namespace gloamwick
