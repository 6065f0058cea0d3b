// Small S3M modules written by the tests: the header fields, order list, parapointers,
// instrument headers, packed patterns and unsigned 8-bit samples that the music reads.
#pragma once
#include <cstdint>
#include <vector>

namespace gloamwick::testing {

struct TestInstrument {
    std::vector<std::uint8_t> sample;  // unsigned 8-bit, as stored in the module
    std::uint32_t loop_begin = 0;
    std::uint32_t loop_end = 0;        // 0: no loop
    std::uint8_t volume = 64;
    std::uint8_t flags = 0;
};

// A pattern is 64 rows; each row holds its packed entries without the row's 0 byte.
using TestRow = std::vector<std::uint8_t>;
using TestPattern = std::vector<TestRow>;

struct TestModule {
    std::vector<std::uint8_t> orders;  // with the 0xFF end marker where wanted
    std::vector<TestInstrument> instruments;
    std::vector<TestPattern> patterns;
    std::uint8_t speed = 6;

    std::vector<std::uint8_t> build() const;
    // Where build() placed each instrument's sample data (module offset = card address).
    std::vector<std::uint32_t> sample_offsets;
    std::vector<std::uint32_t> pattern_offsets;
};

// One packed entry: lead byte, then the bytes its bits announce.
TestRow note_entry(std::uint8_t channel, std::uint8_t note, std::uint8_t instrument);
TestRow note_volume_entry(std::uint8_t channel, std::uint8_t note, std::uint8_t instrument, std::uint8_t volume);
TestRow volume_entry(std::uint8_t channel, std::uint8_t volume);
TestRow command_entry(std::uint8_t channel, std::uint8_t command, std::uint8_t info);
TestRow joined(TestRow a, const TestRow& b);

}  // namespace gloamwick::testing

namespace gloamwick::testing {
// An entry with every part: lead byte channel | 0xE0, note, instrument, volume, command, info.
TestRow full_entry(std::uint8_t channel, std::uint8_t note, std::uint8_t instrument, std::uint8_t volume,
                   std::uint8_t command, std::uint8_t info);
// A note with a command: lead byte channel | 0xA0.
TestRow note_command_entry(std::uint8_t channel, std::uint8_t note, std::uint8_t instrument, std::uint8_t command,
                           std::uint8_t info);
}  // namespace gloamwick::testing
