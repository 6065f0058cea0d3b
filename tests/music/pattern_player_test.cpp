// The pattern player: each kind of packed entry as the card operations it makes, the
// note, volume and address tables, row and order stepping, the rows' timing on the clock,
// and a small module played through the whole chain to the card's output.
#include <gtest/gtest.h>

#include <cmath>

#include "clock/clock.h"
#include "hardware/hardware.h"
#include "music/music_start.h"
#include "music/pattern_player.h"
#include "music_machine.h"
#include "test_module.h"

namespace gloamwick {
namespace {

using testing::MusicMachine;
using testing::TestInstrument;
using testing::TestModule;
using testing::TestPattern;
using Ops = std::vector<std::string>;

// Must format exactly as MusicMachine::operations() does, because the tests compare strings:
// w16(0x01, 219) gives "w16 01 00db", with both numbers in hex.
std::string w16(std::uint8_t reg, std::uint16_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "w16 %02x %04x", reg, value);
    return text;
}

// Two patterns of 64 rows, the rows given for the first; orders 0, 1, end. Instrument 1
// is the text's example record (start 0x3E30, end 0x58D4, volume 32, one-shot),
// put in place after music_start.
struct Player {
    explicit Player(const std::vector<testing::TestRow>& rows, std::vector<std::uint8_t> orders = {0, 1, 0xFF}) {
        TestModule module;
        module.orders = std::move(orders);
        TestInstrument instrument;
        // The sample bytes hardly matter here: 0x80 is the midpoint of unsigned 8-bit sound, and
        // the row tests look at register writes. Two instruments are built so that table entries 0
        // and 1 exist before they are replaced.
        instrument.sample.assign(64, 0x80);
        module.instruments = {instrument, instrument};
        module.patterns = {TestPattern(rows), TestPattern{}};
        m.use_module(module.build());
        pattern_offsets = module.pattern_offsets;
        m.start_music();
        // This has to follow start_music(), which fills the table from the module's headers and
        // would overwrite these records. Pattern data counts instruments from 1, so instrument 1
        // reads entry 0 and instrument 2 reads entry 1.
        m.music.instrument_table[0] = {0x3E30, 0x3E30, 0x58D4, 32, 0x00};
        m.music.instrument_table[1] = {0x9C10, 0x9C10, 0x9E2A, 64, 0x00};
        from = m.trace.size();
    }
    // Plays the row at row_pos and returns just the operations it caused, leaving out the upload
    // and earlier rows. It calls play_row directly, which moves row_pos past the row's 0 byte but
    // leaves the row counter to the caller.
    Ops row() {
        from = m.trace.size();
        play_row(*m.pc, m.music);
        return m.operations(0x240, from);
    }
    MusicMachine m;
    std::vector<std::uint32_t> pattern_offsets;
    std::size_t from = 0;
};

// A note-on's stop of the voice: one read, then the stop written twice a delay apart.
const Ops stop = {"r8 80", "w8 00 03", "delay", "w8 00 03"};

// Flattens the parts in order, so that the shared stop sequence can sit in the middle of an
// expected list.
Ops concat(std::initializer_list<Ops> parts) {
    Ops out;
    for (const Ops& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The order matters on the card: the voice is stopped before its pitch and addresses change, and
// the control write of 00 that starts it comes last. Both volumes are written, the instrument's
// first, so the column's value is the one that stays.
TEST(PlayRow, ANoteWithInstrumentAndVolumeProgramsItsVoiceInOrder) {
    Player p({testing::note_volume_entry(1, 0x40, 1, 45)});
    EXPECT_EQ(p.row(), concat({{"voice 1"}, stop,
                               {w16(0x01, 219),       // C-4
                                w16(0x09, 0xE028),    // the instrument's volume, 32
                                w16(0x09, 0xE6D0),    // then the column's, 45
                                w16(0x0A, 0x007C), w16(0x0B, 0x6000),   // current address 0x3E30
                                w16(0x02, 0x007C), w16(0x03, 0x6000),   // loop start
                                w16(0x04, 0x00B1), w16(0x05, 0xA800),   // end 0x58D4
                                "w8 00 00"}}));
    // Reads the card's own voice state as well as the port writes. The low two control bits are
    // those the stop sequence set with 03, so zero here means the final write released the voice.
    const pc::Gf1Voice voice = p.m.pc->card()->voice(1);
    EXPECT_EQ(voice.volume, 0xE6D0) << "the voice starts at the column's volume";
    EXPECT_EQ(voice.voice_control & 0x03, 0) << "and runs";
}

TEST(PlayRow, AVolumeOnlyEntryChangesTheVolumeOfAVoiceThatPlaysOn) {
    Player p({testing::note_entry(2, 0x40, 1), testing::volume_entry(2, 16)});
    p.row();
    // play_row has already left row_pos at the second row; the counter is stepped by hand because
    // advance_row, which would do it, is not used here.
    ++p.m.music.row;
    EXPECT_EQ(p.row(), (Ops{"voice 2", w16(0x09, 0xD080)}));
    EXPECT_EQ(p.m.pc->card()->voice(2).voice_control & 0x03, 0) << "no stop, no new start";
}

TEST(PlayRow, CommandsASOAndOthers) {
    struct Case { testing::TestRow entry; Ops ops; std::uint8_t speed; const char* why; };
    // Commands are numbered by letter from A = 1, so D is 4, O is 15 and S is 19. For S the low
    // four bits of the info byte are the pan: 0x8C and 0xDC both give 0x0C. An entry selects its
    // voice even when its command does nothing; a row without entries does not.
    const Case cases[] = {
        {testing::command_entry(0, 1, 3), {"voice 0"}, 3, "A sets the speed and touches no register"},
        {testing::command_entry(0, 19, 0x8C), {"voice 0", "w8 0c 0c"}, 6, "S 8C pans to 12"},
        {testing::command_entry(0, 19, 0xDC), {"voice 0", "w8 0c 0c"}, 6, "S DC too: the sub-command is not looked at"},
        {testing::command_entry(0, 4, 0x10), {"voice 0"}, 6, "D is read and not played"},
        {testing::command_entry(0, 15, 0x10), {"voice 0"}, 6, "O without a note starts nothing"},
        {{}, {}, 6, "an empty row changes nothing on the card"},
    };
    for (const Case& c : cases) {
        // A fresh player for each case puts the speed back to the module's 6, so a speed set by
        // one case cannot leak into the next.
        Player p({c.entry});
        EXPECT_EQ(p.row(), c.ops) << c.why;
        EXPECT_EQ(p.m.music.speed, c.speed) << c.why;
    }
}

// The info byte counts blocks of 256 bytes: 0x10 x 0x100 = 0x1000. The end stays at 0x58D4, so the
// note plays a shorter remainder and does not run past the sample.
TEST(PlayRow, SampleOffsetMovesStartAndLoopStartButNotTheEnd) {
    Player p({testing::note_command_entry(0, 0x40, 1, 15, 0x10)});
    const Ops ops = p.row();
    // Start 0x3E30 + 0x1000 = 0x4E30.
    const Ops addresses = {w16(0x0A, 0x009C), w16(0x0B, 0x6000), w16(0x02, 0x009C), w16(0x03, 0x6000),
                           w16(0x04, 0x00B1), w16(0x05, 0xA800), "w8 00 00"};
    // Guards the iterator arithmetic below, which would step in front of the list if fewer
    // operations came back than expected.
    ASSERT_GE(ops.size(), addresses.size());
    EXPECT_EQ(Ops(ops.end() - static_cast<long>(addresses.size()), ops.end()), addresses);
    EXPECT_EQ(p.m.music.current_instrument.start, 0x4E30u);
    EXPECT_EQ(p.m.music.current_instrument.loop_start, 0x4E30u);
    EXPECT_EQ(p.m.music.current_instrument.end, 0x58D4u);
}

TEST(PlayRow, ASampleOffsetWithoutANoteIsForgottenByTheNextNote) {
    Player p({testing::command_entry(0, 15, 0x10), testing::note_entry(0, 0x40, 1)});
    p.row();
    ++p.m.music.row;
    const Ops ops = p.row();
    // The high address word is enough to tell the two apart: 0x3E30 gives 0x007C and an offset
    // start of 0x4E30 would give 0x009C, while the low word is 0x6000 for both.
    EXPECT_NE(std::find(ops.begin(), ops.end(), w16(0x0A, 0x007C)), ops.end()) << "the voice starts at 0x3E30";
}

TEST(PlayRow, PanCommandComesBetweenTheVolumesAndTheAddresses) {
    // Note 0x49 is octave 4, semitone 9, hence 370. The instrument's volume and the column's are
    // both 64, and the word is still written twice: equal values are not merged.
    Player p({testing::full_entry(3, 0x49, 2, 64, 19, 0x0F)});
    EXPECT_EQ(p.row(), concat({{"voice 3"}, stop,
                               {w16(0x01, 370), w16(0x09, 0xEF40), w16(0x09, 0xEF40), "w8 0c 0f",
                                w16(0x0A, 0x0138), w16(0x0B, 0x2000), w16(0x02, 0x0138), w16(0x03, 0x2000),
                                w16(0x04, 0x013C), w16(0x05, 0x5400), "w8 00 00"}}));
}

TEST(PlayRow, ChannelsSixteenToThirtyOneFoldOntoVoicesZeroToFifteen) {
    // Channel 17 wraps to 17 - 16 = 1, so both channels must give the same operations. Volume 0 is
    // a real setting with its own word, 0x1500, and not a missing value.
    for (const std::uint8_t channel : {std::uint8_t{1}, std::uint8_t{17}}) {
        Player p({testing::volume_entry(channel, 0)});
        EXPECT_EQ(p.row(), (Ops{"voice 1", w16(0x09, 0x1500)})) << int(channel);
    }
}

TEST(PlayRow, SeveralEntriesInOneRowAndTheRowEndsAtItsZeroByte) {
    // The entry for channel 7 belongs to the next row. If the player missed the 0 byte, voice 7
    // would show up in the operations.
    Player p({testing::joined(testing::volume_entry(0, 64), testing::volume_entry(5, 1)), testing::volume_entry(7, 2)});
    EXPECT_EQ(p.row(), (Ops{"voice 0", w16(0x09, 0xEF40), "voice 5", w16(0x09, 0x9C44)}));
    // From the pattern's offset: 2 leading bytes, two volume entries of 2 bytes each, then the 0
    // byte.
    EXPECT_EQ(p.m.music.row_pos, p.pattern_offsets[0] + 2 + 4 + 1) << "just past the row's 0 byte";
}

// Entries the song never has, played safely: what each does on the card.
TEST(PlayRow, EntriesOutsideThePlayersSubset) {
    struct Case { testing::TestRow entry; Ops ops; const char* why; };
    // A note byte holds the octave in its high four bits and the semitone in its low four, so 0x4D
    // asks for semitone 13 where 11 is the highest. Unlike note-off, the two ignored notes do not
    // even stop the voice. Instrument 0 still goes through a full start, with volume 0 and all
    // addresses 0.
    const Case cases[] = {
        {testing::note_entry(2, 0xFE, 1), concat({{"voice 2"}, stop}), "note-off stops the voice and starts nothing"},
        {testing::note_entry(2, 0xFF, 1), {"voice 2"}, "no note: nothing"},
        {testing::note_entry(2, 0x4D, 1), {"voice 2"}, "semitone 13 is no pitch"},
        {testing::volume_entry(2, 80), {"voice 2", w16(0x09, 0xEF40)}, "volume 80 plays as 64"},
        {testing::note_entry(2, 0x40, 0), concat({{"voice 2"}, stop,
                                                 {w16(0x01, 219), w16(0x09, 0x1500), w16(0x0A, 0), w16(0x0B, 0),
                                                  w16(0x02, 0), w16(0x03, 0), w16(0x04, 0), w16(0x05, 0), "w8 00 00"}}),
         "instrument 0 plays an empty record"},
    };
    for (const Case& c : cases) {
        Player p({c.entry});
        EXPECT_EQ(p.row(), c.ops) << c.why;
    }
}

// Register 0x01 for octaves 2-7 by semitone C to B, as the note table and value / 19 give.
TEST(Tables, FrequencyControlForEveryNoteOfOctavesTwoToSeven) {
    // Indexed by octave - 2, then semitone: note 0x40 is expected[2][0] = 219. The division rounds
    // down, so an octave is not an exact doubling: C runs 54, 109, 219, 439, 879, 1758.
    const std::uint16_t expected[6][12] = {
        {54, 58, 61, 65, 69, 73, 77, 82, 87, 92, 98, 103},
        {109, 116, 123, 130, 138, 147, 155, 165, 174, 185, 196, 207},
        {219, 232, 247, 261, 277, 294, 311, 330, 349, 370, 392, 415},
        {439, 465, 494, 522, 554, 588, 623, 660, 699, 741, 784, 830},
        {879, 931, 988, 1045, 1109, 1177, 1246, 1320, 1399, 1482, 1569, 1660},
        {1758, 1862, 1977, 2091, 2219, 2354, 2492, 2640, 2799, 2964, 3139, 3321},
    };
    MusicMachine m;
    // music_start is not run here, so the card's base port is filled in by hand before the
    // register helpers use it.
    m.music.gus_base = 0x240;
    for (int octave = 2; octave <= 7; ++octave)
        for (int semitone = 0; semitone < 12; ++semitone) {
            const std::size_t from = m.trace.size();
            set_note_frequency(*m.pc, m.music, static_cast<std::uint8_t>(octave << 4 | semitone));
            EXPECT_EQ(m.operations(0x240, from), Ops{w16(0x01, expected[octave - 2][semitone])})
                << "octave " << octave << " semitone " << semitone;
        }
}

TEST(Tables, VolumeWords) {
    struct Case { std::uint8_t volume; std::uint16_t word; };
    // The words are logarithmic: the top four bits are a power of two and the next eight a
    // fraction. 0xEF40 is (256 + 244) / 512 / 2 = 0.488, and 0xE028 is (256 + 2) / 512 / 2 =
    // 0.252, so volume 32 is about half as loud as 64.
    const Case cases[] = {{0, 0x1500}, {1, 0x9C44}, {16, 0xD080}, {32, 0xE028}, {45, 0xE6D0}, {63, 0xEEF8}, {64, 0xEF40}};
    for (const Case& c : cases) {
        MusicMachine m;
        m.music.gus_base = 0x240;
        set_volume(*m.pc, m.music, c.volume);
        EXPECT_EQ(m.operations(), Ops{w16(0x09, c.word)}) << int(c.volume);
    }
}

TEST(Tables, SplitAddress) {
    struct Case { std::uint32_t address; std::uint16_t high, low; };
    // The high word is the address shifted right by 7, the low word its last 7 bits shifted left
    // by 9. For 0x3E30 that is 0x7C, with 0x30 left over, which becomes 0x6000. 0x0007F and
    // 0xFFFFF fill all 7 low bits.
    const Case cases[] = {
        {0x3E30, 0x007C, 0x6000}, {0x58D4, 0x00B1, 0xA800}, {0x00000, 0, 0},
        {0x0007F, 0x0000, 0xFE00}, {0xFFFFF, 0x1FFF, 0xFE00},
    };
    for (const Case& c : cases) {
        const SplitAddress split = split_address(c.address);
        EXPECT_EQ(split.high, c.high) << std::hex << c.address;
        EXPECT_EQ(split.low, c.low) << std::hex << c.address;
    }
}

TEST(AdvanceRow, StepsRowsThenOrdersAndStartsOverAfterTheEndMarker) {
    Player p({}, {1, 0, 0xFF});
    MusicState& music = p.m.music;
    EXPECT_EQ(music.row_pos, p.pattern_offsets[1] + 2);
    // Calls 1 to 64 play rows 0 to 63; the last of them also moves on to the next order, so the
    // row is 0 again.
    for (int i = 0; i < 64; ++i) advance_row(*p.m.pc, p.m.music);
    EXPECT_EQ(music.order_index, 1);
    EXPECT_EQ(music.row, 0);
    EXPECT_EQ(music.row_pos, p.pattern_offsets[0] + 2);
    for (int i = 0; i < 64; ++i) advance_row(*p.m.pc, p.m.music);
    EXPECT_EQ(music.order_index, 0) << "order 2 is the end marker: the song starts over";
    EXPECT_EQ(music.row, 0);
    EXPECT_EQ(music.row_pos, p.pattern_offsets[1] + 2);
}

TEST(AdvanceRow, APatternBreakPlaysTheRestOfItsRowThenRowZeroOfTheNextOrder) {
    // 0x20 would name a row if the info byte were read as a target; both values must land on row
    // 0.
    for (const std::uint8_t info : {std::uint8_t{0x00}, std::uint8_t{0x20}}) {
        std::vector<testing::TestRow> rows(11);
        // The break stands first in its row, so the volume entry behind it shows that the rest of
        // the row is still played before the jump.
        rows[10] = testing::joined(testing::command_entry(0, 3, info), testing::volume_entry(4, 10));
        Player p(rows);
        // Plays the ten empty rows 0 to 9, which leaves the break row as the next one.
        for (int i = 0; i < 10; ++i) advance_row(*p.m.pc, p.m.music);
        const std::size_t from = p.m.trace.size();
        advance_row(*p.m.pc, p.m.music);
        EXPECT_EQ(p.m.operations(0x240, from), (Ops{"voice 0", "voice 4", w16(0x09, 0xC598)}));
        const MusicState& music = p.m.music;
        EXPECT_EQ(music.order_index, 1);
        EXPECT_EQ(music.row, 0) << "info " << int(info) << " is not a row number";
        EXPECT_EQ(music.row_pos, p.pattern_offsets[1] + 2);
    }
}

// The ticks (counted from 1 after the clock is installed) on which a row plays, seen as
// the row's voice select in the port trace.
std::vector<std::uint64_t> row_ticks(const std::vector<testing::TestRow>& rows, int ticks) {
    // An empty row makes no voice select and would go unseen, so callers give an entry to the rows
    // they want to find.
    Player p(rows);
    std::vector<std::uint64_t> found;
    for (int t = 1; t <= ticks; ++t) {
        const std::size_t from = p.m.trace.size();
        // Runs exactly one timer interrupt further; the time is asked for anew because the next
        // one is known only after the last.
        p.m.pc->run_until(p.m.pc->next_irq0_time());
        // One select is enough to mark the tick, so a row with several entries is counted once.
        for (const std::string& op : p.m.operations(0x240, from))
            if (op.rfind("voice", 0) == 0) {
                found.push_back(static_cast<std::uint64_t>(t));
                break;
            }
    }
    return found;
}

TEST(RowTiming, RowsFallEverySpeedTicksFirstOnTickSpeedPlusOne) {
    const std::vector<testing::TestRow> every_row(64, testing::volume_entry(0, 1));
    EXPECT_EQ(row_ticks(every_row, 25), (std::vector<std::uint64_t>{7, 13, 19, 25})) << "speed 6";
    std::vector<testing::TestRow> speed3 = every_row;
    // The row with the command replaces the first volume row. It plays on tick 7 under the old
    // speed, and the new speed sets the gap that follows: 7 + 3 = 10.
    speed3[0] = testing::command_entry(0, 1, 3);
    EXPECT_EQ(row_ticks(speed3, 17), (std::vector<std::uint64_t>{7, 10, 13, 16})) << "A 3 on the first row";
    // Speed 0 behaves like speed 1, a row on each tick, and does not stall the song.
    for (const std::uint8_t speed : {std::uint8_t{0}, std::uint8_t{1}}) {
        std::vector<testing::TestRow> fast = every_row;
        fast[0] = testing::command_entry(0, 1, speed);
        EXPECT_EQ(row_ticks(fast, 11), (std::vector<std::uint64_t>{7, 8, 9, 10, 11})) << "A " << int(speed);
    }
}

TEST(RowTiming, ThePortTraceOfAShortRunIsTheSameEveryRun) {
    auto run = [] {
        // Each run builds its own machine, so nothing carries over. The clock time is part of each
        // line, which makes a shift in timing fail as well as a changed value.
        Player p({testing::note_entry(0, 0x40, 1), testing::note_volume_entry(1, 0x49, 2, 20)});
        for (int t = 0; t < 40; ++t) p.m.pc->run_until(p.m.pc->next_irq0_time());
        std::vector<std::string> lines;
        for (const pc::PortAccess& a : p.m.trace)
            lines.push_back(std::to_string(a.clock) + " " + std::to_string(int(a.direction)) + " " +
                            std::to_string(a.port) + " " + std::to_string(a.value));
        return lines;
    };
    const auto first = run();
    EXPECT_EQ(first, run());
    // Keeps two empty or cut-off traces from passing as equal: the upload alone makes 0xC000 x 5 =
    // 245,760 accesses.
    EXPECT_GT(first.size(), 0xC000u * 5) << "the upload and the rows are in it";
}

// A looped 32-byte square wave played as C-5 through start-up, the clock and the card.
TEST(WholeChain, ATinyModulePlaysThroughTheCardAtItsPitch) {
    // Declared before the machine, so it is destroyed after it and the card's pointer to it stays
    // valid. Frames are interleaved stereo, hence two samples for each of the n frames.
    struct Recorder final : pc::Gf1Output {
        void take(const std::int16_t* f, std::size_t n, std::uint32_t) override { samples.insert(samples.end(), f, f + 2 * n); }
        std::vector<std::int16_t> samples;
    } out;
    MusicMachine m;
    TestModule module;
    module.orders = {0, 0xFF};
    TestInstrument square;
    for (int i = 0; i < 32; ++i) square.sample.push_back(i < 16 ? 0xC0 : 0x40);  // +64, -64 once flipped
    // The card interpolates towards the byte after the loop's last one: a copy of the
    // loop's first byte there, as players for this card put it, keeps the wave clean.
    square.sample.push_back(0xC0);
    square.loop_begin = 0;
    // The loop ends at 32 though the sample has 33 bytes: the extra byte is there for
    // interpolation and must not lengthen the period. Without a loop the note would be over after
    // about 75 frames.
    square.loop_end = 32;
    square.volume = 64;
    module.instruments = {square};
    module.patterns = {TestPattern{testing::note_entry(0, 0x50, 1)}};
    m.use_module(module.build());
    // Attached before start-up so that the silence ahead of the first row is recorded too and
    // frame numbers count from time 0.
    m.pc->card()->set_output(&out);
    m.start_music();
    // Two seconds are about 100 ticks, or 16 rows at speed 6, so the pattern does not come round
    // again and restart the note.
    m.pc->run_until(2 * pit::input_hz);

    const std::size_t frames = out.samples.size() / 2;
    // 2 seconds x 38,587.5 frames a second.
    ASSERT_EQ(frames, 77'175u);
    // Silent until the first row, on tick 7 (7 x 23,863 clocks), then a square wave at
    // volume 64 (0xEF40, 0.488) and pan 7 (0.707) of 64/128 of full scale.
    const std::size_t row_frame = 7 * 23863 * std::uint64_t{gf1::mixing_clock_hz} / (16 * pit::input_hz);
    // Even indexes are the left channel. The row's tick falls at about frame 5,402.
    for (std::size_t i = 0; i < row_frame; ++i) ASSERT_EQ(out.samples[2 * i], 0) << i;
    int peak = 0, crossings = 0;
    for (std::size_t i = row_frame + 2; i < frames; ++i) {
        peak = std::max(peak, std::abs(int(out.samples[2 * i])));
        // Counts upward crossings alone, one for each period, so their number per second is the
        // pitch.
        if (out.samples[2 * (i - 1)] < 0 && out.samples[2 * i] >= 0) ++crossings;
        EXPECT_EQ(out.samples[2 * i], out.samples[2 * i + 1]) << "centre pan";
    }
    // The product is about 5,653, and the tolerance of 60 is roughly 1 percent of it.
    EXPECT_NEAR(peak, 16384 * 0.488 * 0.707, 60);
    // C-5 is 439 / 1024 bytes a frame: 38,587.5 x 439 / 1024 / 32 = 517 Hz.
    const double seconds = double(frames - row_frame) / 38587.5;
    // The tone lasts about 1.86 seconds, so one crossing more or less at the edges shifts the
    // result by about 0.54 Hz, inside the tolerance.
    EXPECT_NEAR(crossings / seconds, 38587.5 * 439 / 1024 / 32, 1.0);
}

}  // namespace
}  // namespace gloamwick
