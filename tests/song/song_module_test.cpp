// Checks every stated fact of the embedded song against the committed data/module.s3m:
// header values, order list, channels, instrument headers, sample layout, and each packed
// pattern walked byte by byte (well-formed rows, channels, notes, instruments, volumes).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The module is read once into a static byte vector, and the tests then compare it with facts
// written out here. Small accessors follow the header's tables to the instrument headers, samples
// and patterns. The walk method unpacks a pattern into entries and also records its extent, its
// counts per row and the first fault it met. Tests on notes, volumes and row density work from
// those entries, while the header and sample tests read the bytes directly. Because the expected
// numbers do not come from the module, a rebuilt song that differs in any of them needs this file
// changed too.
constexpr std::size_t module_size = 40490;
constexpr int rows_per_pattern = 64;

// Words are little-endian: D4 58 reads as 0x58D4. The checked access throws past the end, so a
// short module fails the test instead of reading stray memory.
std::uint16_t word_at(const std::vector<std::uint8_t>& m, std::size_t at) {
    return static_cast<std::uint16_t>(m.at(at) | (m.at(at + 1) << 8));
}

// The high word is widened before the shift, so its bits are not lost.
std::uint32_t dword_at(const std::vector<std::uint8_t>& m, std::size_t at) {
    return word_at(m, at) | (std::uint32_t{word_at(m, at + 2)} << 16);
}

// The octave goes in the high four bits and the semitone in the low four: F-4 is 0x45.
std::uint8_t note_byte(int octave, int semitone) { return static_cast<std::uint8_t>(octave << 4 | semitone); }

// A semitone-counting key for comparing notes: octave x 12 + semitone.
int pitch(std::uint8_t note) { return (note >> 4) * 12 + (note & 0x0F); }

// Note, instrument and volume stay 0 when the entry does not carry them, so test the flags before
// using the values: a volume of 0 may also be a real one.
struct Entry {
    int pattern, row, channel;
    bool has_note, has_volume, has_command;
    std::uint8_t note, instrument, volume;
};

// The length includes its own two bytes. When a walk fails, the fault says where, and the row
// counts cover only the entries read up to that point.
struct WalkedPattern {
    std::uint32_t offset = 0, length = 0;
    bool well_formed = false;
    std::string fault;
    std::array<int, rows_per_pattern> entries_per_row{};
    std::array<int, rows_per_pattern> notes_per_row{};
};

class SongModule : public ::testing::Test {
protected:
    // A file that can't be opened gives an empty vector, not an error here; the size test is the
    // one that names the path.
    static void SetUpTestSuite() {
        std::ifstream in(GLOAMWICK_SONG_MODULE, std::ios::binary);
        module_ = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static const std::vector<std::uint8_t>& m() { return module_; }

    std::uint16_t order_count() const { return word_at(m(), 0x20); }
    std::uint16_t instrument_count() const { return word_at(m(), 0x22); }
    std::uint16_t pattern_count() const { return word_at(m(), 0x24); }
    // The order list starts at 0x60 with one byte per order, and the instrument table of words
    // follows it: with 38 orders it begins at 0x86. Each word counts units of 16 bytes.
    std::size_t instrument_header(int i) const { return std::size_t{word_at(m(), 0x60 + order_count() + 2 * i)} * 16; }
    std::size_t pattern_offset(int p) const {
        // The pattern table follows the instrument words: 0x86 plus 7 words puts it at 0x94.
        return std::size_t{word_at(m(), 0x60 + order_count() + 2 * instrument_count() + 2 * p)} * 16;
    }
    std::uint32_t sample_position(int i) const {
        const std::size_t h = instrument_header(i);
        // The position is a 24-bit count of 16-byte units, stored with its high byte first and
        // then a little-endian low word. For instrument 1 the count is 0x3E3, which gives 0x3E30.
        return ((std::uint32_t{m().at(h + 0x0D)} << 16) | word_at(m(), h + 0x0E)) << 4;
    }

    // Walks pattern p's packed rows; every entry found goes to entries.
    WalkedPattern walk(int p, std::vector<Entry>& entries) const {
        WalkedPattern w;
        w.offset = static_cast<std::uint32_t>(pattern_offset(p));
        w.length = word_at(m(), w.offset);
        const std::size_t end = w.offset + w.length;
        std::size_t at = w.offset + 2;
        // The offset is captured by reference, so the message shows how far the walk had got when
        // it failed, not where it started.
        auto fail = [&](const std::string& why) {
            w.fault = "pattern " + std::to_string(p) + " at byte " + std::to_string(at) + ": " + why;
            return w;
        };
        // This check comes before the unchecked reads below, which rely on everything before the
        // end being inside the module.
        if (end > m().size()) return fail("length runs past the module");
        for (int row = 0; row < rows_per_pattern; ++row) {
            std::set<int> channels_in_row;
            for (;;) {
                // A row has no length of its own, only a closing zero, so a lost zero shows up
                // here. A length word below 2 also fails here, in row 0.
                if (at >= end) return fail("row " + std::to_string(row) + " runs past the pattern's length");
                const std::uint8_t lead = m()[at++];
                // A zero lead can't be mistaken for channel 0, because a real entry has at least
                // one flag set: a note on channel 0 leads with 0x20.
                if (lead == 0) break;
                // The low five bits are the channel and the top three say what follows: 0x4C is
                // channel 12 with a volume and nothing else.
                Entry e{p, row, lead & 0x1F, (lead & 0x20) != 0, (lead & 0x40) != 0, (lead & 0x80) != 0, 0, 0, 0};
                if (!e.has_note && !e.has_volume && !e.has_command) return fail("an entry with nothing in it");
                if (!channels_in_row.insert(e.channel).second) return fail("a channel twice in one row");
                // A note brings its instrument with it, so an entry has from 1 to 5 bytes after
                // its lead. The whole entry is checked against the end before any of it is read.
                const std::size_t bytes = (e.has_note ? 2 : 0) + (e.has_volume ? 1 : 0) + (e.has_command ? 2 : 0);
                if (at + bytes > end) return fail("an entry runs past the pattern's length");
                if (e.has_note) {
                    e.note = m()[at++];
                    e.instrument = m()[at++];
                }
                if (e.has_volume) e.volume = m()[at++];
                // Command bytes are stepped over, not kept; the flag alone is enough for the test
                // that forbids them.
                if (e.has_command) at += 2;
                ++w.entries_per_row[row];
                if (e.has_note) ++w.notes_per_row[row];
                entries.push_back(e);
            }
        }
        // The checks above keep the offset from passing the end, so a mismatch here means bytes
        // left over after row 63.
        if (at != end) return fail("the length word counts " + std::to_string(end - at) + " bytes more than 64 rows");
        w.well_formed = true;
        return w;
    }

    std::vector<Entry> all_entries(std::vector<WalkedPattern>* walked = nullptr) const {
        std::vector<Entry> entries;
        for (int p = 0; p < pattern_count(); ++p) {
            // Entries read before a fault stay in the list, so tests that use only the list may
            // see part of a broken pattern. The test of well-formed patterns reports the fault
            // itself.
            WalkedPattern w = walk(p, entries);
            if (walked) walked->push_back(w);
        }
        return entries;
    }

    static std::vector<std::uint8_t> module_;
};

std::vector<std::uint8_t> SongModule::module_;

struct InstrumentFacts {
    std::uint32_t position, length;
    int volume;
};
// Each sample starts at the first multiple of 16 after the one before: instrument 1 ends at 0x58D4
// and instrument 2 starts at 0x58E0.
constexpr std::array<InstrumentFacts, 7> stated_instruments = {{{0x3E30, 6820, 32},
                                                                {0x58E0, 3148, 50},
                                                                {0x6530, 1370, 22},
                                                                {0x6A90, 2111, 48},
                                                                {0x72D0, 7050, 64},
                                                                {0x8E60, 3500, 64},
                                                                {0x9C10, 538, 64}}};

TEST_F(SongModule, HasTheStatedSizeAndHeaderValues) {
    // A wrong size stops the test here, because the reads below index the module without a check.
    ASSERT_EQ(m().size(), module_size) << "cannot read " << GLOAMWICK_SONG_MODULE << " or wrong size";
    struct Field { const char* name; std::size_t at; int width; std::uint32_t value; };
    const Field fields[] = {
        {"end-of-title byte", 0x1C, 1, 0x1A},  {"type: module", 0x1D, 1, 0x10},
        {"order count", 0x20, 2, 38},          {"instrument count", 0x22, 2, 7},
        {"pattern count", 0x24, 2, 20},        {"tracker version", 0x28, 2, 0x1320},
        {"sample format: unsigned", 0x2A, 2, 2}, {"global volume", 0x30, 1, 64},
        {"initial speed", 0x31, 1, 6},         {"initial tempo", 0x32, 1, 125},
        {"master volume", 0x33, 1, 0x30},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(f.width == 1 ? m()[f.at] : word_at(m(), f.at), f.value) << f.name;
    }
    EXPECT_EQ(std::string(m().begin() + 0x2C, m().begin() + 0x30), "SCRM");
}

TEST_F(SongModule, OrderListPlaysThirtySixPatternsThenEnds) {
    const std::vector<std::uint8_t> stated = {5,  6,  4,  7,  8,  9,  3,  3,  2,  2,  11, 10, 1,  0,  3,  3,  2,  2,  1,
                                              0,  3,  12, 12, 14, 13, 14, 13, 15, 17, 17, 16, 16, 16, 18, 18, 19, 0xFF, 0xFF};
    // The count is asserted first, since the comparison below takes that many bytes from the
    // module. The list names each of the 20 patterns at least once, and its two closing 0xFF bytes
    // bring 36 orders to 38.
    ASSERT_EQ(order_count(), stated.size());
    EXPECT_EQ(std::vector<std::uint8_t>(m().begin() + 0x60, m().begin() + 0x60 + stated.size()), stated);
}

TEST_F(SongModule, FourteenChannelsSevenLeftSevenRight) {
    int left = 0, right = 0, unused = 0;
    for (int c = 0; c < 32; ++c) {
        const std::uint8_t setting = m()[0x40 + c];
        // 0xFF has to be tested first, or an unused channel would fall through to the failure at
        // the end. The three counts add up to 32, so every slot is accounted for.
        if (setting == 0xFF) {
            ++unused;
        } else if (setting < 8) {
            ++left;
        } else if (setting < 16) {
            ++right;
        } else {
            ADD_FAILURE() << "channel " << c << " is disabled or not a sample channel: " << int{setting};
        }
    }
    EXPECT_EQ(left, 7);
    EXPECT_EQ(right, 7);
    EXPECT_EQ(unused, 18);
}

TEST_F(SongModule, InstrumentHeadersHoldTheStatedSamples) {
    ASSERT_EQ(instrument_count(), stated_instruments.size());
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE("instrument " + std::to_string(i + 1));
        const std::size_t h = instrument_header(i);
        // The header must end before the first sample, which also keeps the unchecked reads below
        // within the module.
        ASSERT_LE(h + 0x50, stated_instruments[0].position);
        EXPECT_EQ(m()[h + 0x00], 1) << "a sampled instrument";
        EXPECT_EQ(sample_position(i), stated_instruments[i].position);
        EXPECT_EQ(dword_at(m(), h + 0x10), stated_instruments[i].length);
        EXPECT_EQ(dword_at(m(), h + 0x14), 0u) << "loop begin";
        EXPECT_EQ(dword_at(m(), h + 0x18), 0u) << "loop end: no loop";
        EXPECT_EQ(m()[h + 0x1C], stated_instruments[i].volume);
        EXPECT_EQ(m()[h + 0x1E], 0) << "not packed";
        EXPECT_EQ(m()[h + 0x1F], 0) << "flags: one-shot, mono, 8-bit";
        // This is the rate stored in the header. The tuning test further down works from the
        // card's own rate for C-4, about 8,252.6.
        EXPECT_EQ(dword_at(m(), h + 0x20), 8363u) << "middle-C rate";
        EXPECT_TRUE(std::all_of(m().begin() + h + 0x01, m().begin() + h + 0x0D, [](auto b) { return b == 0; }))
            << "empty file name";
        EXPECT_TRUE(std::all_of(m().begin() + h + 0x30, m().begin() + h + 0x4C, [](auto b) { return b == 0; }))
            << "empty sample name";
        EXPECT_EQ(std::string(m().begin() + h + 0x4C, m().begin() + h + 0x50), "SCRS");
    }
    // The player's records: instrument 1 from 0x3E30 to 0x58D4, instrument 7 ending at the module's end.
    EXPECT_EQ(stated_instruments[0].position + stated_instruments[0].length, 0x58D4u);
    EXPECT_EQ(sample_position(6) + dword_at(m(), instrument_header(6) + 0x10), module_size);
}

TEST_F(SongModule, SamplesAreCleanOneShots) {
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE("instrument " + std::to_string(i + 1));
        // The samples are located by the stated table, not by the headers; the header test is what
        // ties the two together.
        const auto first = m().begin() + stated_instruments[i].position;
        const std::vector<std::uint8_t> sample(first, first + stated_instruments[i].length);
        EXPECT_EQ(sample.front(), 0x80) << "starts in silence";
        EXPECT_EQ(sample.back(), 0x80) << "ends in silence";
        long sum = 0;
        int peak = 0;
        for (const std::uint8_t b : sample) {
            sum += b - 128;
            peak = std::max(peak, std::abs(b - 128));
        }
        // Byte 0 lies 128 from the middle, so a limit of 127 rules it out while still allowing 1
        // and 255.
        EXPECT_LE(peak, 127) << "clipped to the bottom rail";
        EXPECT_GE(peak, 100) << "normalised";
        EXPECT_LE(std::abs(sum) * 4, static_cast<long>(sample.size())) << "DC offset above a quarter step";
    }
}

// The card plays C-4 (register 219) at 219 / 1024 x 38,587 = 8,252.6 bytes a second, so a
// melodic sample tuned to sound C-4 at 261.63 Hz repeats every 31.54 bytes. The period is
// found from the autocorrelation of the sample's first part, refined between lags.
TEST_F(SongModule, MelodicSamplesAreTunedForTheCardsRateAtCFour) {
    const double expected_period = (219.0 / 1024.0 * 38587.0) / 261.626;
    // Only the melodic instruments are measured; the others are percussion played at a few fixed
    // pitches.
    for (const int instrument : {1, 5, 7}) {
        SCOPED_TRACE("instrument " + std::to_string(instrument));
        const InstrumentFacts& facts = stated_instruments[instrument - 1];
        // Keeping 64 bytes back leaves room for the largest lag used, 46. Instrument 7, with 538
        // bytes, is summed up to 474, so its last read is at 519.
        const std::size_t span = std::min<std::size_t>(facts.length - 64, 1500);
        auto correlation = [&](int lag) {
            double sum = 0;
            for (std::size_t i = 8; i < span; ++i) {
                sum += (m()[facts.position + i] - 128.0) * (m()[facts.position + i + lag] - 128.0);
            }
            return sum;
        };
        int best = 20;
        // The range holds the expected 31.54 but neither half of it nor twice it. A periodic wave
        // also matches itself at two periods, about 63, and that lag must not be able to win.
        for (int lag = 20; lag <= 45; ++lag) {
            if (correlation(lag) > correlation(best)) best = lag;
        }
        const double left = correlation(best - 1), centre = correlation(best), right = correlation(best + 1);
        // This is the peak of a parabola through the three points. With 90, 100 and 96 the shift
        // is 0.5 * -6 / -14, so the peak lies 0.21 above the best lag, towards the larger
        // neighbour.
        const double period = best + 0.5 * (left - right) / (left - 2 * centre + right);
        EXPECT_NEAR(period, expected_period, 0.25);
    }
}

TEST_F(SongModule, PatternsAreWellFormedAndLieBelowTheFirstSample) {
    ASSERT_EQ(pattern_count(), 20);
    std::vector<WalkedPattern> walked;
    all_entries(&walked);
    // With these counts the tables end at 220: 96 bytes of header, 38 orders, 14 and 40 bytes of
    // pointers, and 32 more.
    const std::size_t tables_end = 0x60 + order_count() + 2 * instrument_count() + 2 * pattern_count() + 32;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;
    for (int i = 0; i < 7; ++i) blocks.push_back({static_cast<std::uint32_t>(instrument_header(i)), 0x50});
    for (int p = 0; p < 20; ++p) {
        SCOPED_TRACE("pattern " + std::to_string(p));
        EXPECT_TRUE(walked[p].well_formed) << walked[p].fault;
        EXPECT_GE(walked[p].offset, tables_end);
        EXPECT_LE(walked[p].offset + walked[p].length, stated_instruments[0].position);
        blocks.push_back({walked[p].offset, walked[p].length});
    }
    // Once the blocks are in order of offset, comparing neighbours is enough to rule out any
    // overlap. Blocks may touch, since an end is one past the last byte.
    std::sort(blocks.begin(), blocks.end());
    for (std::size_t b = 1; b < blocks.size(); ++b) {
        EXPECT_LE(blocks[b - 1].first + blocks[b - 1].second, blocks[b].first) << "blocks overlap at " << blocks[b].first;
    }
}

TEST_F(SongModule, EntriesStayWithinTheStatedLimits) {
    const std::vector<Entry> entries = all_entries();
    // With no entries the loop would check nothing, so an empty list has to fail here.
    ASSERT_FALSE(entries.empty());
    // The two start at opposite ends of the volume range, so the first volume met replaces both.
    // The exact checks after the loop then require 2 and 45 to occur, not just to bound the rest.
    int lowest_volume = 64, highest_volume = 0;
    for (const Entry& e : entries) {
        SCOPED_TRACE("pattern " + std::to_string(e.pattern) + " row " + std::to_string(e.row) + " channel " +
                     std::to_string(e.channel));
        EXPECT_FALSE(e.has_command) << "no effect commands";
        EXPECT_LE(e.channel, 12);
        if (e.has_note) {
            EXPECT_LE(e.note & 0x0F, 11) << "semitone";
            EXPECT_GE(e.note >> 4, 2) << "octave";
            EXPECT_LE(e.note >> 4, 6) << "octave";
            EXPECT_GE(e.instrument, 1);
            EXPECT_LE(e.instrument, 7);
        }
        if (e.has_volume) {
            lowest_volume = std::min<int>(lowest_volume, e.volume);
            highest_volume = std::max<int>(highest_volume, e.volume);
        }
    }
    EXPECT_EQ(lowest_volume, 2);
    EXPECT_EQ(highest_volume, 45);
}

TEST_F(SongModule, InstrumentsKeepTheirNoteRanges) {
    std::map<int, std::set<int>> pitches;
    for (const Entry& e : all_entries()) {
        if (e.has_note) pitches[e.instrument].insert(pitch(e.note));
    }
    // As semitone keys these are 41, 45, 53 and 65, in the order F-3, A-3, F-4, F-5.
    const int F3 = pitch(note_byte(3, 5)), A3 = pitch(note_byte(3, 9)), F4 = pitch(note_byte(4, 5)),
              F5 = pitch(note_byte(5, 5));
    // Fixed-pitch percussion: exactly the stated pitches.
    EXPECT_EQ(pitches[2], (std::set<int>{F4, F5})) << "instrument 2 at F-4 or F-5";
    EXPECT_EQ(pitches[3], (std::set<int>{F4})) << "instrument 3 at F-4 only";
    EXPECT_EQ(pitches[4], (std::set<int>{F4})) << "instrument 4 at F-4 only";
    EXPECT_EQ(pitches[6], (std::set<int>{F3, A3})) << "instrument 6 at F-3 and A-3";
    // Melodic voices: their lowest and highest notes.
    struct Range { int instrument; std::uint8_t low, high; const char* stated; };
    const Range ranges[] = {{1, note_byte(4, 2), note_byte(6, 10), "D-4 to A#6"},
                            {5, note_byte(2, 2), note_byte(5, 9), "D-2 to A-5"},
                            {7, note_byte(4, 0), note_byte(4, 9), "C-4 to A-4"}};
    for (const Range& r : ranges) {
        // Looking up an instrument that never plays makes an empty set, and reading its first
        // element would be undefined, so this has to stop the test.
        ASSERT_FALSE(pitches[r.instrument].empty()) << "instrument " << r.instrument << " is never played";
        EXPECT_EQ(*pitches[r.instrument].begin(), pitch(r.low)) << "instrument " << r.instrument << ": " << r.stated;
        EXPECT_EQ(*pitches[r.instrument].rbegin(), pitch(r.high)) << "instrument " << r.instrument << ": " << r.stated;
    }
}

TEST_F(SongModule, BusiestRowsHoldTenEntriesNineOfThemNotes) {
    std::vector<WalkedPattern> walked;
    all_entries(&walked);
    int busiest = 0;
    for (const WalkedPattern& w : walked) {
        busiest = std::max(busiest, *std::max_element(w.entries_per_row.begin(), w.entries_per_row.end()));
    }
    EXPECT_EQ(busiest, 10);
    for (std::size_t p = 0; p < walked.size(); ++p) {
        for (int row = 0; row < rows_per_pattern; ++row) {
            EXPECT_LE(walked[p].notes_per_row[row], 9) << "pattern " << p << " row " << row;
            // Nine notes may also occur in a row with fewer entries; the rule runs one way only,
            // from ten entries to nine notes.
            if (walked[p].entries_per_row[row] == 10) {
                EXPECT_EQ(walked[p].notes_per_row[row], 9) << "pattern " << p << " row " << row;
            }
        }
    }
}

}  // namespace
