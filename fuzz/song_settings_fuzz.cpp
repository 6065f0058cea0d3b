// The song's header settings and order list (data/src/song/song.txt).
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "tools/song_builder/song_sources.h"
#include "tools/song_builder/song_text.h"

// Parses arbitrary text as song settings and drops the result: an input passes if parsing returns,
// or throws a SourceFault whose message names song.txt and a line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        gloamwick::song::parse_song_settings(text, "song.txt");
    } catch (const gloamwick::tools::SourceFault& fault) {
        gloamwick::fuzz::check_refusal(fault.message(), "song.txt");
    }
    return 0;
}
