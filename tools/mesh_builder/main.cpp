// Builds data/meshes.bin, the seven mesh records, from the descriptions in data/src/meshes/.
// Usage: mesh_builder --source DIR --out DIR [--report] [--records DIR]
//   --report        print the facts of each record (counts, extents, radius, zero normals)
//   --records DIR   also write each record alone, as DIR/meshN.rec (for mesh_view --file),
//                   the one that fails its checks included, so that it can be looked at
// The order of the records and their total size come from DIR/meshes/meshes.list.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "description.h"
#include "modelling.h"
#include "printable.h"
#include "staged_file.h"

namespace {

using namespace gloamwick::mesh_builder;

// An empty file counts as success and gives an empty text. When the file cannot be opened, `text`
// keeps its old content.
bool read_text(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Returns 1 so that a caller can print the message and leave main in one statement. Command line
// mistakes do not come through here; they exit with 2.
int fail(const std::string& message) {
    std::fprintf(stderr, "mesh_builder: %s\n", gloamwick::tools::printable(message).c_str());
    return 1;
}

}  // namespace

// The first description that cannot be read, built or checked ends the run with status 1.
// meshes.bin is written only after every record has passed and the total agrees, so a failed check
// leaves an existing file as it was.
int main(int argc, char** argv) {
    std::string source, out, records;
    bool report = false;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but stands last fails the `i + 1 < argc` test and falls
        // through to the unknown option message. If an option is repeated, the last value wins.
        if (std::strcmp(argv[i], "--source") == 0 && i + 1 < argc) {
            source = argv[++i];
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
            records = argv[++i];
        } else if (std::strcmp(argv[i], "--report") == 0) {
            report = true;
        } else {
            std::fprintf(stderr, "mesh_builder: unknown option %s (usage: --source DIR --out DIR [--report] [--records DIR])\n", argv[i]);
            return 2;
        }
    }
    if (source.empty() || out.empty()) {
        std::fprintf(stderr, "mesh_builder: --source DIR and --out DIR are required\n");
        return 2;
    }

    // The list: one description file per line, in stored order, and `total BYTES`.
    const std::string folder = source + "/meshes";
    const std::string list_path = folder + "/meshes.list";
    std::string list;
    if (!read_text(list_path, list)) return fail("cannot read " + list_path);
    MeshList mesh_list;
    try {
        mesh_list = read_mesh_list(list, list_path);
    } catch (const BuildError& e) {
        return fail(e.message);
    }
    const std::vector<std::string>& files = mesh_list.files;

    std::vector<std::uint8_t> all;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::string path = folder + "/" + files[k];
        std::string text;
        if (!read_text(path, text)) return fail("cannot read " + path);
        // A BuildError caught below is printed without adding the path, since its message is
        // expected to name file and line already. The collected problems further down carry no
        // path and get it when printed.
        try {
            const MeshDescription description = read_description(text, path);
            const Mesh mesh = build_mesh(description, path);
            const MeshFacts facts = measure(mesh);
            // Faults and unmet expectations are collected instead of thrown, so the report and the
            // single record still come out for a mesh that fails.
            std::vector<std::string> problems = record_faults(mesh);
            for (const std::string& unmet : unmet_expectations(description.expect, facts)) problems.push_back(unmet);
            if (report) {
                std::printf("mesh %zu %s: %d vertices, %d triangles, %d bytes, x %d..%d, y %d..%d, z %d..%d, radius %.2f, %d zero normals\n",
                            k + 1, description.name.c_str(), facts.vertices, facts.triangles, facts.bytes, facts.min_x,
                            facts.max_x, facts.min_y, facts.max_y, facts.min_z, facts.max_z, facts.radius, facts.zero_normals);
            }
            const std::vector<std::uint8_t> record = pack_record(mesh);
            // This has to stay ahead of the check of `problems`, or a failing record could not be
            // written for inspection. Numbering starts at 1: the first file of the list becomes
            // mesh1.rec.
            if (!records.empty()) {
                const std::string record_path = records + "/mesh" + std::to_string(k + 1) + ".rec";
                if (const std::string problem = gloamwick::tools::write_files({{record_path, record}}); !problem.empty()) {
                    return fail(problem);
                }
            }
            if (!problems.empty()) {
                // At most 12 problems are printed: 15 of them give 12 lines and then "and 3 more".
                const std::size_t shown = std::min<std::size_t>(problems.size(), 12);
                for (std::size_t p = 0; p < shown; ++p) std::fprintf(stderr, "mesh_builder: %s: %s\n", path.c_str(), problems[p].c_str());
                if (shown < problems.size()) std::fprintf(stderr, "mesh_builder: %s: and %zu more\n", path.c_str(), problems.size() - shown);
                return 1;
            }
            // Records are laid end to end in list order with nothing between them, so reordering
            // the list reorders meshes.bin.
            all.insert(all.end(), record.begin(), record.end());
        } catch (const BuildError& e) {
            return fail(e.message);
        }
    }
    // The list's total guards the combined size. A change of one vertex moves it by 9 bytes and a
    // change of one triangle by 6, so the `total` line must be updated with such an edit.
    if (static_cast<long>(all.size()) != mesh_list.total) {
        return fail(list_path + ":" + std::to_string(mesh_list.total_line) + ": the records take " +
                    std::to_string(all.size()) + " bytes, the list expects " + std::to_string(mesh_list.total));
    }
    const std::string out_path = out + "/meshes.bin";
    if (const std::string problem = gloamwick::tools::write_files({{out_path, all}}); !problem.empty()) return fail(problem);
    return 0;
}
