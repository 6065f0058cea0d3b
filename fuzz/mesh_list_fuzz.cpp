// The list of mesh descriptions (data/src/meshes/meshes.list).
#include <cstdint>
#include <string>

#include "description.h"
#include "fuzz_check.h"

// Reads arbitrary text as a mesh list, which must end either in a list that names files or in a
// well-formed refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gloamwick::mesh_builder;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const MeshList list = read_mesh_list(text, "meshes.list");
        // An empty list has to be refused, never returned.
        if (list.files.empty()) std::abort();
    } catch (const gloamwick::tools::SourceFault& fault) {
        gloamwick::fuzz::check_refusal(fault.message(), "meshes.list");
    }
    return 0;
}
