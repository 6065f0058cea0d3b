// Reads a committed asset from data/ as bytes, for the facts tests.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gloamwick::facts {

inline std::vector<std::uint8_t> read_asset(const std::string& name) {
    std::ifstream file(std::string(GLOAMWICK_DATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace gloamwick::facts
