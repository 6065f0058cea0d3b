// music_start and upload_samples with small modules: the tables built from the header,
// the upload's window and sign flip, the voices' pans, and the path without a card.
#include <gtest/gtest.h>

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

TestModule two_instrument_module() {
    TestModule module;
    module.orders = {1, 0, 0xFF};
    module.speed = 4;
    TestInstrument one_shot;
    one_shot.sample.assign(100, 0x90);
    one_shot.volume = 32;
    one_shot.flags = 1;  // says "loop" but loop end is 0: no loop
    TestInstrument looped;
    looped.sample.assign(0x400, 0x70);
    looped.loop_begin = 0x100;
    looped.loop_end = 0x400;
    looped.volume = 50;
    module.instruments = {one_shot, looped};
    module.patterns.assign(2, testing::TestPattern{});
    return module;
}

TEST(MusicStart, BuildsTheInstrumentAndPatternTablesFromTheModule) {
    MusicMachine m;
    TestModule module = two_instrument_module();
    m.use_module(module.build());
    music_start(*m.pc, m.music);
    const MusicState& music = m.music;
    EXPECT_EQ(music.gus_present, 1);
    ASSERT_EQ(music.instrument_count, 2);
    const InstrumentRecord& one_shot = music.instrument_table[0];
    EXPECT_EQ(one_shot.start, module.sample_offsets[0]);
    EXPECT_EQ(one_shot.loop_start, one_shot.start) << "loop begin 0";
    EXPECT_EQ(one_shot.end, one_shot.start + 100) << "no loop: the end is start + length";
    EXPECT_EQ(one_shot.volume, 32);
    EXPECT_EQ(one_shot.mode, 0x00) << "the flags byte does not decide looping";
    const InstrumentRecord& looped = music.instrument_table[1];
    EXPECT_EQ(looped.loop_start, looped.start + 0x100);
    EXPECT_EQ(looped.end, looped.start + 0x400);
    EXPECT_EQ(looped.mode, 0x08);
    EXPECT_EQ(music.pattern_count, 2);
    EXPECT_EQ(music.pattern_table[0], module.pattern_offsets[0]);
    EXPECT_EQ(music.pattern_table[1], module.pattern_offsets[1]);
    EXPECT_EQ(music.speed, 4);
    EXPECT_EQ(music.row_pos, module.pattern_offsets[1] + 2) << "row 0 of the first order's pattern";
    EXPECT_EQ(music.row, 0);
    EXPECT_EQ(music.order_index, 0);
}

TEST(MusicStart, TheRecordOfTheTextsExampleInstrument) {
    // Start 0x3E30, loop begin 0x100, loop end 0x400: loop start 0x3F30, end 0x4230.
    MusicMachine m;
    std::vector<std::uint8_t> bytes(0x3E30 + 0x400, 0);
    bytes[0x20] = 1;             // one order
    bytes[0x22] = 1;             // one instrument
    bytes[0x24] = 1;             // one pattern
    bytes[0x31] = 6;
    bytes[0x60] = 0;             // order 0: pattern 0
    bytes[0x61] = 0x10;          // instrument header at 0x100
    bytes[0x63] = 0x20;          // pattern at 0x200
    bytes[0x100 + 0x0E] = 0xE3;  // data position 0x03E3 x 16 = 0x3E30
    bytes[0x100 + 0x0F] = 0x03;
    bytes[0x100 + 0x10] = 0x00;  // length 0x400
    bytes[0x100 + 0x11] = 0x04;
    bytes[0x100 + 0x15] = 0x01;  // loop begin 0x100
    bytes[0x100 + 0x19] = 0x04;  // loop end 0x400
    bytes[0x100 + 0x1C] = 40;
    m.use_module(bytes);
    music_start(*m.pc, m.music);
    const InstrumentRecord& r = m.music.instrument_table[0];
    EXPECT_EQ(r.start, 0x3E30u);
    EXPECT_EQ(r.loop_start, 0x3F30u);
    EXPECT_EQ(r.end, 0x4230u);
    EXPECT_EQ(r.mode, 0x08);
    EXPECT_EQ(r.volume, 40);
}

TEST(MusicStart, UploadsTheWholeWindowWithTheSignFlipped) {
    MusicMachine m;
    std::vector<std::uint8_t> bytes = two_instrument_module().build();
    bytes[0x5F] = 0x00;  // header bytes go up too
    bytes[bytes.size() - 1] = 0xFF;
    m.use_module(bytes);
    const pc::Gf1& card = *m.pc->card();
    m.music.gus_base = 0x240;
    upload_samples(*m.pc, m.music);
    for (std::uint32_t a = 0; a < bytes.size(); ++a)
        ASSERT_EQ(card.memory_byte(a), bytes[a] ^ 0x80) << "address " << a;
    EXPECT_EQ(card.memory_byte(0x5F), 0x80) << "0x00 arrives as 0x80";
    EXPECT_EQ(card.memory_byte(static_cast<std::uint32_t>(bytes.size() - 1)), 0x7F) << "0xFF arrives as 0x7F";
    for (std::uint32_t a = static_cast<std::uint32_t>(bytes.size()); a < 0xC000; ++a)
        ASSERT_EQ(card.memory_byte(a), 0x80) << "the filler past the module, address " << a;
    EXPECT_EQ(card.memory_byte(0xC000), 0x00) << "nothing past the 49,152-byte window";
    // Each byte pays a whole address set-up: register 43h, register 44h, the data port.
    EXPECT_EQ(m.trace.size(), 0xC000u * 5);
}

TEST(MusicStart, PansVoicesZeroToFifteenToTheCentreAndReportsTheCard) {
    MusicMachine m;
    m.use_module(two_instrument_module().build());
    EXPECT_TRUE(m.start_music());
    const std::vector<std::string> ops = m.operations();
    // The tail of music_start: mix control 0, then voice select and pan 7 for voices 0-15;
    // then start-up's clock, the timer's 50 Hz programming.
    std::vector<std::string> expected = {"mix 00"};
    for (int v = 0; v < 16; ++v) {
        expected.push_back("voice " + std::to_string(v));
        expected.push_back("w8 0c 07");
    }
    expected.insert(expected.end(), {"out 043 36", "out 040 37", "out 040 5d"});
    ASSERT_GE(ops.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(ops.end() - static_cast<long>(expected.size()), ops.end()), expected);
    for (std::uint32_t v = 0; v < 32; ++v) EXPECT_EQ(m.pc->card()->voice(v).pan, 7) << v;
    EXPECT_FALSE(m.pc->dos_bios().terminated());
}

TEST(MusicStart, WithoutACardTheMessageAKeyAndSilenceAfterTheSixProbes) {
    MusicMachine m(std::nullopt);
    int keys_asked = 0;
    m.pc->set_key_wait([&keys_asked] {
        ++keys_asked;
        return std::uint16_t{0x1C0D};
    });
    EXPECT_FALSE(m.start_music());
    EXPECT_EQ(m.music.gus_present, 0);
    EXPECT_EQ(keys_asked, 1);
    EXPECT_EQ(m.music.speed, 12) << "the module is not touched";
    // A second of the silent clock, and the shutdown: no card port is touched again.
    m.pc->run_until(pit::input_hz);
    restore_clock(*m.pc, m.clock);
    music_stop(*m.pc, m.music);
    for (std::size_t i = 6 * 40; i < m.trace.size(); ++i) {
        const std::uint16_t port = m.trace[i].port;
        const bool card_port = (port >= 0x210 && port <= 0x26F) || (port >= 0x310 && port <= 0x36F);
        EXPECT_FALSE(card_port) << "access " << i << " at port " << std::hex << port;
    }
}

}  // namespace
}  // namespace gloamwick

namespace gloamwick {
namespace {

// The embedded song: its records and its first pattern.

TEST(EmbeddedModule, RecordsAndTheFirstPattern) {
    MusicMachine m;
    music_start(*m.pc, m.music);
    const MusicState& music = m.music;
    EXPECT_EQ(music.order_count, 38);
    EXPECT_EQ(music.instrument_count, 7);
    EXPECT_EQ(music.pattern_count, 20);
    EXPECT_EQ(music.speed, 6);
    const InstrumentRecord& first = music.instrument_table[0];
    EXPECT_EQ(first.start, 0x3E30u);
    EXPECT_EQ(first.loop_start, 0x3E30u);
    EXPECT_EQ(first.end, 0x58D4u);
    EXPECT_EQ(first.volume, 32);
    EXPECT_EQ(first.mode, 0);
    const InstrumentRecord& last = music.instrument_table[6];
    EXPECT_EQ(last.start, 0x9C10u);
    EXPECT_EQ(last.end, 0x9E2Au);
    EXPECT_EQ(last.volume, 64);
    EXPECT_EQ(music.row_pos, music.pattern_table[5] + 2) << "the first pattern played is pattern 5";
}

TEST(EmbeddedModule, AfterOrderThirtyFiveTheSongStartsOver) {
    MusicMachine m;
    music_start(*m.pc, m.music);
    MusicState& music = m.music;
    music.order_index = 35;
    music.row = 63;
    music.row_pos = static_cast<std::uint16_t>(music.pattern_table[19] + 2);
    for (int row = 0; row < 63; ++row) {  // walk pattern 19 to its last row's data
        while (music.module[music.row_pos] != 0) ++music.row_pos;
        ++music.row_pos;
    }
    advance_row(*m.pc, m.music);
    EXPECT_EQ(music.order_index, 0) << "order 36 is the end marker";
    EXPECT_EQ(music.row, 0);
    EXPECT_EQ(music.row_pos, music.pattern_table[5] + 2);
}

}  // namespace
}  // namespace gloamwick
