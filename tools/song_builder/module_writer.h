// Lays out an S3M module: header, order list, instrument and pattern parapointers, the
// default pan table, instrument headers ("SCRS"), packed patterns with their length word,
// then the samples from the song's sample base on, each at the next 16-byte boundary.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/song_builder/song_sources.h"

namespace gloamwick::song {

struct ModuleSample {
    std::vector<std::uint8_t> bytes;  // unsigned 8-bit
    int default_volume = 64;
};

struct ModuleLayout {
    std::vector<std::uint32_t> pattern_offsets;  // where each packed pattern starts
    std::vector<std::uint32_t> pattern_sizes;    // including the length word
    std::uint32_t patterns_end = 0;               // first byte past the last pattern
    std::vector<std::uint32_t> sample_offsets;
};

std::vector<std::uint8_t> pack_pattern(const Pattern& pattern);

// Throws SourceFault if the patterns do not fit below the sample base.
std::vector<std::uint8_t> write_module(const SongSettings& settings, const std::vector<Pattern>& patterns,
                                       const std::vector<ModuleSample>& samples, ModuleLayout& layout);

}  // namespace gloamwick::song
