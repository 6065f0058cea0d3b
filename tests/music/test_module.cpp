/*
 * Turns a short description of a song into the bytes of an S3M module, so that tests can run the
 * real loader and player on small known input. The entry functions pack single notes, volumes and
 * commands into row bytes, and build() lays those rows out with the header, orders, instruments
 * and samples. Blocks start on 16-byte boundaries because the file points to them in units of 16
 * bytes. build() also notes where patterns and samples landed, for tests to compare with the
 * player's tables.
 */
#include "test_module.h"

namespace gloamwick::testing {
namespace {
// Low byte first, and bits above 16 are dropped. It writes in place, so the vector must already
// reach at + 1.
void put16(std::vector<std::uint8_t>& m, std::size_t at, std::uint32_t v) {
    m[at] = static_cast<std::uint8_t>(v);
    m[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& m, std::size_t at, std::uint32_t v) {
    put16(m, at, v & 0xFFFF);
    put16(m, at + 2, v >> 16);
}
// Pads with zeros to the next multiple of 16: 0x6B becomes 0x70, while 0x70 stays.
void align16(std::vector<std::uint8_t>& m) { m.resize((m.size() + 15) / 16 * 16, 0); }
}  // namespace

// Read sample_offsets and pattern_offsets only after this call, which clears and refills them.
std::vector<std::uint8_t> TestModule::build() const {
    auto* self = const_cast<TestModule*>(this);
    std::vector<std::uint8_t> m(0x60, 0);
    const char title[] = "test";
    for (int i = 0; i < 4; ++i) m[i] = static_cast<std::uint8_t>(title[i]);
    m[0x1C] = 0x1A;
    m[0x1D] = 16;
    put16(m, 0x20, static_cast<std::uint32_t>(orders.size()));
    put16(m, 0x22, static_cast<std::uint32_t>(instruments.size()));
    put16(m, 0x24, static_cast<std::uint32_t>(patterns.size()));
    put16(m, 0x28, 0x1320);
    put16(m, 0x2A, 2);
    m[0x2C] = 'S'; m[0x2D] = 'C'; m[0x2E] = 'R'; m[0x2F] = 'M';
    m[0x30] = 64;
    m[0x31] = speed;
    m[0x32] = 125;
    m[0x33] = 0x30;
    for (int c = 0; c < 32; ++c) m[0x40 + c] = c < 16 ? static_cast<std::uint8_t>(c) : 0xFF;
    m.insert(m.end(), orders.begin(), orders.end());
    const std::size_t instrument_pointers = m.size();
    // The pointers are not known yet, so their space is kept as zeros and filled in as each block
    // is placed. With 3 orders and 2 instruments the tables begin at 0x63 and 0x67.
    m.resize(m.size() + 2 * instruments.size() + 2 * patterns.size(), 0);
    const std::size_t pattern_pointers = instrument_pointers + 2 * instruments.size();

    self->sample_offsets.clear();
    self->pattern_offsets.clear();
    std::vector<std::size_t> headers;
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        align16(m);
        headers.push_back(m.size());
        put16(m, instrument_pointers + 2 * i, static_cast<std::uint32_t>(m.size() / 16));
        m.resize(m.size() + 0x50, 0);
    }
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        align16(m);
        const std::size_t at = m.size();
        self->pattern_offsets.push_back(static_cast<std::uint32_t>(at));
        put16(m, pattern_pointers + 2 * p, static_cast<std::uint32_t>(at / 16));
        // Room for the pattern's length, written once the rows are in. The length counts these two
        // bytes too, so an empty pattern is 2 + 64 = 66 bytes.
        m.resize(at + 2, 0);
        for (std::size_t r = 0; r < 64; ++r) {
            // Rows not given become a lone zero byte, and rows past the 64th are left out.
            if (r < patterns[p].size()) m.insert(m.end(), patterns[p][r].begin(), patterns[p][r].end());
            m.push_back(0);
        }
        put16(m, at, static_cast<std::uint32_t>(m.size() - at));
    }
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        align16(m);
        const TestInstrument& instrument = instruments[i];
        const std::size_t h = headers[i];
        self->sample_offsets.push_back(static_cast<std::uint32_t>(m.size()));
        m[h] = 1;
        // Only the low 16 bits of the position are stored, so samples have to start below 1 MiB.
        put16(m, h + 0x0E, static_cast<std::uint32_t>(m.size() / 16));
        put32(m, h + 0x10, static_cast<std::uint32_t>(instrument.sample.size()));
        put32(m, h + 0x14, instrument.loop_begin);
        put32(m, h + 0x18, instrument.loop_end);
        m[h + 0x1C] = instrument.volume;
        m[h + 0x1F] = instrument.flags;
        put32(m, h + 0x20, 8363);
        m[h + 0x4C] = 'S'; m[h + 0x4D] = 'C'; m[h + 0x4E] = 'R'; m[h + 0x4F] = 'S';
        m.insert(m.end(), instrument.sample.begin(), instrument.sample.end());
    }
    return m;
}

// The first byte holds the channel, 0 to 31, in its low five bits. Above it 0x20 announces note
// and instrument, 0x40 a volume, 0x80 a command with its info byte; the fields must follow in that
// order.
TestRow note_entry(std::uint8_t channel, std::uint8_t note, std::uint8_t instrument) {
    return {static_cast<std::uint8_t>(channel | 0x20), note, instrument};
}
TestRow note_volume_entry(std::uint8_t channel, std::uint8_t note, std::uint8_t instrument, std::uint8_t volume) {
    return {static_cast<std::uint8_t>(channel | 0x60), note, instrument, volume};
}
TestRow volume_entry(std::uint8_t channel, std::uint8_t volume) {
    return {static_cast<std::uint8_t>(channel | 0x40), volume};
}
TestRow command_entry(std::uint8_t channel, std::uint8_t command, std::uint8_t info) {
    return {static_cast<std::uint8_t>(channel | 0x80), command, info};
}
// No zero byte goes between the entries, as that would end the row; build() adds it.
TestRow joined(TestRow a, const TestRow& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace gloamwick::testing

namespace gloamwick::testing {
TestRow full_entry(std::uint8_t channel, std::uint8_t note, std::uint8_t instrument, std::uint8_t volume,
                   std::uint8_t command, std::uint8_t info) {
    return {static_cast<std::uint8_t>(channel | 0xE0), note, instrument, volume, command, info};
}
TestRow note_command_entry(std::uint8_t channel, std::uint8_t note, std::uint8_t instrument, std::uint8_t command,
                           std::uint8_t info) {
    return {static_cast<std::uint8_t>(channel | 0xA0), note, instrument, command, info};
}
}  // namespace gloamwick::testing
