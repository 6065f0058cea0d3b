// What start-up leaves for the first scene, and what shutdown leaves for DOS, on a
// machine without a sound card (and, for the order of shutdown, one with a card).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "demo/runner.h"
#include "hardware/hardware.h"
#include "pc/pc.h"

namespace gloamwick {
namespace {

// Runs start-up and shutdown against an emulated PC and checks what they leave in video memory,
// the DAC, the timer, the interrupt vector and the demo's own buffers. A test builds a machine and
// a demo on it, calls start_up, then reads the state or moves time on with
// run_until(next_irq0_time()), which delivers one timer tick. Where port writes matter, the point
// at which set_trace is called decides what is recorded: before start_up to see its writes, after
// it to see those of shut_down alone.
constexpr int width = static_cast<int>(mode13h::width);
// 29 characters, so 29 text cells from x 0 to 231; expected_pixel takes the message's extent from
// this string's length.
const std::string missing_card_message = "GUS NOT found... Press a key!";

struct CardlessRun {
    CardlessRun() {
        pc::PcConfig config;
        // An empty card_base leaves the sound card out; a default configuration has one, as the
        // shutdown test with a card relies on.
        config.card_base.reset();
        pc = std::make_unique<pc::Pc>(config);
        demo = std::make_unique<Demo>(*pc);
    }
    std::unique_ptr<pc::Pc> pc;
    // Declared after pc because members are destroyed in reverse order: the demo must go before
    // the machine it was built on.
    std::unique_ptr<Demo> demo;
};

// The screen start-up must leave: the logo at x 32-287, y 10-41; outside it the pixels of
// the missing-card message, row 2 of the 8 x 8 text cells, in colour 7; 0 everywhere else.
std::uint8_t expected_pixel(std::uint32_t offset) {
    const std::uint32_t x = offset % width, y = offset / width;
    // The caller walks all of video memory, so offsets past the 320 x 200 picture need an answer
    // too.
    if (offset >= mode13h::screen_bytes) return 0;
    // Tested before the text because the logo covers the message from cell 4 on. The logo is
    // stored as rows of 256 bytes: x 287, y 41 gives 256 * 31 + 255 = 8191, its last byte.
    if (x >= 32 && x <= 287 && y >= 10 && y <= 41) return data::logo[256 * (y - 10) + (x - 32)];
    const std::uint32_t column = x / 8;
    if (y / 8 == 2 && column < missing_card_message.size()) {
        const unsigned char c = static_cast<unsigned char>(missing_card_message[column]);
        // A glyph is 8 bytes, one per pixel row, with the leftmost pixel in the top bit: x % 8 = 0
        // tests 0x80, x % 8 = 7 tests 0x01.
        return (data::dos_font[8 * c + y % 8] & (0x80 >> (x % 8))) ? 7 : 0;
    }
    return 0;
}

TEST(StartUp, BuildsTheReciprocalAndRowOffsetTables) {
    CardlessRun m;
    start_up(*m.demo);
    struct Reciprocal {
        int i, value;
        const char* why;
    };
    // Entry i is 44800 / (350 + i) in integer division, so the fraction is dropped and not
    // rounded.
    const Reciprocal reciprocals[] = {{0, 128, "44800 / 350"},
                                      {1, 127, "44800 / 351 = 127.6, truncated"},
                                      {2, 127, "44800 / 352 = 127.27"},
                                      {350, 64, "44800 / 700"},
                                      {1023, 32, "44800 / 1373 = 32.6, the far limit"}};
    for (const Reciprocal& r : reciprocals) EXPECT_EQ(m.demo->renderer.reciprocal_table[r.i], r.value) << r.why;
    struct RowOffset {
        int y;
        std::uint16_t offset;
    };
    // Each offset is y * 320; the last row's 63680 still fits the 16-bit entry.
    for (const RowOffset& r : {RowOffset{0, 0}, RowOffset{10, 3200}, RowOffset{52, 16640}, RowOffset{199, 63680}})
        EXPECT_EQ(m.demo->renderer.row_offsets[r.y], r.offset) << "row " << r.y;
}

TEST(StartUp, ScreenHoldsTheLogoOverTheMissingCardMessage) {
    CardlessRun m;
    start_up(*m.demo);
    const std::uint8_t* screen = m.pc->video_memory();
    // 10 * 320 + 32 = 3232, and for the last pixel 41 * 320 + 287 = 13407.
    EXPECT_EQ(screen[3232], data::logo[0]) << "first logo pixel at x 32, y 10";
    EXPECT_EQ(screen[13407], data::logo[8191]) << "last logo pixel at x 287, y 41";
    std::size_t mismatches = 0;
    // The count goes up for each wrong byte, but just the first five are printed, so a wholly
    // wrong screen does not flood the output.
    for (std::uint32_t offset = 0; offset < vga::video_memory_bytes; ++offset)
        if (screen[offset] != expected_pixel(offset) && ++mismatches <= 5)
            ADD_FAILURE() << "offset " << offset << " (x " << offset % width << ", y " << offset / width << ") is "
                          << int(screen[offset]) << ", expected " << int(expected_pixel(offset));
    EXPECT_EQ(mismatches, 0u);
    // The message's first four cells lie left of the logo and must still show.
    const auto lit = std::count(screen + 16 * width, screen + 24 * width, std::uint8_t{7});
    EXPECT_GT(lit, 20) << "\"GUS \" stays visible left of the logo";
}

TEST(StartUp, LoadsBlackShadesAndARedRampAndLeavesTheRestAsTheModeSetDid) {
    CardlessRun m;
    start_up(*m.demo);
    const auto& dac = m.pc->vga().dac();
    const auto& standard = pc::Vga::default_palette();
    // The DAC holds three bytes per entry, red, green and blue, so component c of entry i is byte
    // 3 * i + c.
    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(dac[3 * i + c], 0) << "shade entry " << i;
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(dac[3 * (64 + i)], i) << "overlay entry " << 64 + i << " red";
        EXPECT_EQ(dac[3 * (64 + i) + 1], 0) << "overlay entry " << 64 + i << " green";
        EXPECT_EQ(dac[3 * (64 + i) + 2], 0) << "overlay entry " << 64 + i << " blue";
    }
    // Byte 384 is the red of entry 128, the first one that start-up must leave alone.
    for (int i = 3 * 128; i < int{vga::dac_bytes}; ++i) EXPECT_EQ(dac[i], standard[i]) << "entry " << i / 3;
}

TEST(StartUp, RedRampIsWrittenThroughTheDacPortsInAscendingOrder) {
    CardlessRun m;
    std::vector<pc::PortAccess> trace;
    m.pc->set_trace([&](const pc::PortAccess& a) { trace.push_back(a); });
    start_up(*m.demo);
    // From the last time index 64 is selected, the data writes are red i, green 0, blue 0
    // for i = 0 to 63, and any index written between them is the entry about to follow.
    std::size_t first = trace.size();
    // There is no break, so the last selection of index 64 wins; `first` stays at trace.size() if
    // there was none.
    for (std::size_t i = 0; i < trace.size(); ++i)
        if (trace[i].port == vga::dac_write_index_port && trace[i].value == 64) first = i;
    ASSERT_LT(first, trace.size()) << "index 64 must be selected for the ramp";
    std::vector<std::uint16_t> data;
    for (std::size_t i = first + 1; i < trace.size(); ++i) {
        if (trace[i].port == vga::dac_write_index_port) {
            // The DAC moves to the next entry by itself after three data writes. Selecting the
            // index once or before each entry therefore both pass: after 3 components a written
            // index must be 65.
            EXPECT_EQ(trace[i].value, 64 + data.size() / 3) << "index written after " << data.size() << " components";
        }
        if (trace[i].port == vga::dac_data_port) data.push_back(trace[i].value);
    }
    // 64 entries of 3 components. The exact count also shows that no other palette data follows
    // the ramp, and it guards the indexing below.
    ASSERT_EQ(data.size(), 192u);
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(data[3 * i], i) << "red of entry " << 64 + i;
        EXPECT_EQ(data[3 * i + 1], 0) << "green of entry " << 64 + i;
        EXPECT_EQ(data[3 * i + 2], 0) << "blue of entry " << 64 + i;
    }
}

TEST(StartUp, ClearsTheBuffersAndSetsUpTheFirstScene) {
    CardlessRun m;
    // Non-zero values go in first, so that zeros found afterwards are start-up's work and not the
    // state of a new demo.
    m.demo->buffers.flame_buffer.fill(0x33);
    m.demo->buffers.colour_buffer.fill(0x44);
    m.demo->buffers.depth_buffer.fill(0x55);
    m.demo->renderer.pose.angle_x = 3;
    m.demo->renderer.pose.x = 100;
    m.demo->renderer.pose.y = -7;
    start_up(*m.demo);
    const auto& buffers = m.demo->buffers;
    EXPECT_TRUE(std::all_of(buffers.flame_buffer.begin(), buffers.flame_buffer.end(), [](auto b) { return b == 0; }));
    // Rows 10 to 189 are the part of these two buffers that is checked; nothing is asked of the
    // rows above and below.
    for (std::uint32_t offset = 10 * width; offset < 190 * width; ++offset) {
        ASSERT_EQ(buffers.colour_buffer[offset], 0) << offset;
        ASSERT_EQ(buffers.depth_buffer[offset], 0) << offset;
    }
    EXPECT_EQ(m.demo->renderer.pose.angle_x, 64);
    EXPECT_EQ(m.demo->renderer.pose.x, 0);
    EXPECT_EQ(m.demo->renderer.pose.y, 0);
    EXPECT_EQ(m.demo->palette.palette_level, 0);
}

TEST(StartUp, WithoutACardTheSilentClockRunsFromTheEndOfStartUp) {
    CardlessRun m;
    start_up(*m.demo);
    EXPECT_EQ(m.demo->music.gus_present, 0);
    EXPECT_EQ(m.demo->clock.saved_timer_vector.value, 0xF000FEA5u) << "the system's tick handler, F000:FEA5";
    // 1,193,182 Hz / 23863 is very nearly 50 ticks per second.
    EXPECT_EQ(m.pc->pit().period(), 23863u);
    EXPECT_EQ(m.demo->clock.counters.ticks, 0) << "start-up takes no time in deterministic mode";
    m.pc->run_until(m.pc->next_irq0_time());
    EXPECT_EQ(m.demo->clock.counters.ticks, 1);
    EXPECT_EQ(m.demo->clock.counters.scene_ticks, 1);
}

TEST(Shutdown, LeavesTextModeTheSystemTimerAndReturnCodeZero) {
    CardlessRun m;
    start_up(*m.demo);
    for (int i = 0; i < 10; ++i) m.pc->run_until(m.pc->next_irq0_time());
    std::vector<std::string> ports;
    m.pc->set_trace([&](const pc::PortAccess& a) { ports.push_back(std::to_string(a.port) + "=" + std::to_string(a.value)); });
    shut_down(*m.demo);
    // The trace is in decimal: 67 is 43h, 64 is 40h, 54 is 36h. A count of 0, sent low byte then
    // high byte, means 65536 to the timer. With no DAC port in the list, the default palette below
    // must come back through the mode set.
    EXPECT_EQ(ports, (std::vector<std::string>{"67=54", "64=0", "64=0"})) << "43h 36h, 40h 00h 00h, and no card port";
    EXPECT_EQ(m.pc->vga().mode(), 3);
    EXPECT_EQ(m.pc->vga().dac(), pc::Vga::default_palette());
    EXPECT_EQ(m.pc->low_memory().vector(8), pc::system_tick_handler);
    EXPECT_EQ(m.pc->pit().period(), 65536u);
    EXPECT_TRUE(m.pc->terminated());
    EXPECT_EQ(m.pc->return_code(), 0);
}

TEST(Shutdown, WithACardTheClockGoesBackFirstThenTheCardIsSilenced) {
    auto pc = std::make_unique<pc::Pc>();
    auto demo = std::make_unique<Demo>(*pc);
    start_up(*demo);
    // Four seconds of ticks, so that the card has been in use before it has to be silenced.
    for (int i = 0; i < 200; ++i) pc->run_until(pc->next_irq0_time());  // rows have played
    std::vector<pc::PortAccess> trace;
    pc->set_trace([&](const pc::PortAccess& a) { trace.push_back(a); });
    shut_down(*demo);
    ASSERT_GT(trace.size(), 4u);
    EXPECT_EQ(trace[0].port, pit::control_port) << "the timer first: no demo routine runs once the card is reset";
    // trace[1] and trace[2] are the two bytes of the count, so the card's first access is
    // trace[3].
    EXPECT_EQ(trace[2].port, pit::channel0_port);
    EXPECT_EQ(trace[3].port, 0x343) << "then the card: register select";
    EXPECT_EQ(trace[3].value, gf1::reset) << "the reset register";
    // Bit 0 of a voice's control register reads 1 when the voice is stopped.
    for (std::uint32_t v = 0; v < 32; ++v) EXPECT_EQ(pc->card()->voice(v).voice_control & 0x01, 0x01) << "voice " << v;
    EXPECT_EQ(pc->low_memory().vector(8), pc::system_tick_handler);
    EXPECT_EQ(pc->vga().mode(), 3);
}

TEST(StartUp, EscDuringStartUpAfterMusicStartEndsBeforeAnySceneIsDrawn) {
    CardlessRun m;
    // A tick with ESC down arrives between two steps of start-up: as the first DAC write
    // after music_start (the black shades) goes out.
    bool delivered = false;
    m.pc->set_trace([&](const pc::PortAccess& a) {
        if (delivered || a.direction != pc::PortDirection::out8 || a.port != vga::dac_write_index_port) return;
        // Set before time moves on, because the tick makes port accesses of its own that call this
        // trace again.
        delivered = true;
        m.pc->keyboard().key_event(keyboard::scan_escape);
        m.pc->run_until(m.pc->next_irq0_time());
    });
    start_up(*m.demo);
    ASSERT_TRUE(delivered);
    // The tick that finds ESC down sets `ticks` to 0xFF00 = 65280, far past 13728, where the last
    // scene ends.
    EXPECT_EQ(m.demo->clock.counters.ticks, 0xFF00);
    const std::vector<std::uint8_t> screen_before(m.pc->video_memory(), m.pc->video_memory() + mode13h::screen_bytes);

    const FrameResult frame = run_frame(*m.demo);
    EXPECT_TRUE(frame.script_ended) << "every scene ends at its first test: no frame is drawn";
    EXPECT_TRUE(std::equal(screen_before.begin(), screen_before.end(), m.pc->video_memory()))
        << "nothing was drawn on the screen";
    shut_down(*m.demo);
    EXPECT_TRUE(m.pc->terminated());
    EXPECT_EQ(m.pc->return_code(), 0);
    EXPECT_EQ(m.pc->low_memory().vector(8), pc::system_tick_handler);
}

TEST(StartUp, EscAnsweringTheMissingCardPromptEndsTheRunAtTheFirstTick) {
    CardlessRun m;
    // The key must be down before start_up, which waits for one when the card is missing. No
    // release follows, so the first tick still finds ESC.
    m.pc->keyboard().key_event(keyboard::scan_escape);  // pressed and still held
    start_up(*m.demo);
    EXPECT_EQ(m.pc->keyboard().data(), keyboard::scan_escape);
    const FrameResult first = run_frame(*m.demo);
    EXPECT_FALSE(first.script_ended) << "frame 0 is drawn before any tick";
    EXPECT_EQ(first.ticks, 0);
    m.pc->run_until(m.pc->next_irq0_time());
    EXPECT_TRUE(run_frame(*m.demo).script_ended);
}

}  // namespace
}  // namespace gloamwick
