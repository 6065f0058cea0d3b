// The modelling library of the mesh builder: parts built from profiles, outlines and paths
// (surfaces of revolution, swept tubes, the lofted band), placed by exact transforms, welded,
// given per-vertex normals and joined into one mesh whose integer record the demo embeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source_text.h"

namespace gloamwick::mesh_builder {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, double s);
Vec3 cross(Vec3 a, Vec3 b);
double dot(Vec3 a, Vec3 b);
double length(Vec3 a);

// A triangle as written to the record (a, b, c) and, separately, whether its geometric
// orientation is the reverse of that order; strips are stored in alternating order, and the
// face normal must not alternate with them.
struct Face {
    std::uint32_t a = 0, b = 0, c = 0;
    bool reversed = false;
};

// How a part's vertex normals are made.
enum class NormalRule {
    // Each vertex: the mean of the unit normals of the triangles around it. Where those face
    // opposite ways (the mean is shorter than half a unit: a sharp tip, a blade edge) the
    // vertex has no direction and gets (0, 0, 0).
    smooth,
    // Grid surfaces only: the cross product of the forward differences along the ring and
    // down to the next ring (backward ones at the last column and the last ring).
    forward_grid,
};

struct Part {
    std::string name;
    int line = 0;  // where its description starts, for messages
    std::vector<Vec3> positions;
    std::vector<Face> faces;
    NormalRule normals = NormalRule::smooth;
    bool weld = false;  // merge vertices of this part that land on the same integer point
    // For forward_grid: the part is grid_rows rings of grid_columns vertices (row-major), cut
    // into pieces of grid_piece columns each (the ring direction never wraps inside a piece).
    int grid_rows = 0, grid_columns = 0, grid_piece = 0;
};

// One vertex of the finished mesh: integer position and normal.
struct MeshVertex {
    int x = 0, y = 0, z = 0;
    int nx = 0, ny = 0, nz = 0;
};
struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<Face> faces;
};

// Joins the parts in order: vertices and triangles of part k follow those of part k - 1.
// Positions are rounded (halves up), welded where a part asks for it, and normals are made by
// each part's rule from the unrounded positions and scaled to length 62 before rounding, so
// every normal's length lies between 61 and 63. Throws a SourceFault without a file (its sentence starting with
// the part's name) on a fault of the parts.
Mesh join_parts(const std::vector<Part>& parts);

// The packed little-endian record: vertex_count, vertices, face_count, faces, normals.
std::vector<std::uint8_t> pack_record(const Mesh& mesh);

// What the record says about itself, for the expectations of a description.
struct MeshFacts {
    int vertices = 0, triangles = 0, bytes = 0;
    int min_x = 0, max_x = 0, min_y = 0, max_y = 0, min_z = 0, max_z = 0;
    double radius = 0;  // largest distance of a vertex from the origin
    int zero_normals = 0;
};
MeshFacts measure(const Mesh& mesh);

// Faults a record must not have: an index out of range, a degenerate triangle (zero area at
// the integer positions), a vertex that no triangle uses, a coordinate beyond 256 units, a
// normal longer than 63 or (unless zero) shorter than 61. Returns one message per fault.
std::vector<std::string> record_faults(const Mesh& mesh);

}  // namespace gloamwick::mesh_builder
