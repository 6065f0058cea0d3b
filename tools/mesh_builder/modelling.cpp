// Joining parts into a mesh: rounding, welding, normals, the packed record and its facts.
#include "modelling.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "exact_math.h"

namespace gloamwick::mesh_builder {

// Turns parts into one integer mesh, then packs and inspects it. join_parts rounds a copy of each
// part, optionally welds it, computes normals by the part's rule and appends the result with
// shifted face indices. Rounded points and unrounded positions travel side by side under the same
// index, because the normals need the finer values. The record functions only read the finished
// mesh; pack_record narrows values without checking them, while record_faults reports broken
// limits as messages instead of throwing.
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }

namespace {

using Point = std::array<long, 3>;

// The record stores coordinates in 16 bits; a part placed further out (or not at a number at
// all) is refused here, before any rounding or integer arithmetic.
constexpr double farthest = 32767;

Point rounded(const Part& part, std::size_t index) {
    const Vec3 v = part.positions[index];
    for (const double c : {v.x, v.y, v.z}) {
        // The comparison is written in the negative so that NaN is refused too: every comparison
        // with NaN is false, and a plain "greater than" test would let it through.
        if (!(std::fabs(c) <= farthest)) {
            std::ostringstream text;
            text << part.name << ": vertex " << index << " lies at (" << v.x << ", " << v.y << ", " << v.z
                 << "), beyond the 32767 units a record can hold";
            throw tools::SourceFault{"", 0, text.str()};
        }
    }
    return {round_half_up(v.x), round_half_up(v.y), round_half_up(v.z)};
}

// The geometric normal of a face (not normalised): (r - p) x (q - p) for its oriented corners.
Vec3 face_normal(const std::vector<Vec3>& at, const Face& f) {
    // Swapping a and b undoes the alternating storage order. For a = (0,0,0), b = (1,0,0), c =
    // (0,1,0) the result is (0,0,-1), and with reversed set it is (0,0,1).
    const std::uint32_t p = f.reversed ? f.b : f.a;
    const std::uint32_t q = f.reversed ? f.a : f.b;
    return cross(at[f.c] - at[p], at[q] - at[p]);
}

// Rounding moves each component by at most 0.5, so the length moves by at most 0.87 from 62 and
// stays within the 61..63 that record_faults accepts. For (1,1,1) each component is 35.8, stored
// as 36, giving a length of 62.4. A zero vector is returned as zero, avoiding a division by zero.
std::array<int, 3> scaled_normal(Vec3 n) {
    const double l = length(n);
    if (l == 0) return {0, 0, 0};
    const Vec3 u = n * (62.0 / l);
    return {static_cast<int>(round_half_up(u.x)), static_cast<int>(round_half_up(u.y)),
            static_cast<int>(round_half_up(u.z))};
}

std::vector<std::array<int, 3>> smooth_normals(const Part& part, const std::vector<Vec3>& at) {
    std::vector<Vec3> sum(at.size());
    std::vector<int> count(at.size(), 0);
    for (std::size_t i = 0; i < part.faces.size(); ++i) {
        const Face& f = part.faces[i];
        const Vec3 n = face_normal(at, f);
        const double l = length(n);
        // Welding may have given a face the same vertex twice; such a face has no area and is
        // refused here.
        if (l == 0) {
            throw tools::SourceFault{"", 0, part.name + ": triangle " + std::to_string(i) + " has no area"};
        }
        for (std::uint32_t v : {f.a, f.b, f.c}) {
            // Each face adds a unit vector, so a large triangle weighs no more than a small one,
            // and the length of the sum can be compared with the count below.
            sum[v] = sum[v] + n * (1.0 / l);
            ++count[v];
        }
    }
    std::vector<std::array<int, 3>> normals(at.size());
    for (std::size_t v = 0; v < at.size(); ++v) {
        // Faces that point opposite ways around a sharp tip or a blade edge leave no
        // direction worth shading: such a vertex is drawn in colour 0.
        if (count[v] == 0 || length(sum[v]) < 0.5 * count[v]) {
            // Two faces at right angles sum to length 1.41, above the limit of 1, and keep a
            // normal; two opposite faces sum to 0 and end here.
            normals[v] = {0, 0, 0};
        } else {
            normals[v] = scaled_normal(sum[v]);
        }
    }
    return normals;
}

std::vector<std::array<int, 3>> grid_normals(const Part& part, const std::vector<Vec3>& at) {
    const int rows = part.grid_rows, columns = part.grid_columns, piece = part.grid_piece;
    // Both differences need a neighbour, hence at least two rows and two columns per piece.
    // Testing piece before the remainder also keeps the default of 0 from dividing by zero.
    if (rows < 2 || piece < 2 || columns % piece != 0 ||
        static_cast<std::size_t>(rows) * columns != at.size()) {
        throw tools::SourceFault{"", 0, part.name + ": forward_grid normals need a grid of rings"};
    }
    std::vector<std::array<int, 3>> normals(at.size());
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < columns; ++i) {
            const auto index = [&](int row, int column) { return static_cast<std::size_t>(row) * columns + column; };
            // The vertex after a piece's last column belongs to another piece or row, so the
            // difference is taken backwards there. With pieces of 4, that happens at columns 3, 7
            // and so on.
            const bool last_column = i % piece == piece - 1;
            const Vec3 along = last_column ? at[index(r, i)] - at[index(r, i - 1)]
                                           : at[index(r, i + 1)] - at[index(r, i)];
            const Vec3 down = r == rows - 1 ? at[index(r, i)] - at[index(r - 1, i)]
                                            : at[index(r + 1, i)] - at[index(r, i)];
            // The order of the operands matches face_normal for an unreversed triangle (i, j, i +
            // 1), with j below i, so both rules point normals to the same side.
            const Vec3 n = cross(along, down);
            if (length(n) == 0) {
                throw tools::SourceFault{"", 0, part.name + ": the grid has no direction at ring " + std::to_string(r) +
                                 ", column " + std::to_string(i)};
            }
            normals[index(r, i)] = scaled_normal(n);
        }
    }
    return normals;
}

// Appends the low byte first. Negative values become two's complement, so -2 is written as FE FF;
// only the low 16 bits of the value are kept.
void put16(std::vector<std::uint8_t>& out, int value) {
    const auto v = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

Mesh join_parts(const std::vector<Part>& parts) {
    Mesh mesh;
    for (const Part& source : parts) {
        // Welding rewrites positions and faces, so it works on a copy and leaves the caller's part
        // unchanged.
        Part part = source;
        std::vector<Point> points;
        points.reserve(part.positions.size());
        for (std::size_t i = 0; i < part.positions.size(); ++i) points.push_back(rounded(part, i));

        if (part.weld) {
            // Vertices on the same integer point become the first of them, in the order of
            // first appearance; an ordered map keeps the result independent of hashing.
            std::map<Point, std::uint32_t> first;
            std::vector<std::uint32_t> remap(points.size());
            std::vector<Vec3> kept_positions;
            std::vector<Point> kept_points;
            for (std::size_t i = 0; i < points.size(); ++i) {
                // emplace leaves an existing entry alone, so a repeated point yields its first
                // index. Points P, Q, P, R keep P, Q, R and give the remap 0, 1, 0, 2.
                const auto [it, inserted] = first.emplace(points[i], static_cast<std::uint32_t>(kept_points.size()));
                if (inserted) {
                    // The first vertex's unrounded position stands for the whole group when
                    // normals are computed.
                    kept_positions.push_back(part.positions[i]);
                    kept_points.push_back(points[i]);
                }
                remap[i] = it->second;
            }
            for (Face& f : part.faces) {
                f.a = remap[f.a];
                f.b = remap[f.b];
                f.c = remap[f.c];
            }
            part.positions = kept_positions;
            points = kept_points;
            // Dropping vertices would break the row-major grid, so the combination is refused even
            // if no points coincided.
            if (part.normals == NormalRule::forward_grid) {
                throw tools::SourceFault{"", 0, part.name + ": a welded part cannot use forward_grid normals"};
            }
        }

        // This must follow welding: faces that met at separate copies of a vertex now share it and
        // contribute to one normal.
        const auto normals = part.normals == NormalRule::smooth ? smooth_normals(part, part.positions)
                                                                : grid_normals(part, part.positions);
        // Taken before this part's vertices are appended. With 10 vertices already present, face
        // (0, 1, 2) becomes (10, 11, 12).
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            MeshVertex v;
            v.x = static_cast<int>(points[i][0]);
            v.y = static_cast<int>(points[i][1]);
            v.z = static_cast<int>(points[i][2]);
            v.nx = normals[i][0];
            v.ny = normals[i][1];
            v.nz = normals[i][2];
            mesh.vertices.push_back(v);
        }
        for (Face f : part.faces) {
            f.a += base;
            f.b += base;
            f.c += base;
            mesh.faces.push_back(f);
        }
    }
    return mesh;
}

std::vector<std::uint8_t> pack_record(const Mesh& mesh) {
    std::vector<std::uint8_t> out;
    put16(out, static_cast<int>(mesh.vertices.size()));
    for (const MeshVertex& v : mesh.vertices) {
        put16(out, v.x);
        put16(out, v.y);
        put16(out, v.z);
    }
    put16(out, static_cast<int>(mesh.faces.size()));
    // The reversed flag is not written; it only matters while normals are computed.
    for (const Face& f : mesh.faces) {
        put16(out, static_cast<int>(f.a));
        put16(out, static_cast<int>(f.b));
        put16(out, static_cast<int>(f.c));
    }
    for (const MeshVertex& v : mesh.vertices) {
        // Components reach at most 62 in size when made by scaled_normal, so they fit a signed
        // byte; -62 is stored as C2.
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(v.nx)));
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(v.ny)));
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(v.nz)));
    }
    return out;
}

MeshFacts measure(const Mesh& mesh) {
    MeshFacts facts;
    facts.vertices = static_cast<int>(mesh.vertices.size());
    facts.triangles = static_cast<int>(mesh.faces.size());
    // Two 2-byte counts, 6 + 3 bytes per vertex and 6 per triangle: 4 vertices and 4 triangles
    // take 64. This must change together with pack_record.
    facts.bytes = 4 + 9 * facts.vertices + 6 * facts.triangles;
    bool first = true;
    for (const MeshVertex& v : mesh.vertices) {
        // Starting from the first vertex keeps the zero defaults from stretching the box to the
        // origin. An empty mesh keeps zeros throughout.
        if (first) {
            facts.min_x = facts.max_x = v.x;
            facts.min_y = facts.max_y = v.y;
            facts.min_z = facts.max_z = v.z;
            first = false;
        }
        facts.min_x = std::min(facts.min_x, v.x);
        facts.max_x = std::max(facts.max_x, v.x);
        facts.min_y = std::min(facts.min_y, v.y);
        facts.max_y = std::max(facts.max_y, v.y);
        facts.min_z = std::min(facts.min_z, v.z);
        facts.max_z = std::max(facts.max_z, v.z);
        // Squares are summed as doubles because three squares of 32767 exceed a 32-bit int.
        const double x = v.x, y = v.y, z = v.z;
        const double r = std::sqrt(x * x + y * y + z * z);
        facts.radius = std::max(facts.radius, r);
        if (v.nx == 0 && v.ny == 0 && v.nz == 0) ++facts.zero_normals;
    }
    return facts;
}

std::vector<std::string> record_faults(const Mesh& mesh) {
    std::vector<std::string> faults;
    const std::size_t n = mesh.vertices.size();
    if (n < 1 || n > 1000) faults.push_back("vertex count " + std::to_string(n) + " is outside 1..1000");
    if (mesh.faces.empty()) faults.push_back("there are no triangles");
    std::vector<bool> used(n, false);
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        const Face& f = mesh.faces[i];
        if (f.a >= n || f.b >= n || f.c >= n) {
            faults.push_back("triangle " + std::to_string(i) + " has an index out of range");
            // Skipping avoids reading past the vertices. The triangle's valid corners are not
            // marked as used either, so they may also be reported as unused.
            continue;
        }
        used[f.a] = used[f.b] = used[f.c] = true;
        const auto corner = [&](std::uint32_t k) {
            const MeshVertex& v = mesh.vertices[k];
            return std::array<long, 3>{v.x, v.y, v.z};
        };
        const auto p = corner(f.a), q = corner(f.b), r = corner(f.c);
        const std::array<long, 3> e1{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        const std::array<long, 3> e2{r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        // The cross product is taken at the rounded positions, so it finds triangles that had area
        // before rounding but lost it. Corners (0,0,0), (1,1,0), (2,2,0) give zero in all three
        // components.
        const long cx = e1[1] * e2[2] - e1[2] * e2[1];
        const long cy = e1[2] * e2[0] - e1[0] * e2[2];
        const long cz = e1[0] * e2[1] - e1[1] * e2[0];
        if (cx == 0 && cy == 0 && cz == 0) {
            std::ostringstream text;
            text << "triangle " << i << " (" << f.a << ", " << f.b << ", " << f.c << ") is degenerate";
            faults.push_back(text.str());
        }
    }
    for (std::size_t v = 0; v < n; ++v) {
        const MeshVertex& m = mesh.vertices[v];
        if (!used[v]) faults.push_back("vertex " + std::to_string(v) + " is used by no triangle");
        if (std::abs(m.x) > 256 || std::abs(m.y) > 256 || std::abs(m.z) > 256) {
            faults.push_back("vertex " + std::to_string(v) + " lies beyond 256 units");
        }
        // Comparing squares keeps the test in exact integers: 3721 to 3969 passes, as does zero,
        // which marks a vertex without a direction.
        const int l2 = m.nx * m.nx + m.ny * m.ny + m.nz * m.nz;
        if (l2 != 0 && (l2 < 61 * 61 || l2 > 63 * 63)) {
            faults.push_back("normal " + std::to_string(v) + " has length outside 61..63");
        }
    }
    return faults;
}

}  // namespace gloamwick::mesh_builder
