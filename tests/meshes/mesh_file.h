// Reads the committed data/meshes.bin (and data/sine_table.bin) by counting through the
// packed records, independently of the builder and of the renderer, for the facts tests.
#pragma once
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gloamwick::mesh_facts {

struct Vertex {
    int x, y, z;
};
struct Normal {
    int x, y, z;
};
struct Record {
    std::size_t offset = 0;  // of the record in the file
    std::size_t bytes = 0;
    std::vector<Vertex> vertices;
    std::vector<std::array<int, 3>> faces;
    std::vector<Normal> normals;
};

inline std::vector<std::uint8_t> read_data_file(const std::string& name) {
    std::ifstream file(std::string(GLOAMWICK_DATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline int u16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
inline int s16(const std::vector<std::uint8_t>& b, std::size_t at) { return static_cast<std::int16_t>(u16(b, at)); }
inline int s8(const std::vector<std::uint8_t>& b, std::size_t at) { return static_cast<std::int8_t>(b[at]); }

// The records one after the other; stops (leaving fewer records) if the bytes run out.
inline std::vector<Record> read_records(const std::vector<std::uint8_t>& b, int count) {
    std::vector<Record> records;
    std::size_t at = 0;
    for (int k = 0; k < count; ++k) {
        Record r;
        r.offset = at;
        if (at + 2 > b.size()) break;
        const int n = u16(b, at);
        if (at + 4 + 6 * static_cast<std::size_t>(n) > b.size()) break;
        const int f = u16(b, at + 2 + 6 * n);
        r.bytes = 4 + 9 * static_cast<std::size_t>(n) + 6 * static_cast<std::size_t>(f);
        if (at + r.bytes > b.size()) break;
        for (int i = 0; i < n; ++i) {
            const std::size_t v = at + 2 + 6 * i;
            r.vertices.push_back({s16(b, v), s16(b, v + 2), s16(b, v + 4)});
        }
        for (int i = 0; i < f; ++i) {
            const std::size_t t = at + 4 + 6 * n + 6 * i;
            r.faces.push_back({u16(b, t), u16(b, t + 2), u16(b, t + 4)});
        }
        for (int i = 0; i < n; ++i) {
            const std::size_t m = at + 4 + 6 * n + 6 * f + 3 * i;
            r.normals.push_back({s8(b, m), s8(b, m + 1), s8(b, m + 2)});
        }
        records.push_back(r);
        at += r.bytes;
    }
    return records;
}

}  // namespace gloamwick::mesh_facts
