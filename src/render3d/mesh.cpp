// Mesh records are walked by counting: each is 4 + 9N + 6F bytes, the next follows it.
#include "data/embedded.h"
#include "render3d/render3d.h"

namespace gloamwick {

const std::uint8_t* mesh_record(int n) {
    const std::uint8_t* record = data::meshes;
    for (int i = 1; i < n; ++i) {
        const std::uint16_t vertex_count = data::read_u16(record);
        const std::uint16_t face_count = data::read_u16(record + 2 + 6 * vertex_count);
        record += 4 + 9 * vertex_count + 6 * face_count;
    }
    return record;
}

void select_mesh(Renderer& renderer, const std::uint8_t* mesh) {
    CurrentMesh& current = renderer.current_mesh;
    current.vertex_count = data::read_u16(mesh);
    current.vertices = mesh + 2;
    current.face_count = data::read_u16(mesh + 2 + 6 * current.vertex_count);
    current.faces = mesh + 4 + 6 * current.vertex_count;
    current.normals = current.faces + 6 * current.face_count;
}

}  // namespace gloamwick
