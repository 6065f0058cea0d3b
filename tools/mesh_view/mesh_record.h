// A mesh record read from a file, checked against the limits of the format before the
// renderer, which trusts its meshes, is given it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gloamwick::tools {

// "" for a record the renderer can draw, or what is wrong with it (a sentence fragment
// without the file's name).
std::string mesh_record_problem(const std::vector<std::uint8_t>& bytes);

}  // namespace gloamwick::tools
