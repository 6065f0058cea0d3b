// Builds data/meshes.bin, the seven mesh records, from the descriptions in data/src/meshes/.
// Usage: mesh_builder --source DIR --out DIR [--report] [--records DIR]
//   --report        print the facts of each record (counts, extents, radius, zero normals)
//   --records DIR   also write each record alone, as DIR/meshN.rec (for mesh_view --file),
//                   the one that fails its checks included, so that it can be looked at
// The order of the records and their total size come from DIR/meshes/meshes.list; the
// build stops at the first fault, and as soon as the records outgrow the total.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "builder_main.h"
#include "description.h"
#include "modelling.h"

namespace {

using namespace gloamwick::mesh_builder;
using gloamwick::tools::fail_at;

// The faults of one record as one sentence: the first few in full, then how many more.
std::string joined(const std::vector<std::string>& problems) {
    constexpr std::size_t shown = 4;
    std::string text;
    for (std::size_t p = 0; p < std::min(shown, problems.size()); ++p) text += (p ? "; " : "") + problems[p];
    if (problems.size() > shown) text += "; and " + std::to_string(problems.size() - shown) + " more";
    return text;
}

gloamwick::tools::OutputFiles build(const gloamwick::tools::BuilderCommand& command) {
    // The list: one description file per line, in stored order, and `total BYTES`.
    const std::string folder = command.source + "/meshes";
    const std::string list_path = folder + "/meshes.list";
    const MeshList mesh_list = read_mesh_list(gloamwick::tools::read_source_file(list_path), list_path);

    std::vector<std::uint8_t> all;
    for (std::size_t k = 0; k < mesh_list.files.size(); ++k) {
        const std::string path = folder + "/" + mesh_list.files[k];
        const MeshDescription description = read_description(gloamwick::tools::read_source_file(path), path);
        const Mesh mesh = build_mesh(description, path);
        const MeshFacts facts = measure(mesh);
        if (command.report) {
            std::printf("mesh %zu %s: %d vertices, %d triangles, %d bytes, x %d..%d, y %d..%d, z %d..%d, radius %.2f, %d zero normals\n",
                        k + 1, description.name.c_str(), facts.vertices, facts.triangles, facts.bytes, facts.min_x,
                        facts.max_x, facts.min_y, facts.max_y, facts.min_z, facts.max_z, facts.radius, facts.zero_normals);
        }
        const std::vector<std::uint8_t> record = pack_record(mesh);
        if (!command.records.empty()) {
            gloamwick::tools::write_files({{command.records + "/mesh" + std::to_string(k + 1) + ".rec", record}});
        }
        // A fault of the record is the description's; an unmet expectation is its `expect` lines'.
        std::vector<std::string> problems = record_faults(mesh);
        const int line = problems.empty() ? description.expect.line : description.line;
        for (const std::string& unmet : unmet_expectations(description.expect, facts)) problems.push_back(unmet);
        if (!problems.empty()) fail_at(path, line, joined(problems));
        all.insert(all.end(), record.begin(), record.end());
        if (static_cast<long>(all.size()) > mesh_list.total) {
            fail_at(list_path, mesh_list.total_line, "the records up to " + mesh_list.files[k] + " take " +
                                                         std::to_string(all.size()) + " bytes, more than the total of " +
                                                         std::to_string(mesh_list.total));
        }
    }
    if (static_cast<long>(all.size()) != mesh_list.total) {
        fail_at(list_path, mesh_list.total_line, "the records take " + std::to_string(all.size()) +
                                                     " bytes, the list expects " + std::to_string(mesh_list.total));
    }
    return {{command.out + "/meshes.bin", all}};
}

}  // namespace

int main(int argc, char** argv) {
    return gloamwick::tools::run_builder("mesh_builder", argc, argv, {.report = true, .records = true}, build);
}
