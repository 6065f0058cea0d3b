// The module as the music reads it, in place: its bytes and words, the order list, and the
// packed rows of its patterns. The pattern player, the upload's tables and the hosts' views
// of the song all read it through these names.
#pragma once
#include <cstdint>

#include "music/music_state.h"

namespace gloamwick {

// Where the module's order list begins, one byte per position.
inline constexpr std::uint32_t module_order_list_offset = 0x60;
// Order list markers.
inline constexpr std::uint8_t order_skip = 0xFE;
inline constexpr std::uint8_t order_end = 0xFF;

inline constexpr std::uint8_t rows_per_pattern = 64;

// Lead byte of a packed channel entry; a lead byte of 0 ends the row. A note brings a note
// byte and an instrument byte, a volume one byte, a command its command and info bytes.
inline constexpr std::uint8_t entry_channel_bits = 0x0F;
inline constexpr std::uint8_t entry_has_note = 0x20;
inline constexpr std::uint8_t entry_has_volume = 0x40;
inline constexpr std::uint8_t entry_has_command = 0x80;

// Note bytes that are not pitches.
inline constexpr std::uint8_t note_off = 0xFE;
inline constexpr std::uint8_t no_note = 0xFF;

// A byte of the module; past its end the module reads as 0, so no offset a module holds
// can reach outside it.
inline std::uint8_t module_byte(const MusicState& music, std::uint32_t offset) {
    return offset < music.module_size ? music.module[offset] : 0;
}

// Words and double words are stored low byte first.
inline std::uint16_t module_word(const MusicState& music, std::uint32_t offset) {
    return static_cast<std::uint16_t>(module_byte(music, offset) | (module_byte(music, offset + 1) << 8));
}
inline std::uint32_t module_dword(const MusicState& music, std::uint32_t offset) {
    return module_word(music, offset) | (std::uint32_t{module_word(music, offset + 2)} << 16);
}

// Where a pattern's packed rows begin: past the length word at the offset its table entry
// holds. A pattern number past the table reads from offset 0.
inline std::uint16_t pattern_rows_offset(const MusicState& music, std::uint8_t pattern) {
    const std::uint16_t entry = pattern < max_patterns ? music.pattern_table[pattern] : 0;
    return static_cast<std::uint16_t>(entry + 2);
}

}  // namespace gloamwick
