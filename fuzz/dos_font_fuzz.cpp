// A glyph file of the DOS font (data/src/dos_font/*.txt).
#include <cstdint>
#include <string>

#include "font_source.h"
#include "fuzz_check.h"

// Runs arbitrary text through the glyph reader and the check after it, and holds a SourceFault
// from either to the one-line refusal form.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gloamwick::tools;
    // Built with its length, so NUL bytes stay in the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    DosFont font;
    try {
        read_font_source(text, "glyphs.txt", font);
        check_printable_drawn(font, "glyphs.txt", last_line_number(text));
    } catch (const SourceFault& fault) {
        gloamwick::fuzz::check_refusal(fault.message(), "glyphs.txt");
    }
    return 0;
}
