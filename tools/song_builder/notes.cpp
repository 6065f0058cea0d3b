// Note parsing and the card's playback rate per note, computed as the player computes it.
#include "tools/song_builder/notes.h"

#include <array>

namespace gloamwick::song {

namespace {
constexpr std::array<std::uint16_t, 12> note_table = {522, 553, 587, 621, 659, 699,
                                                      740, 784, 831, 880, 932, 986};
constexpr std::array<const char*, 12> semitone_names = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                        "F#", "G-", "G#", "A-", "A#", "B-"};
}  // namespace

std::optional<std::uint8_t> parse_note(const std::string& text) {
    if (text.size() != 3 || text[2] < '2' || text[2] > '7') return std::nullopt;
    for (int semitone = 0; semitone < 12; ++semitone) {
        if (text.compare(0, 2, semitone_names[semitone]) == 0) {
            return static_cast<std::uint8_t>(((text[2] - '0') << 4) | semitone);
        }
    }
    return std::nullopt;
}

std::string note_name(std::uint8_t note) {
    const int semitone = note & 0x0F;
    if (semitone > 11) return "???";
    return std::string(semitone_names[semitone]) + static_cast<char>('0' + (note >> 4));
}

// The octave must be 2 or more, since a smaller one makes the shift count negative, and the
// semitone at most 11 to stay inside the table. For C-4 (0x40) the result is 522 * 8 = 4176, and
// 4176 / 19 rounds down to 219.
std::uint16_t note_register_value(std::uint8_t note) {
    const int octave = note >> 4;
    // The product is cut to 16 bits before the division. B-7, the highest note parsed, gives 986 *
    // 64 = 63104 and fits; octave 8 would wrap.
    const std::uint16_t value =
        static_cast<std::uint16_t>(note_table[note & 0x0F] * (2u << (octave - 2)));
    return static_cast<std::uint16_t>(value / 19);
}

// Multiplying before dividing keeps the precision: C-4 gives 219 * 38587 * 1000 / 1024 = 8252493,
// about 8252 Hz.
std::int64_t playback_rate_millihertz(std::uint8_t note) {
    return std::int64_t{note_register_value(note)} * card_mixing_rate_hz * 1000 / 1024;
}

}  // namespace gloamwick::song
