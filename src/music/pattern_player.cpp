// The pattern player: walks the module's packed rows in place and reprograms one card
// voice per channel entry; row and order bookkeeping once every `speed` ticks.
#include "music/pattern_player.h"

#include "hardware/hardware.h"
#include "music/gus.h"
#include "music/module_format.h"
#include "music/player_tables.h"

namespace gloamwick {
namespace {

// Commands, as letters numbered from A = 1.
constexpr std::uint8_t command_set_speed = 1;       // A
constexpr std::uint8_t command_pattern_break = 3;   // C
constexpr std::uint8_t command_sample_offset = 15;  // O
constexpr std::uint8_t command_pan = 19;            // S

constexpr std::uint8_t max_volume = 64;
constexpr std::uint16_t frequency_divisor = 19;

// Entries past the order count read as the end marker.
std::uint8_t order_entry(const MusicState& music, std::uint16_t index) {
    return index < music.order_count ? module_byte(music, module_order_list_offset + index) : order_end;
}

std::uint8_t next_row_byte(MusicState& music) {
    const std::uint8_t value = module_byte(music, music.row_pos);
    music.row_pos = static_cast<std::uint16_t>(music.row_pos + 1);
    return value;
}

// A note byte this player can pitch: semitone C to B. Note-off, "no note" and semitones
// 12-15 are not pitches.
bool is_pitch(std::uint8_t note) { return note != note_off && note != no_note && (note & 0x0F) < 12; }

}  // namespace

void advance_row(Machine& machine, MusicState& music) {
    play_row(machine, music);
    ++music.row;
    if (music.row != rows_per_pattern) return;
    music.row = 0;
    ++music.order_index;
    std::uint8_t pattern = order_entry(music, music.order_index);
    while (pattern == order_skip) pattern = order_entry(music, ++music.order_index);
    if (pattern == order_end) {
        music.order_index = 0;
        pattern = order_entry(music, 0);
    }
    music.row_pos = pattern_rows_offset(music, pattern);
}

void play_row(Machine& machine, MusicState& music) {
    for (;;) {
        music.lead_byte = next_row_byte(music);
        if (music.lead_byte == 0) return;
        select_voice(machine, music, music.lead_byte & entry_channel_bits);

        if (music.lead_byte & entry_has_note) {
            const std::uint8_t note = next_row_byte(music);
            const std::uint8_t instrument = next_row_byte(music);
            if (is_pitch(note)) {
                music.note_pending = 1;
                stop_voice(machine, music);
                set_note_frequency(machine, music, note);
                fetch_instrument(music, static_cast<std::uint8_t>(instrument - 1));
                set_volume(machine, music, music.current_instrument.volume);
            } else if (note == note_off) {
                stop_voice(machine, music);  // a note-off silences the channel's voice and starts nothing
            }
        }
        if (music.lead_byte & entry_has_volume) set_volume(machine, music, next_row_byte(music));
        if (music.lead_byte & entry_has_command) {
            const std::uint8_t command = next_row_byte(music);
            const std::uint8_t info = next_row_byte(music);
            switch (command) {
            case command_set_speed: music.speed = info; break;
            case command_pattern_break: music.row = rows_per_pattern - 1; break;
            case command_sample_offset:
                music.current_instrument.start += std::uint32_t{info} * 256;
                music.current_instrument.loop_start += std::uint32_t{info} * 256;
                break;
            case command_pan: set_pan(machine, music, info & 0x0F); break;
            default: break;  // read and not played
            }
        }
        if (music.note_pending == 1) {
            start_voice(machine, music);
            music.note_pending = 0;
        }
    }
}

// NoteTable holds octave 1 (the octave whose A is 880); octave o is that entry times
// 2^(o - 1), in 16-bit arithmetic as the card's frequency value is 16 bits wide.
void set_note_frequency(Machine& machine, const MusicState& music, std::uint8_t note) {
    const std::uint32_t entry = NoteTable[note & 0x0F];
    const int octave = note >> 4;
    const auto value = static_cast<std::uint16_t>(octave == 0 ? entry >> 1 : entry << (octave - 1));
    set_frequency(machine, music, value);
}

void set_frequency(Machine& machine, const MusicState& music, std::uint16_t value) {
    gus_write16(machine, music, gf1::frequency_control, static_cast<std::uint16_t>(value / frequency_divisor));
}

void set_volume(Machine& machine, const MusicState& music, std::uint8_t volume) {
    const auto index = static_cast<std::uint16_t>(static_cast<std::uint16_t>(volume * music.music_volume) >> 6);
    gus_write16(machine, music, gf1::current_volume, VolumeTable[index < max_volume ? index : max_volume]);
}

// An instrument number outside the table (instrument 0 among them) fetches an empty
// record: the voice it starts ends at once.
void fetch_instrument(MusicState& music, std::uint8_t index) {
    music.current_instrument = index < music.instrument_count && index < max_instruments
                                   ? music.instrument_table[index]
                                   : InstrumentRecord{};
}

void start_voice(Machine& machine, const MusicState& music) {
    const InstrumentRecord& instrument = music.current_instrument;
    const SplitAddress start = split_address(instrument.start);
    const SplitAddress loop_start = split_address(instrument.loop_start);
    const SplitAddress end = split_address(instrument.end);
    gus_write16(machine, music, gf1::current_high, start.high);
    gus_write16(machine, music, gf1::current_low, start.low);
    gus_write16(machine, music, gf1::start_high, loop_start.high);
    gus_write16(machine, music, gf1::start_low, loop_start.low);
    gus_write16(machine, music, gf1::end_high, end.high);
    gus_write16(machine, music, gf1::end_low, end.low);
    gus_write8(machine, music, gf1::voice_control, instrument.mode);
}

// The GF1's address registers: bits 19-7 in the high word's bits 12-0, bits 6-0 in the low
// word's bits 15-9 above a zero fraction.
SplitAddress split_address(std::uint32_t address) {
    return {static_cast<std::uint16_t>((address >> gf1::address_high_shift) & 0xFFFF),
            static_cast<std::uint16_t>((address & gf1::address_low_bits) << gf1::address_low_shift)};
}

}  // namespace gloamwick
