// The instrument recipes (data/src/song/instruments.txt), synthesized and checked as the
// song builder does.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "tools/song_builder/song_sources.h"
#include "tools/song_builder/song_text.h"
#include "tools/song_builder/synth.h"

// Parses arbitrary text into recipes, then synthesizes and checks each in turn, so the first fault
// ends the input and its message is checked once, in the outer handler.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gloamwick::song;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        for (const InstrumentRecipe& recipe : parse_instrument_recipes(text, "instruments.txt")) {
            std::vector<std::uint8_t> bytes;
            try {
                bytes = synthesize(recipe);
            } catch (const SourceFault& fault) {
                // synthesize is not given the file name, so its fault is passed on with that and
                // the recipe's line, both of which check_refusal demands.
                fail_at("instruments.txt", recipe.line, fault.what);
            }
            if (bytes.size() != static_cast<std::size_t>(recipe.length)) std::abort();
            check_sample(recipe, bytes, "instruments.txt");
        }
    } catch (const SourceFault& fault) {
        gloamwick::fuzz::check_refusal(fault.message(), "instruments.txt");
    }
    return 0;
}
