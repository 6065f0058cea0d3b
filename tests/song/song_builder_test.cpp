// The song builder's parts: integer maths, the note-to-rate law it shares with the player,
// pattern packing, the score reader's refusals, and the synthesizer's guarantees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/song_builder/fixed_math.h"
#include "tools/song_builder/module_writer.h"
#include "tools/song_builder/notes.h"
#include "tools/song_builder/song_sources.h"
#include "tools/song_builder/song_text.h"
#include "tools/song_builder/synth.h"

namespace gloamwick::song {
namespace {

// One in Q30: 2^30 units stand for 1.0, so dividing an integer result by this gives the real
// number to compare.
constexpr double q30 = 1073741824.0;

TEST(FixedMath, SineMatchesKnownValues) {
    struct Case { std::uint32_t phase; double expected; const char* why; };
    // A whole turn is 2^32, so the phase wraps with the 32-bit integer. 2^32 / 12 is 357913941.33,
    // cut to 0x15555555 for 30 degrees; 0xEAAAAAAB is its negative modulo 2^32.
    const Case cases[] = {
        {0, 0.0, "zero"},
        {0x40000000u, 1.0, "quarter turn"},
        {0x80000000u, 0.0, "half turn"},
        {0xC0000000u, -1.0, "three quarters"},
        {0x15555555u, 0.5, "30 degrees"},
        {0xEAAAAAABu, -0.5, "330 degrees"},
    };
    for (const Case& c : cases) {
        // 2e-8 is about 21 units of Q30, which leaves room for the cut phases and for rounding in
        // the integer maths.
        EXPECT_NEAR(static_cast<double>(sine_q30(c.phase)) / q30, c.expected, 2e-8) << c.why;
    }
}

TEST(FixedMath, PowersOfTwoMatchKnownValues) {
    struct Case { std::int64_t x_q16; double expected; const char* why; };
    // The argument has 16 fraction bits and counts halvings: 3 * 65536 + 16384 is 3.25, and
    // 2^-3.25 is 0.105112. At 31 halvings the true result is half a Q30 unit, so 0 and 1 both
    // pass.
    const Case cases[] = {
        {0, 1.0, "2^0"},
        {65536, 0.5, "one half-life"},
        {32768, 0.70710678118, "half a half-life"},
        {3 * 65536 + 16384, 0.10511205190, "3.25 half-lives"},
        {31 * 65536, 0.0, "below one unit"},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(static_cast<double>(exp2_negative_q30(c.x_q16)) / q30, c.expected, 2e-8) << c.why;
    }
}

TEST(Notes, RegisterValuesFollowThePlayersLaw) {
    struct Case { const char* note; std::uint16_t value; };
    // Values double with each octave, as F-3, F-4 and F-5 show with 147, 294 and 588.
    const Case cases[] = {{"C-4", 219}, {"A-4", 370}, {"B-7", 3321}, {"D-2", 61}, {"F-3", 147},
                          {"A-3", 185}, {"F-4", 294}, {"F-5", 588}, {"A#6", 1569}};
    for (const Case& c : cases) {
        const auto note = parse_note(c.note);
        ASSERT_TRUE(note.has_value()) << c.note;
        EXPECT_EQ(note_register_value(*note), c.value) << c.note;
        // The name must come back exactly as it was parsed, sharp sign included.
        EXPECT_EQ(note_name(*note), c.note);
    }
    // C-4 plays about 8,250 bytes a second at the 16-voice mixing rate.
    EXPECT_NEAR(playback_rate_millihertz(0x40) / 1000.0, 8252.6, 0.5);
}

TEST(Notes, RefusesWhatIsNotANoteThePlayerCanPlay) {
    // C-1 and B-8 are well formed but out of range; the others break the three-character form, and
    // the empty cell's "---" is no note either.
    for (const char* text : {"C-1", "B-8", "H-4", "C4", "c-4", "C#44", "---", ""}) {
        EXPECT_FALSE(parse_note(text).has_value()) << text;
    }
}

TEST(PatternPacking, WritesLeadBytesDataAndRowEnds) {
    Pattern pattern;
    // A note byte holds the octave in its high four bits and the semitone in its low four: 0x40 is
    // C-4, 0x45 is F-4.
    pattern.rows[0].push_back({3, true, 0x40, 1, true, 32});  // C-4, instrument 1, volume 32
    pattern.rows[0].push_back({12, false, 0, 0, true, 5});    // volume only
    pattern.rows[1].push_back({0, true, 0x45, 4, false, 0});  // F-4, instrument 4, default volume
    const std::vector<std::uint8_t> packed = pack_pattern(pattern);
    // The two leading zeros only hold the place of the length word, checked separately. A lead
    // byte is the channel plus 0x20 for a note and 0x40 for a volume: 3 + 0x20 + 0x40 is 0x63, 12
    // + 0x40 is 0x4C. A zero byte ends a row, and a lead byte with a flag set can't be mistaken
    // for it, even on channel 0.
    const std::vector<std::uint8_t> head = {0, 0, 0x63, 0x40, 0x01, 0x20, 0x4C, 0x05, 0x00, 0x20, 0x45, 0x04, 0x00};
    // An empty row packs to its end byte alone, so the whole is 13 + 62 = 75 bytes.
    ASSERT_EQ(packed.size(), head.size() + 62);  // 62 empty rows follow
    EXPECT_EQ(packed[0] | packed[1] << 8, static_cast<int>(packed.size())) << "length counts its own word";
    EXPECT_TRUE(std::equal(head.begin() + 2, head.end(), packed.begin() + 2));
    for (std::size_t i = head.size(); i < packed.size(); ++i) EXPECT_EQ(packed[i], 0);
}

class ScoreReader : public ::testing::Test {
protected:
    // CTest runs each test in its own process, several at once: each gets its own file.
    std::string path = ::testing::TempDir() + "song_builder_pattern_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                       std::to_string(::getpid()) + ".txt";
    // Each cell brings its own leading space and closing bar, so cells can be joined straight
    // after a row's "00 |".
    static std::string empty_cells(int count) {
        std::string cells;
        for (int i = 0; i < count; ++i) cells += " --- .. .. |";
        return cells;
    }
    // A pattern whose row 0 is first_row and whose other rows are empty.
    void write(const std::string& first_row) {
        // Opening truncates the file, so each case replaces the one before; the stream closes on
        // return, which puts the text on disk before read_pattern opens it.
        std::ofstream out(path);
        out << "# a test pattern\n" << first_row << "\n";
        for (int row = 1; row < 64; ++row) {
            char number[8];
            std::snprintf(number, sizeof number, "%02d |", row);
            out << number << empty_cells(13) << "\n";
        }
    }
};

TEST_F(ScoreReader, ReadsSharpsNotesInstrumentsAndVolumes) {
    // One full cell, eleven empty and one with only a volume make the 13 channels; empty cells
    // leave no entry, hence two entries below.
    write("00 | A#3 06 45 |" + empty_cells(11) + " --- .. 02 |  # comment after the row");
    // The second argument is the highest instrument number allowed: with 7, a row naming 08 is
    // refused.
    const Pattern pattern = read_pattern(path, 7);
    ASSERT_EQ(pattern.rows[0].size(), 2u);
    EXPECT_EQ(pattern.rows[0][0].channel, 0);
    EXPECT_EQ(pattern.rows[0][0].note, 0x3A);
    EXPECT_EQ(pattern.rows[0][0].instrument, 6);
    EXPECT_EQ(pattern.rows[0][0].volume, 45);
    EXPECT_EQ(pattern.rows[0][1].channel, 12);
    EXPECT_FALSE(pattern.rows[0][1].has_note);
    EXPECT_EQ(pattern.rows[0][1].volume, 2);
}

TEST_F(ScoreReader, RefusesMalformedRows) {
    struct Case { std::string row; const char* message; };
    // Each row carries a single fault and is otherwise complete, so the message shows which check
    // refused it.
    const Case cases[] = {
        {"01 |" + empty_cells(13), "expected row 0"},
        {"00 |" + empty_cells(12), "13 channel cells"},
        {"00 | C-4 .. .. |" + empty_cells(12), "needs an instrument"},
        {"00 | --- 03 .. |" + empty_cells(12), "needs a note"},
        {"00 | C-4 03 65 |" + empty_cells(12), "from 0 to 64"},
        {"00 | H-4 03 .. |" + empty_cells(12), "is not a note"},
        {"00 | C-1 03 .. |" + empty_cells(12), "is not a note"},
        {"00 | C-4 08 .. |" + empty_cells(12), "no instrument 08"},
        {"00 | C-4 00 .. |" + empty_cells(12), "no instrument 00"},
        {"00 | C-4 03 |" + empty_cells(12), "note, instrument, volume"},
    };
    for (const Case& c : cases) {
        write(c.row);
        try {
            // A return without a throw falls through to the failure, and the loop still tries the
            // remaining rows.
            read_pattern(path, 7);
            ADD_FAILURE() << "accepted: " << c.row;
        } catch (const SourceFault& fault) {
            EXPECT_NE(fault.message().find(c.message), std::string::npos) << fault.message();
        }
    }
}

InstrumentRecipe sine_recipe() {
    InstrumentRecipe recipe;
    recipe.number = 1;
    recipe.length = 8253;  // one second at C-4
    recipe.reference_note = 0x40;
    recipe.pitch_millihertz = 261626;
    recipe.attack_microseconds = 5000;
    recipe.release_microseconds = 20000;
    recipe.partials.push_back({1000, 1000, 400000});
    return recipe;
}

TEST(Synthesizer, MakesADeterministicCleanSampleAtThePitchHeard) {
    const InstrumentRecipe recipe = sine_recipe();
    const std::vector<std::uint8_t> bytes = synthesize(recipe);
    ASSERT_EQ(bytes.size(), 8253u);
    EXPECT_EQ(synthesize(recipe), bytes) << "same recipe, same bytes";
    // 128 is the middle of unsigned 8-bit sound, so starting and ending there avoids a jump at
    // either edge.
    EXPECT_EQ(bytes.front(), 128);
    EXPECT_EQ(bytes.back(), 128);
    const SampleFacts facts = measure_sample(bytes);
    // The peak is measured from the middle: near full scale, yet within the 127 steps available
    // above 128.
    EXPECT_GE(facts.peak, 124);
    EXPECT_LE(facts.peak, 127);
    // Upward zero crossings over the second at C-4's rate: one per cycle of 261.6 Hz.
    int crossings = 0;
    // Starts at 1 because each byte is compared with the one before it.
    for (std::size_t i = 1; i < bytes.size(); ++i) crossings += bytes[i - 1] < 128 && bytes[i] >= 128;
    EXPECT_NEAR(crossings, 262, 3);
}

TEST(Synthesizer, PercussionEndsInSilenceWithoutOffset) {
    InstrumentRecipe recipe;
    recipe.number = 2;
    recipe.length = 2000;
    recipe.reference_note = 0x45;
    recipe.release_microseconds = 10000;
    recipe.sweeps.push_back({160000, 50000, 15000, 1000, 60000});
    recipe.noises.push_back({400, 5000, 3000000, 0});
    const std::vector<std::uint8_t> bytes = synthesize(recipe);
    const SampleFacts facts = measure_sample(bytes);
    EXPECT_EQ(bytes.front(), 128);
    EXPECT_EQ(bytes.back(), 128);
    // Bounds the mean offset to a quarter of a step without a division: for 2000 bytes the sum may
    // be at most 500 either way.
    EXPECT_LE(std::abs(facts.sum) * 4, static_cast<std::int64_t>(bytes.size()));
}

TEST(ModuleWriter, RefusesPatternsThatReachTheFirstSample) {
    SongSettings settings;
    settings.orders = {0, 0xFF};
    settings.pattern_count = 1;
    settings.sample_base = 0x200;
    settings.channel_sides = {'L', 'R'};
    Pattern busy;
    // Each cell packs to four bytes (lead, note, instrument, volume), so a row takes 17 and the
    // pattern 2 + 64 * 17 = 1090 bytes, more than the 512 below the sample base.
    for (auto& row : busy.rows) {
        for (std::uint8_t channel = 0; channel < 4; ++channel) row.push_back({channel, true, 0x40, 1, true, 10});
    }
    ModuleLayout layout;
    const std::vector<ModuleSample> samples = {{std::vector<std::uint8_t>(16, 128), 64}};
    EXPECT_THROW(write_module(settings, {busy}, samples, layout), SourceFault);
    Pattern quiet;
    ModuleLayout fits;
    const std::vector<std::uint8_t> module = write_module(settings, {quiet}, samples, fits);
    // 0x200 plus the sample's 16 bytes; the empty pattern needs only 2 + 64 = 66 bytes, and the
    // base stays where the settings put it.
    EXPECT_EQ(module.size(), 0x210u) << "the sample sits at the sample base";
    EXPECT_LE(fits.patterns_end, 0x200u);
}

}  // namespace
}  // namespace gloamwick::song
