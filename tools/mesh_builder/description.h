// Reading a mesh description: a small line-based text of parts (lathe, tube, band), their
// profiles, paths and outlines, transforms, and the facts the finished record must show.
// Every fault is reported as "file:line: what is wrong".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "modelling.h"

namespace gloamwick::mesh_builder {

struct Expectations {
    std::optional<int> vertices, triangles, bytes, zero_normals;
    std::optional<int> min_x, max_x, min_y, max_y, min_z, max_z;
    std::optional<double> radius;
    double radius_tolerance = 0.5;
    int line = 0;  // of the first `expect`
};

struct MeshDescription {
    std::string name;
    int line = 0;  // of `mesh NAME`
    std::vector<Part> parts;
    Expectations expect;
};

// Parses and builds the parts of one description; `origin` names the text in messages.
MeshDescription read_description(const std::string& text, const std::string& origin);

// The list of descriptions, DIR/meshes/meshes.list: one file name per line, in stored
// order, and `total BYTES`, the size all records must add up to (the demo embeds exactly
// that many), and no more descriptions than the demo draws. Faults are reported as
// "file:line: what is wrong".
inline constexpr std::size_t max_listed_meshes = 7;  // the demo's mesh_count
struct MeshList {
    std::vector<std::string> files;
    long total = 0;
    int total_line = 0;
};
MeshList read_mesh_list(const std::string& text, const std::string& origin);

// join_parts() of the description's parts, a fault reported at the line of its part.
Mesh build_mesh(const MeshDescription& description, const std::string& origin);

// Compares the facts of a finished mesh with the description's expectations; one message
// per difference.
std::vector<std::string> unmet_expectations(const Expectations& expect, const MeshFacts& facts);

}  // namespace gloamwick::mesh_builder
