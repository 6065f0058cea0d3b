// Note names as the score writes them ("C-4", "A#6") and the rate at which the card plays
// a sample for a note: register 0x01 = NoteTable entry x 2^(octave-1) / 19, stepping the
// voice by register / 1024 bytes per output sample at the 16-voice mixing rate.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace gloamwick::song {

// The S3M note byte: octave in the high four bits, semitone (0 = C ... 11 = B) in the low.
// Octaves 2-7 only: the range the player computes without overflow.
std::optional<std::uint8_t> parse_note(const std::string& text);
std::string note_name(std::uint8_t note);

// Frequency register value the player writes for the note.
std::uint16_t note_register_value(std::uint8_t note);

// Bytes of sample played per second for the note, in millihertz.
std::int64_t playback_rate_millihertz(std::uint8_t note);

inline constexpr std::int64_t card_mixing_rate_hz = 38587;

}  // namespace gloamwick::song
