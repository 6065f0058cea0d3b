// rotate_pair and rotate_point for eight values at once in SSE2's 16-bit lanes, which keep a
// product's low 16 bits and shift arithmetically as the registers do: the transform's and
// the shading's shared step where the processor has them (sse2_lanes.h).
#pragma once
#include "render3d/render3d.h"

#if defined(GLOAMWICK_RENDER3D_LANES)
#include "render3d/sse2_lanes.h"

#include "data/embedded.h"

namespace gloamwick {

inline constexpr int vertex_lanes = 8;

struct PairLanes {
    Lanes128 a, b;
};

inline PairLanes rotate_lanes(Lanes128 a, Lanes128 b, std::uint8_t angle) {
    const Lanes128 s = _mm_set1_epi16(data::sine(angle));
    const Lanes128 c = _mm_set1_epi16(data::sine(static_cast<std::uint8_t>(angle + 64)));
    return {_mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(c, a), _mm_mullo_epi16(s, b)), 7),
            _mm_srai_epi16(_mm_sub_epi16(_mm_mullo_epi16(c, b), _mm_mullo_epi16(s, a)), 7)};
}

struct PointLanes {
    Lanes128 x, y, z;
};

inline PointLanes rotate_point_lanes(const ObjectPose& pose, Lanes128 x, Lanes128 y, Lanes128 z) {
    const PairLanes xy = rotate_lanes(x, y, pose.angle_z);
    const PairLanes xz = rotate_lanes(xy.a, z, pose.angle_y);
    const PairLanes yz = rotate_lanes(xy.b, xz.b, pose.angle_x);
    return {xz.a, yz.a, yz.b};
}

}  // namespace gloamwick
#endif
