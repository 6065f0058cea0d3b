// The screen assets' sources: palettes, the font, the two lists of text lines and the logo,
// one target each (GLOAMWICK_FUZZ_ASSET picks which). The logo is drawn with a smaller work
// budget than the builder's, so that each run stays quick; its paths are the same.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "screen_assets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gloamwick::tools;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
#if GLOAMWICK_FUZZ_ASSET == 1
        if (build_palettes(text, "palettes.txt").size() != 6 * 64 * 3) std::abort();
#elif GLOAMWICK_FUZZ_ASSET == 2
        if (build_font(text, "font.txt").size() != 26 * 16 * 8) std::abort();
#elif GLOAMWICK_FUZZ_ASSET == 3
        try {
            build_text_list(text, "lines.txt", credit_line_rules);
        } catch (const SourceFault& fault) {
            gloamwick::fuzz::check_refusal(fault.message(), "lines.txt");
        }
        build_text_list(text, "lines.txt", closing_line_rules);
#elif GLOAMWICK_FUZZ_ASSET == 4
        if (build_logo(text, "logo.txt", nullptr, 100'000'000).size() != 256 * 32) std::abort();
#else
#error "GLOAMWICK_FUZZ_ASSET names no asset"
#endif
    } catch (const SourceFault& fault) {
        gloamwick::fuzz::check_refusal(fault.message(), GLOAMWICK_FUZZ_ASSET == 1   ? "palettes.txt"
                                                      : GLOAMWICK_FUZZ_ASSET == 2 ? "font.txt"
                                                      : GLOAMWICK_FUZZ_ASSET == 3 ? "lines.txt"
                                                                                  : "logo.txt");
    }
    return 0;
}
