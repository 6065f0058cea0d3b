// The pattern player's two tables, as data: the frequency of each semitone in the octave
// from C, and the GF1 volume word for each module volume 0-64.
#pragma once
#include <array>
#include <cstdint>

namespace gloamwick {

// One octave from C to B in hertz, A at 880; other octaves by doubling and halving.
inline constexpr std::array<std::uint16_t, 12> NoteTable{
    522, 553, 587, 621, 659, 699, 740, 784, 831, 880, 932, 986,
};

// GF1 volume words (4-bit exponent in bits 12-15, 8-bit mantissa in bits 4-11), indexed
// by volume 0-64; loudness grows almost in proportion to the index, entry 0 is near
// silence.
inline constexpr std::array<std::uint16_t, 65> VolumeTable{
    0x1500, 0x9C44, 0xA668, 0xAED0, 0xB250, 0xB5D0, 0xBA08, 0xBD40,  //  0
    0xC050, 0xC380, 0xC598, 0xC7A8, 0xC9C8, 0xCBD8, 0xCD68, 0xCEF0,  //  8
    0xD080, 0xD1F8, 0xD300, 0xD408, 0xD4F8, 0xD5F0, 0xD6F0, 0xD7F0,  // 16
    0xD8F8, 0xD9E0, 0xDAF0, 0xDBE0, 0xDCD8, 0xDDD0, 0xDEA0, 0xDF60,  // 24
    0xE028, 0xE110, 0xE198, 0xE220, 0xE290, 0xE300, 0xE388, 0xE400,  // 32
    0xE470, 0xE4E8, 0xE560, 0xE5D8, 0xE650, 0xE6D0, 0xE748, 0xE7C8,  // 40
    0xE848, 0xE8C0, 0xE948, 0xE9A8, 0xEA28, 0xEAA8, 0xEB10, 0xEB98,  // 48
    0xEBF8, 0xEC80, 0xECE8, 0xED70, 0xEDD8, 0xEE40, 0xEE88, 0xEEF8,  // 56
    0xEF40,                                                          // 64
};

}  // namespace gloamwick
