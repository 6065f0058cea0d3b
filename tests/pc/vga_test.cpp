// VGA: the mode sets, the default palette that mode 13h loads, and the DAC's ports.
#include <gtest/gtest.h>

#include <algorithm>

#include "hardware/hardware.h"
#include "pc/pc.h"

namespace gloamwick::pc {
namespace {

// Writes the DAC through its three ports and compares the result with the palette array the device
// exposes, then checks what a mode set puts there. A write or read index selects an entry, and
// three data accesses move red, green and blue before the index advances. That makes the order of
// port accesses part of what is tested. Tests that expect default colours set the mode first,
// because that loads the palette.
constexpr std::uint16_t read_index = vga::dac_read_index_port;
constexpr std::uint16_t write_index = vga::dac_write_index_port;
constexpr std::uint16_t data = vga::dac_data_port;

struct Rgb {
    std::uint8_t r, g, b;
    // Memberwise equality lets EXPECT_EQ compare a whole colour at once.
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

Rgb entry(const Pc& pc, int i) {
    // Reads the array and not the ports, so a check does not disturb the index or the position
    // within a triple. Entry 7 takes bytes 21 to 23.
    const auto& dac = pc.vga().dac();
    return {dac[3 * i], dac[3 * i + 1], dac[3 * i + 2]};
}

void write_entry(Pc& pc, std::uint8_t i, Rgb c) {
    // Writing the index also restarts the triple at red, so a half-written entry before this call
    // does no harm.
    pc.out8(write_index, i);
    pc.out8(data, c.r);
    pc.out8(data, c.g);
    pc.out8(data, c.b);
}

TEST(Vga, ModeSetLoadsTheDocumentedDefaultPalette) {
    Pc pc;
    // No expected colour in the table is 0x21, 0x22, 0x23, so an entry the mode set failed to load
    // would be noticed.
    for (int i = 0; i < 256; ++i) write_entry(pc, static_cast<std::uint8_t>(i), {0x21, 0x22, 0x23});
    pc.bios_set_video_mode(0x13);

    struct Case {
        int index;
        Rgb rgb;
        const char* why;
    };
    // Entries 0 to 15 are the EGA colours and 16 to 31 the greys. Nine blocks of 24 hues follow
    // from 32, so an index is 32 + 24 * block + hue: block 5 hue 13 is 32 + 120 + 13 = 165. The
    // blocks end at 247 and the rest is black.
    const Case cases[] = {
        {0, {0x00, 0x00, 0x00}, "EGA black"},
        {1, {0x00, 0x00, 0x2A}, "EGA blue"},
        {6, {0x2A, 0x15, 0x00}, "EGA brown: green at half"},
        {7, {0x2A, 0x2A, 0x2A}, "light grey, the DOS text colour"},
        {8, {0x15, 0x15, 0x15}, "dark grey"},
        {9, {0x15, 0x15, 0x3F}, "bright blue"},
        {14, {0x3F, 0x3F, 0x15}, "yellow"},
        {15, {0x3F, 0x3F, 0x3F}, "white"},
        {16, {0x00, 0x00, 0x00}, "first grey"},
        {17, {0x05, 0x05, 0x05}, "second grey"},
        {23, {0x18, 0x18, 0x18}, "eighth grey"},
        {28, {0x2D, 0x2D, 0x2D}, "thirteenth grey"},
        {31, {0x3F, 0x3F, 0x3F}, "last grey"},
        {32, {0x00, 0x00, 0x3F}, "block 0 hue 0: blue"},
        {33, {0x10, 0x00, 0x3F}, "block 0 hue 1: red at level 1"},
        {36, {0x3F, 0x00, 0x3F}, "block 0 hue 4: magenta"},
        {40, {0x3F, 0x00, 0x00}, "block 0 hue 8: red"},
        {44, {0x3F, 0x3F, 0x00}, "block 0 hue 12: yellow"},
        {48, {0x00, 0x3F, 0x00}, "block 0 hue 16: green"},
        {52, {0x00, 0x3F, 0x3F}, "block 0 hue 20: cyan"},
        {55, {0x00, 0x10, 0x3F}, "block 0 hue 23, last of the block"},
        {56, {0x1F, 0x1F, 0x3F}, "block 1 hue 0: pale blue"},
        {65, {0x3F, 0x27, 0x1F}, "block 1 hue 9"},
        {80, {0x2D, 0x2D, 0x3F}, "block 2 hue 0"},
        {104, {0x00, 0x00, 0x1C}, "block 3 hue 0: dark blue"},
        {128, {0x0E, 0x0E, 0x1C}, "block 4 hue 0, first entry the demo never uses"},
        {165, {0x1A, 0x1C, 0x14}, "block 5 hue 13"},
        {197, {0x00, 0x0C, 0x10}, "block 6 hue 21"},
        {200, {0x08, 0x08, 0x10}, "block 7 hue 0"},
        {230, {0x10, 0x0B, 0x0D}, "block 8 hue 6"},
        {247, {0x0B, 0x0C, 0x10}, "block 8 hue 23, last of the blocks"},
        {248, {0x00, 0x00, 0x00}, "first of the black tail"},
        {255, {0x00, 0x00, 0x00}, "last entry"},
    };
    for (const Case& c : cases) EXPECT_EQ(entry(pc, c.index), c.rgb) << "entry " << c.index << ": " << c.why;
    for (int i = 248; i < 256; ++i) EXPECT_EQ(entry(pc, i), (Rgb{0, 0, 0})) << i;
    // The table above is a sample; this compares all 256 entries, and the sample in turn ties
    // default_palette() to known values.
    EXPECT_EQ(pc.vga().dac(), Vga::default_palette());
}

TEST(Vga, ModeSetsClearVideoMemoryAndReloadThePalette) {
    // Both a graphics mode and the text mode 0x03 must clear and reload.
    for (const std::uint8_t mode : {std::uint8_t{0x13}, std::uint8_t{0x03}}) {
        Pc pc;
        // Fills the whole of video memory, so that a mode set that clears only part of it fails.
        std::fill_n(pc.video_memory(), vga::video_memory_bytes, std::uint8_t{0x5C});
        // One entry among the EGA colours and one in the hue blocks, so a partial reload is caught
        // as well.
        write_entry(pc, 7, {1, 2, 3});
        write_entry(pc, 200, {4, 5, 6});
        pc.bios_set_video_mode(mode);
        EXPECT_EQ(pc.vga().mode(), mode);
        EXPECT_TRUE(std::all_of(pc.video_memory(), pc.video_memory() + vga::video_memory_bytes,
                                [](std::uint8_t b) { return b == 0; }))
            << "mode " << int(mode);
        EXPECT_EQ(pc.vga().dac(), Vga::default_palette()) << "mode " << int(mode);
    }
}

TEST(Vga, DacWriteIndexAdvancesAfterEachTriple) {
    Pc pc;
    pc.bios_set_video_mode(0x13);
    pc.out8(write_index, 10);
    // Seven bytes make two full triples and one red, which leaves the index at 12 with green due
    // next.
    for (std::uint8_t v : {1, 2, 3, 4, 5, 6, 7}) pc.out8(data, v);
    EXPECT_EQ(entry(pc, 10), (Rgb{1, 2, 3}));
    EXPECT_EQ(entry(pc, 11), (Rgb{4, 5, 6}));
    EXPECT_EQ(entry(pc, 12).r, 7) << "the seventh byte is entry 12's red";
    // Components are stored as they arrive and not held back until the triple is complete, so
    // entry 12 has a new red beside its default green.
    EXPECT_EQ(entry(pc, 12).g, Vga::default_palette()[3 * 12 + 1]) << "green of 12 not yet written";
    EXPECT_EQ(pc.in8(write_index), 12) << "3C8h reads back the advanced index";

    // A new index mid-triple starts again at red.
    pc.out8(write_index, 20);
    pc.out8(data, 9);
    // Abandons entry 20 after its red. Without the restart, 30 would be taken as a green and the
    // colours that follow would be shifted by one.
    pc.out8(write_index, 21);
    pc.out8(data, 30);
    pc.out8(data, 31);
    pc.out8(data, 32);
    EXPECT_EQ(entry(pc, 20).r, 9);
    EXPECT_EQ(entry(pc, 21), (Rgb{30, 31, 32}));

    // Reads through 3C7h/3C9h come back in the same order, advancing the same way.
    pc.out8(read_index, 10);
    // Six reads cross from entry 10 to 11, which shows that reading advances the index after blue
    // too.
    const std::uint8_t expected[] = {1, 2, 3, 4, 5, 6};
    for (std::uint8_t v : expected) EXPECT_EQ(pc.in8(data), v);
}

TEST(Vga, DacComponentsAreMaskedToSixBits) {
    struct Case {
        std::uint8_t written, stored;
    };
    // Only the low six bits are kept, so values wrap and are not clamped: 0x40 becomes 0, 0x7F
    // becomes 0x3F and 0xC1 becomes 1.
    const Case cases[] = {{0x00, 0x00}, {0x3F, 0x3F}, {0x40, 0x00}, {0x41, 0x01},
                          {0x7F, 0x3F}, {0x80, 0x00}, {0xC1, 0x01}, {0xFF, 0x3F}};
    Pc pc;
    for (const Case& c : cases) {
        // Uses the same value for all three components, so a mask missing on one of them shows.
        write_entry(pc, 100, {c.written, c.written, c.written});
        EXPECT_EQ(entry(pc, 100), (Rgb{c.stored, c.stored, c.stored})) << "written " << int(c.written);
    }
}

TEST(Vga, DacIndicesWrapFrom255To0) {
    Pc pc;
    pc.bios_set_video_mode(0x13);
    pc.out8(write_index, 255);
    // The first triple fills entry 255; the index then wraps to 0 for the second and ends at 1.
    for (std::uint8_t v : {11, 12, 13, 14, 15, 16}) pc.out8(data, v);
    EXPECT_EQ(entry(pc, 255), (Rgb{11, 12, 13}));
    EXPECT_EQ(entry(pc, 0), (Rgb{14, 15, 16}));
    EXPECT_EQ(pc.in8(write_index), 1);

    // Reading has to wrap at the same place, so the six bytes come back in the order they were
    // written.
    pc.out8(read_index, 255);
    for (std::uint8_t v : {11, 12, 13, 14, 15, 16}) EXPECT_EQ(pc.in8(data), v);
}

}  // namespace
}  // namespace gloamwick::pc
