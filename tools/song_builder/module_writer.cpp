// The S3M writer. Blocks sit on 16-byte boundaries because parapointers count paragraphs;
// gaps are zero except around samples, where they hold unsigned silence (0x80) so that a
// voice interpolating one byte past its sample's end hears nothing.
#include "tools/song_builder/module_writer.h"

#include "tools/song_builder/song_text.h"

namespace gloamwick::song {

namespace {

// Builds the whole module as one byte vector in file order. The front part, from the header to the
// last instrument header, is sized from the counts and zeroed at once; patterns and then samples
// are appended behind it, and their positions are patched back into its pointer tables. Patterns
// have to be placed before samples, because the samples begin at a fixed base that the patterns
// must not reach past. The positions also go into ModuleLayout for the caller's report.
constexpr std::uint32_t header_size = 0x60;
constexpr std::uint32_t instrument_header_size = 0x50;
constexpr std::uint8_t pan_table_present = 0xFC;
constexpr std::uint32_t middle_c_rate = 8363;

// Rounds up to a multiple of 16 and leaves exact multiples alone: 0x61 becomes 0x70, 0x60 stays
// 0x60.
std::uint32_t paragraph_after(std::uint32_t offset) { return (offset + 15) & ~std::uint32_t{15}; }

// Little-endian, and bits above the low 16 are dropped. The two bytes must already exist, since
// this overwrites and does not grow the vector.
void put16(std::vector<std::uint8_t>& out, std::uint32_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t at, std::uint32_t value) {
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

// Copies no terminator; text shorter than its field ends in the zeros the buffer was created with.
void put_text(std::vector<std::uint8_t>& out, std::uint32_t at, const char* text) {
    for (std::uint32_t i = 0; text[i] != 0; ++i) out[at + i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace

// An entry is one byte with the channel in the low bits plus flags, then only the fields the flags
// announce. Channel 3 with a note and a volume gives 0x63, note, instrument, volume. A zero byte
// ends each row, so a silent row costs one byte.
std::vector<std::uint8_t> pack_pattern(const Pattern& pattern) {
    std::vector<std::uint8_t> packed = {0, 0};  // length word, filled in below
    for (const auto& row : pattern.rows) {
        for (const ChannelEntry& entry : row) {
            packed.push_back(static_cast<std::uint8_t>(entry.channel | (entry.has_note ? 0x20 : 0) |
                                                       (entry.has_volume ? 0x40 : 0)));
            if (entry.has_note) {
                packed.push_back(entry.note);
                packed.push_back(entry.instrument);
            }
            if (entry.has_volume) packed.push_back(entry.volume);
        }
        packed.push_back(0);
    }
    // The length counts its own two bytes: 64 silent rows make 66.
    put16(packed, 0, static_cast<std::uint32_t>(packed.size()));
    return packed;
}

std::vector<std::uint8_t> write_module(const SongSettings& settings, const std::vector<Pattern>& patterns,
                                       const std::vector<ModuleSample>& samples, ModuleLayout& layout) {
    const std::uint32_t order_count = static_cast<std::uint32_t>(settings.orders.size());
    const std::uint32_t instrument_count = static_cast<std::uint32_t>(samples.size());
    const std::uint32_t pattern_count = static_cast<std::uint32_t>(patterns.size());
    const std::uint32_t instrument_pointers = header_size + order_count;
    const std::uint32_t pattern_pointers = instrument_pointers + 2 * instrument_count;
    const std::uint32_t pan_table = pattern_pointers + 2 * pattern_count;
    // Instrument headers are reached through paragraph pointers, so the first is aligned here.
    // Each is 0x50 bytes, five whole paragraphs, so the following ones stay aligned without
    // padding.
    const std::uint32_t first_instrument = paragraph_after(pan_table + 32);

    std::vector<std::uint8_t> out(first_instrument + instrument_count * instrument_header_size, 0);

    // Header.
    put_text(out, 0x00, settings.title.c_str());
    out[0x1C] = 0x1A;
    out[0x1D] = 0x10;  // module
    put16(out, 0x20, order_count);
    put16(out, 0x22, instrument_count);
    put16(out, 0x24, pattern_count);
    put16(out, 0x26, 0);  // no flags
    put16(out, 0x28, static_cast<std::uint32_t>(settings.tracker_version));
    put16(out, 0x2A, 2);  // unsigned samples
    put_text(out, 0x2C, "SCRM");
    out[0x30] = static_cast<std::uint8_t>(settings.global_volume);
    out[0x31] = static_cast<std::uint8_t>(settings.initial_speed);
    out[0x32] = static_cast<std::uint8_t>(settings.initial_tempo);
    out[0x33] = static_cast<std::uint8_t>(settings.master_volume);
    out[0x34] = static_cast<std::uint8_t>(settings.ultra_click);
    out[0x35] = pan_table_present;

    // Channel settings: left channels take types 0-7, right ones 8-15, in order; the rest
    // are unused (255). The pan table gives every enabled channel position 7, where our
    // player sets every voice, so that other players mix the song as the demo does.
    int next_left = 0, next_right = 8;
    // The sides L, R, L give types 0, 8, 1. The settings parser allows eight channels a side,
    // which keeps the two counters within their ranges.
    for (std::uint32_t channel = 0; channel < 32; ++channel) {
        if (channel < settings.channel_sides.size()) {
            const bool left = settings.channel_sides[channel] == 'L';
            out[0x40 + channel] = static_cast<std::uint8_t>(left ? next_left++ : next_right++);
            out[pan_table + channel] = 0x20 | 0x07;
        } else {
            out[0x40 + channel] = 0xFF;
        }
    }
    for (std::uint32_t i = 0; i < order_count; ++i) out[header_size + i] = settings.orders[i];

    // Patterns follow the instrument headers, each on a paragraph.
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    for (std::uint32_t p = 0; p < pattern_count; ++p) {
        const std::vector<std::uint8_t> packed = pack_pattern(patterns[p]);
        offset = paragraph_after(offset);
        out.resize(offset, 0);
        out.insert(out.end(), packed.begin(), packed.end());
        // The shift loses nothing because the offset was just rounded up: 0x0230 is stored as
        // 0x0023.
        put16(out, pattern_pointers + 2 * p, offset >> 4);
        layout.pattern_offsets.push_back(offset);
        layout.pattern_sizes.push_back(static_cast<std::uint32_t>(packed.size()));
        offset += static_cast<std::uint32_t>(packed.size());
    }
    layout.patterns_end = offset;
    // This must come before the resize below, which would otherwise cut off the tail of the last
    // pattern. Ending exactly at the base is allowed.
    if (offset > settings.sample_base) {
        throw SourceFault{"", 0, "the packed patterns end at " + std::to_string(offset) +
                          ", past the first sample's position " + std::to_string(settings.sample_base)};
    }

    // Samples and their instrument headers.
    out.resize(settings.sample_base, 0);
    for (std::uint32_t i = 0; i < instrument_count; ++i) {
        // A 1000-byte sample at 0x4000 ends at 0x43E8, so the next starts at 0x43F0 after eight
        // bytes of silence. A length that is a multiple of 16 leaves no gap.
        offset = paragraph_after(static_cast<std::uint32_t>(out.size()));
        out.resize(offset, 0x80);
        out.insert(out.end(), samples[i].bytes.begin(), samples[i].bytes.end());
        layout.sample_offsets.push_back(offset);

        const std::uint32_t header = first_instrument + i * instrument_header_size;
        put16(out, instrument_pointers + 2 * i, header >> 4);
        out[header + 0x00] = 1;  // sampled instrument
        // The paragraph number is split over three bytes, high byte first and then a little-endian
        // word: offset 0x123450 is paragraph 0x12345, stored as 0x01 and 0x2345.
        out[header + 0x0D] = static_cast<std::uint8_t>(offset >> 20);
        put16(out, header + 0x0E, (offset >> 4) & 0xFFFF);
        put32(out, header + 0x10, static_cast<std::uint32_t>(samples[i].bytes.size()));
        put32(out, header + 0x14, 0);  // no loop
        put32(out, header + 0x18, 0);
        out[header + 0x1C] = static_cast<std::uint8_t>(samples[i].default_volume);
        out[header + 0x1E] = 0;  // not packed
        out[header + 0x1F] = 0;  // one-shot, mono, 8-bit
        put32(out, header + 0x20, middle_c_rate);
        put_text(out, header + 0x4C, "SCRS");
    }
    return out;
}

}  // namespace gloamwick::song
