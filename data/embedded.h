// The assets the program carries, each exactly the bytes of its file in data/.
// The build compiles them in (data/CMakeLists.txt); nothing is read at run time.
#pragma once
#include <cstdint>

namespace gloamwick::data {
extern const std::uint8_t sine_table[256];      // SineTable: 256 signed bytes
extern const std::uint8_t palettes[1152];       // six 64-entry palettes
extern const std::uint8_t font[3328];           // 26 glyphs of 16 x 8
extern const std::uint8_t credit_lines[79];     // CreditLines: 12 text lines
extern const std::uint8_t closing_lines[509];   // ClosingLines: 67 text lines
extern const std::uint8_t meshes[51574];        // seven mesh records
extern const std::uint8_t logo[8192];           // 256 x 32 title logo
extern const std::uint8_t module[40490];        // the S3M song
extern const std::uint8_t dos_font[2048];       // 8 x 8 font of the DOS text output

// How the assets are read: SineTable entry k mod 256 is a signed byte; words are
// little-endian.
inline std::int8_t sine(unsigned angle) { return static_cast<std::int8_t>(sine_table[angle & 255u]); }
constexpr std::uint16_t read_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
constexpr std::int16_t read_s16(const std::uint8_t* p) { return static_cast<std::int16_t>(read_u16(p)); }
}  // namespace gloamwick::data
