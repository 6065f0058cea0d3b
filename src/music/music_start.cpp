// The music subsystem's entry from start-up: find the card, upload the module into its
// memory and build the player's tables from the module's header; without a card, tell the
// user and wait for a key. Its shutdown silences the card.
#include "music/music_start.h"

#include "hardware/hardware.h"
#include "music/gus.h"
#include "music/module_format.h"

namespace gloamwick {
namespace {

// Module header offsets.
constexpr std::uint32_t order_count_offset = 0x20;
constexpr std::uint32_t instrument_count_offset = 0x22;
constexpr std::uint32_t pattern_count_offset = 0x24;
constexpr std::uint32_t initial_speed_offset = 0x31;
// Instrument header offsets.
constexpr std::uint32_t sample_position_offset = 0x0E;
constexpr std::uint32_t sample_length_offset = 0x10;
constexpr std::uint32_t loop_begin_offset = 0x14;
constexpr std::uint32_t loop_end_offset = 0x18;
constexpr std::uint32_t default_volume_offset = 0x1C;

constexpr std::uint8_t voices_used = 16;
constexpr std::uint8_t signed_sample_flip = 0x80;

InstrumentRecord instrument_record(const MusicState& music, std::uint32_t header) {
    InstrumentRecord record;
    record.start = std::uint32_t{module_word(music, header + sample_position_offset)} * 16;
    const std::uint32_t loop_end = module_dword(music, header + loop_end_offset);
    record.loop_start = record.start + module_dword(music, header + loop_begin_offset);
    record.end = record.start + (loop_end != 0 ? loop_end : module_dword(music, header + sample_length_offset));
    record.volume = module_byte(music, header + default_volume_offset);
    record.mode = loop_end != 0 ? gf1::control_loop : 0;  // voice control: looping, or once
    return record;
}

}  // namespace

bool music_start(Machine& machine, MusicState& music) {
    gus_detect(machine, music);
    if (music.gus_present != 1) {
        dos_print_string(machine, "\r\n\r\nGUS NOT found... Press a key!$");
        bios_read_key(machine);
        return false;
    }
    gus_reset(machine, music);
    upload_samples(machine, music);

    music.order_count = module_word(music, order_count_offset);
    music.instrument_count = module_word(music, instrument_count_offset);
    music.pattern_count = module_word(music, pattern_count_offset);
    // The tables are fixed arrays; counts beyond them are not kept.
    const std::uint32_t instruments = music.instrument_count < max_instruments ? music.instrument_count : max_instruments;
    const std::uint32_t patterns = music.pattern_count < max_patterns ? music.pattern_count : max_patterns;
    const std::uint32_t instrument_pointers = module_order_list_offset + music.order_count;
    const std::uint32_t pattern_pointers = instrument_pointers + 2u * music.instrument_count;
    for (std::uint32_t k = 0; k < instruments; ++k)
        music.instrument_table[k] = instrument_record(music, 16u * module_word(music, instrument_pointers + 2 * k));
    for (std::uint32_t p = 0; p < patterns; ++p)
        music.pattern_table[p] = static_cast<std::uint16_t>(16u * module_word(music, pattern_pointers + 2 * p));
    music.speed = module_byte(music, initial_speed_offset);

    set_mix_control(machine, music, 0);
    for (std::uint8_t voice = 0; voice < voices_used; ++voice) {
        select_voice(machine, music, voice);
        set_pan(machine, music, gf1::pan_centre);
    }

    music.row_pos = pattern_rows_offset(music, module_byte(music, module_order_list_offset));
    music.row = 0;
    music.order_index = 0;
    return true;
}

void music_stop(Machine& machine, const MusicState& music) {
    if (music.gus_present == 1) gus_reset(machine, music);
}

// The whole window goes up, header and patterns included, so that module offsets are card
// addresses; flipping the top bit turns the unsigned samples into the card's signed form.
void upload_samples(Machine& machine, const MusicState& music) {
    for (std::uint32_t address = 0; address < upload_window_bytes; ++address)
        dram_poke(machine, music, static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(address >> 16),
                  static_cast<std::uint8_t>(module_byte(music, address) ^ signed_sample_flip));
}

}  // namespace gloamwick
