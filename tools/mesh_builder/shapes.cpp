// The part builders. Vertices are laid out ring after ring; triangles strip after strip, each
// quad of ring vertices i, i + 1 over the next ring's j, j + 1 stored as (i, j, i + 1) and
// (j, i + 1, j + 1), the second of them geometrically reversed.
#include "shapes.h"

#include <algorithm>
#include <cmath>

#include "exact_math.h"

namespace gloamwick::mesh_builder {
namespace {

struct Ring {
    std::uint32_t first = 0;
    int count = 1;  // 1: a pole
};

// The triangles between two rings (or a ring and a pole). Rings of different counts are
// joined by walking both in angle order; the comparison is exact integer arithmetic.
void connect(std::vector<Face>& faces, Ring a, Ring b, bool wrap) {
    if (a.count == 1 && b.count == 1) return;
    if (a.count == 1) {  // a pole before a ring
        const int n = wrap ? b.count : b.count - 1;
        for (int j = 0; j < n; ++j) {
            faces.push_back({a.first, b.first + static_cast<std::uint32_t>(j),
                             b.first + static_cast<std::uint32_t>((j + 1) % b.count), false});
        }
        return;
    }
    if (b.count == 1) {  // a ring before a pole
        const int n = wrap ? a.count : a.count - 1;
        for (int i = 0; i < n; ++i) {
            faces.push_back({a.first + static_cast<std::uint32_t>(i), b.first,
                             a.first + static_cast<std::uint32_t>((i + 1) % a.count), false});
        }
        return;
    }
    if (a.count == b.count) {
        const int n = wrap ? a.count : a.count - 1;
        for (int i = 0; i < n; ++i) {
            const auto ai = a.first + static_cast<std::uint32_t>(i);
            const auto ai1 = a.first + static_cast<std::uint32_t>((i + 1) % a.count);
            const auto bi = b.first + static_cast<std::uint32_t>(i);
            const auto bi1 = b.first + static_cast<std::uint32_t>((i + 1) % b.count);
            faces.push_back({ai, bi, ai1, false});
            faces.push_back({bi, ai1, bi1, true});
        }
        return;
    }
    if (!wrap) throw tools::SourceFault{"", 0, "rings of different counts must be closed rings"};
    int i = 0, j = 0;
    while (i < a.count || j < b.count) {
        const auto ai = a.first + static_cast<std::uint32_t>(i % a.count);
        const auto ai1 = a.first + static_cast<std::uint32_t>((i + 1) % a.count);
        const auto bj = b.first + static_cast<std::uint32_t>(j % b.count);
        const auto bj1 = b.first + static_cast<std::uint32_t>((j + 1) % b.count);
        // Advance on the ring whose next vertex comes first in angle: (i+1)/m against (j+1)/n.
        const bool advance_a = j == b.count || (i < a.count && (i + 1) * b.count <= (j + 1) * a.count);
        if (advance_a) {
            faces.push_back({ai, bj, ai1, false});
            ++i;
        } else {
            faces.push_back({bj, ai, bj1, true});
            ++j;
        }
    }
}

Vec3 normalised(Vec3 v) {
    const double l = length(v);
    if (l == 0) throw tools::SourceFault{"", 0, "a direction of length zero"};
    return v * (1.0 / l);
}

}  // namespace

Part build_lathe(const std::string& name, const LatheShape& shape) {
    Part part;
    part.name = name;
    if (shape.rows.size() < 2) throw tools::SourceFault{"", 0, name + ": a lathe needs at least two rows"};
    std::vector<Ring> rings;
    for (std::size_t r = 0; r < shape.rows.size(); ++r) {
        const LatheRow& row = shape.rows[r];
        const bool end_row = r == 0 || r + 1 == shape.rows.size();
        Ring ring;
        ring.first = static_cast<std::uint32_t>(part.positions.size());
        if (row.radius == 0) {
            if (!end_row) throw tools::SourceFault{"", 0, name + ": only the first and last rows may have radius 0"};
            part.positions.push_back({0, 0, row.z});
            ring.count = 1;
        } else {
            ring.count = row.count > 0 ? row.count : shape.around;
            if (ring.count < 3) throw tools::SourceFault{"", 0, name + ": a ring needs at least 3 vertices"};
            for (int j = 0; j < ring.count; ++j) {
                const double angle = shape.phase + row.twist + 360.0 * j / ring.count;
                double radius = row.radius;
                if (shape.lobes > 0) radius *= 1.0 + shape.lobe_depth * cos_degrees(shape.lobes * (angle - shape.phase));
                part.positions.push_back(
                    {radius * cos_degrees(angle), radius * row.squash * sin_degrees(angle), row.z});
            }
        }
        rings.push_back(ring);
    }
    for (std::size_t r = 0; r + 1 < rings.size(); ++r) connect(part.faces, rings[r], rings[r + 1], true);
    return part;
}

Part build_tube(const std::string& name, const TubeShape& shape) {
    Part part;
    part.name = name;
    const std::size_t n = shape.stations.size();
    if (n < 2) throw tools::SourceFault{"", 0, name + ": a tube needs at least two stations"};
    if (shape.around < 3) throw tools::SourceFault{"", 0, name + ": a ring needs at least 3 vertices"};
    std::vector<Ring> rings;
    for (std::size_t k = 0; k < n; ++k) {
        const TubeStation& s = shape.stations[k];
        Ring ring;
        ring.first = static_cast<std::uint32_t>(part.positions.size());
        if ((k == 0 && shape.start_pole) || (k + 1 == n && shape.end_pole)) {
            part.positions.push_back(s.centre);
            rings.push_back(ring);
            continue;
        }
        // The path's direction here (central difference; one-sided at open ends).
        Vec3 before = k > 0 ? shape.stations[k - 1].centre : (shape.closed_path ? shape.stations[n - 1].centre : s.centre);
        Vec3 after = k + 1 < n ? shape.stations[k + 1].centre : (shape.closed_path ? shape.stations[0].centre : s.centre);
        const Vec3 tangent = normalised(after - before);
        const Vec3 up = normalised(shape.up - tangent * dot(shape.up, tangent));
        const Vec3 side = normalised(cross(tangent, up));
        ring.count = shape.around;
        for (int j = 0; j < shape.around; ++j) {
            const double angle = shape.phase + 360.0 * j / shape.around;
            part.positions.push_back(s.centre + side * (s.width * cos_degrees(angle)) +
                                     up * (s.thickness * sin_degrees(angle)));
        }
        rings.push_back(ring);
    }
    for (std::size_t r = 0; r + 1 < rings.size(); ++r) connect(part.faces, rings[r], rings[r + 1], true);
    if (shape.closed_path) connect(part.faces, rings.back(), rings.front(), true);
    return part;
}

namespace {

struct OutlinePoint {
    double u = 0, w = 0;
    bool rigid = false;          // a point of a loop: moves with the side the loop sits on
    double side_u = 0, side_w = 0;  // that side's outward normal
};

struct Turtle {
    double u = 0, w = 0, heading = 0;  // heading in degrees, 0 along +u, positive to the left
    std::vector<OutlinePoint> points;
    void forward(double length) {
        u += length * cos_degrees(heading);
        w += length * sin_degrees(heading);
        points.push_back({u, w});
    }
};

// Runs the half outline from (flat, end) heading +u, with the fill step `fill` long.
Turtle run_half(const BandShape& shape, double fill, double* fill_heading) {
    Turtle t;
    t.u = shape.flat;
    t.w = shape.end;
    for (const TurtleStep& s : shape.half) {
        switch (s.kind) {
            case TurtleStep::Kind::turn:
                t.heading += s.angle;
                break;
            case TurtleStep::Kind::step:
                t.forward(s.length);
                break;
            case TurtleStep::Kind::fill:
                if (fill_heading) *fill_heading = t.heading;
                t.forward(fill);
                break;
            case TurtleStep::Kind::arc: {
                // Chords of a circular arc: each turns angle/count, the first by half that.
                const double per = s.angle / s.count;
                const double chord = 2.0 * s.length * std::fabs(sin_degrees(per / 2.0));
                const double start = t.heading;
                for (int j = 0; j < s.count; ++j) {
                    t.heading = start + per * (j + 0.5);
                    t.forward(chord);
                }
                t.heading = start + s.angle;
                break;
            }
            case TurtleStep::Kind::loop: {
                // A loop: the heading follows angle * S(f), S(f) = f - 0.3 sin(2 pi f) / (2 pi),
                // which turns more slowly at both ends than in the middle, so the band enters
                // and leaves the loop nearly straight, a little further on, crossing its path.
                const double start = t.heading;
                const double chord = s.length / s.count;
                for (int j = 0; j < s.count; ++j) {
                    const double f = (j + 0.5) / s.count;
                    const double eased = f - 0.3 * sin_degrees(360.0 * f) / (2.0 * pi);
                    t.heading = start + s.angle * eased;
                    t.forward(chord);
                    if (j + 1 < s.count) {  // the loop's last point is back on the side
                        OutlinePoint& p = t.points.back();
                        p.rigid = true;
                        p.side_u = -sin_degrees(start);
                        p.side_w = cos_degrees(start);
                    }
                }
                t.heading = start + s.angle;
                break;
            }
        }
    }
    return t;
}

}  // namespace

Part build_band(const std::string& name, const BandShape& shape) {
    // The fill step's length puts the half outline's last point on the diagonal u = w.
    int fills = 0;
    for (const TurtleStep& s : shape.half) fills += s.kind == TurtleStep::Kind::fill;
    if (fills != 1) throw tools::SourceFault{"", 0, name + ": the half outline needs exactly one fill step"};
    double fill_heading = 0;
    const Turtle trial = run_half(shape, 0.0, &fill_heading);
    const double along = cos_degrees(fill_heading) - sin_degrees(fill_heading);
    if (std::fabs(along) < 1e-6) throw tools::SourceFault{"", 0, name + ": the fill step runs parallel to the diagonal"};
    const double fill = -(trial.u - trial.w) / along;
    if (fill <= 0) {
        throw tools::SourceFault{"", 0, name + ": the half outline overshoots the diagonal by " +
                         std::to_string(trial.u - trial.w) + " units before the fill step"};
    }
    const Turtle half = run_half(shape, fill, nullptr);
    const double heading = std::fmod(std::fmod(half.heading + 45.0, 360.0) + 360.0, 360.0);
    if (std::fabs(heading) > 1e-9 && std::fabs(heading - 360.0) > 1e-9) {
        throw tools::SourceFault{"", 0, name + ": the half outline must meet the diagonal heading -45 degrees, not " +
                         std::to_string(half.heading)};
    }

    // One quarter: the seam, the corner start, the half, its mirror image, the next seam.
    std::vector<OutlinePoint> quarter;
    quarter.push_back({shape.seam, shape.end});
    quarter.push_back({shape.flat, shape.end});
    for (const auto& p : half.points) quarter.push_back(p);
    for (std::size_t k = half.points.size() - 1; k-- > 0;) {
        const OutlinePoint& p = half.points[k];
        quarter.push_back({p.w, p.u, p.rigid, p.side_w, p.side_u});
    }
    quarter.push_back({shape.end, shape.flat});
    quarter.push_back({shape.end, -shape.seam});
    const int piece = static_cast<int>(quarter.size());

    // The whole top outline, and how each point moves outwards on the lower rings: along the
    // bisector of its segments' normals, by the miter length at a concave corner (so the
    // corner stays sharp on both offset sides), and with its side where it belongs to a loop
    // (a loop keeps its size). A seam point takes its neighbours from both quarters.
    const auto turned = [](OutlinePoint p, int quarters) {
        for (int q = 0; q < quarters; ++q) p = {p.w, -p.u, p.rigid, p.side_w, -p.side_u};
        return p;
    };
    std::vector<OutlinePoint> outline;
    std::vector<std::pair<double, double>> normal;
    for (int q = 0; q < 4; ++q) {
        for (const auto& p : quarter) outline.push_back(turned(p, q));
    }
    for (int q = 0; q < 4; ++q) {
        for (int i = 0; i < piece; ++i) {
            const auto at = [&](int qq, int ii) { return outline[static_cast<std::size_t>(((qq + 4) % 4) * piece + ii)]; };
            const OutlinePoint prev = i == 0 ? at(q - 1, piece - 2) : at(q, i - 1);
            const OutlinePoint next = i == piece - 1 ? at(q + 1, 1) : at(q, i + 1);
            const OutlinePoint here = at(q, i);
            if (here.rigid) {
                normal.push_back({here.side_u, here.side_w});
                continue;
            }
            const auto left = [](const OutlinePoint& a, const OutlinePoint& b) {
                const double du = b.u - a.u, dw = b.w - a.w;
                const double l = std::sqrt(du * du + dw * dw);
                return std::pair<double, double>{-dw / l, du / l};
            };
            const auto n1 = left(prev, here), n2 = left(here, next);
            const double nu = n1.first + n2.first, nw = n1.second + n2.second;
            const double l = std::sqrt(nu * nu + nw * nw);
            if (l < 1e-9) throw tools::SourceFault{"", 0, name + ": the outline turns back on itself"};
            double reach = 1.0;
            const double turn = (here.u - prev.u) * (next.w - here.w) - (here.w - prev.w) * (next.u - here.u);
            if (turn > 0) {
                // Concave: the offset sides meet 1 / cos(half the turn) out along the bisector.
                const double half_cos = (n1.first * nu + n1.second * nw) / l;
                reach = std::min(1.0 / half_cos, 4.0);
            }
            normal.push_back({reach * nu / l, reach * nw / l});
        }
    }

    Part part;
    part.name = name;
    part.normals = NormalRule::forward_grid;
    if (shape.levels.size() < 2) throw tools::SourceFault{"", 0, name + ": a band needs at least two levels"};
    for (const BandLevel& level : shape.levels) {
        for (std::size_t k = 0; k < outline.size(); ++k) {
            const double u = outline[k].u, w = outline[k].w;
            const double r = std::sqrt(u * u + w * w);
            const double pu = u * level.scale + (r > 0 ? u / r : 0) * level.push + normal[k].first * level.offset;
            const double pw = w * level.scale + (r > 0 ? w / r : 0) * level.push + normal[k].second * level.offset;
            part.positions.push_back({shape.centre_x + level.shift_x + pu, level.y, shape.centre_z + level.shift_z + pw});
        }
    }
    const int ring = 4 * piece;
    for (std::size_t level = 0; level + 1 < shape.levels.size(); ++level) {
        for (int q = 0; q < 4; ++q) {
            Ring a{static_cast<std::uint32_t>(level * ring + q * piece), piece};
            Ring b{static_cast<std::uint32_t>((level + 1) * ring + q * piece), piece};
            connect(part.faces, a, b, false);
        }
    }
    part.grid_rows = static_cast<int>(shape.levels.size());
    part.grid_columns = ring;
    part.grid_piece = piece;
    return part;
}

void apply(Part& part, const std::vector<Transform>& transforms) {
    for (const Transform& t : transforms) {
        for (Vec3& p : part.positions) {
            switch (t.kind) {
                case Transform::Kind::shift:
                    p = p + t.amount;
                    break;
                case Transform::Kind::scale:
                    p = {p.x * t.amount.x, p.y * t.amount.y, p.z * t.amount.z};
                    break;
                case Transform::Kind::rotate: {
                    const double c = cos_degrees(t.angle), s = sin_degrees(t.angle);
                    if (t.axis == 'x') p = {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
                    if (t.axis == 'y') p = {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
                    if (t.axis == 'z') p = {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
                    break;
                }
            }
        }
    }
}

}  // namespace gloamwick::mesh_builder
