// One pattern of the score (data/src/song/patterns/NN.txt), read and packed.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "tools/song_builder/module_writer.h"
#include "tools/song_builder/song_sources.h"
#include "tools/song_builder/song_text.h"

// Parses arbitrary text as one pattern and packs whatever was accepted; a refusal must name the
// file and line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gloamwick::song;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const Pattern pattern = parse_pattern(text, "00.txt", 7);
        const std::vector<std::uint8_t> packed = pack_pattern(pattern);
        // Two bytes and at least one for each row are the least a packed pattern may hold, however
        // empty it is.
        if (packed.size() < 2 + rows_per_pattern) std::abort();
    } catch (const SourceFault& fault) {
        gloamwick::fuzz::check_refusal(fault.message(), "00.txt");
    }
    return 0;
}
