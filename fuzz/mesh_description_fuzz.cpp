// A mesh description (data/src/meshes/*.mesh), built, measured, checked and packed as the
// mesh builder does.
#include <cstdint>
#include <string>

#include "description.h"
#include "fuzz_check.h"
#include "modelling.h"

// Takes arbitrary text through the mesh builder's steps in order; a SourceFault from one of them
// ends the input and has its wording checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gloamwick::mesh_builder;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const MeshDescription description = read_description(text, "m.mesh");
        const Mesh mesh = build_mesh(description, "m.mesh");
        const MeshFacts facts = measure(mesh);
        // The results here and in the next call are dropped, as only completing matters.
        record_faults(mesh);
        unmet_expectations(description.expect, facts);
        // The size measured must match the record really packed.
        if (pack_record(mesh).size() != static_cast<std::size_t>(facts.bytes)) std::abort();
    } catch (const gloamwick::tools::SourceFault& fault) {
        gloamwick::fuzz::check_refusal(fault.message(), "m.mesh");
    }
    return 0;
}
