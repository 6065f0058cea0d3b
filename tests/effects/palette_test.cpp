// The shade-range loaders: the level scaling of palette 1, the floored blend of two
// palettes, and the DAC port sequence both use.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "effects/effects.h"
#include "hardware/hardware.h"
#include "pc/pc.h"

namespace gloamwick {
namespace {

using Palette = std::array<std::uint8_t, 192>;

// Each test gets a fresh fixture, so neither DAC contents nor state fields carry over from one
// test to the next.
struct PaletteFixture : ::testing::Test {
    std::unique_ptr<pc::Pc> machine = std::make_unique<pc::Pc>();
    PaletteState state;

    // The mode switch loads the standard palette, which gives the bytes above the shade range
    // known contents that the last test compares against.
    PaletteFixture() { machine->bios_set_video_mode(0x13); }
    std::uint8_t dac(int entry, int component) const { return machine->vga().dac()[3 * entry + component]; }
};

// A palette whose every component is `value`.
Palette flat(std::uint8_t value) {
    Palette p;
    p.fill(value);
    return p;
}

TEST_F(PaletteFixture, LevelScalingDropsTheFraction) {
    // Palette 1 ends in yellow (63, 63, 0); entry 2 of its first purple rise holds 1s.
    const std::uint8_t* fire = palette(1);
    // These checks guard the premises of the table below: if palette 1 changed, the test would
    // stop here instead of blaming the scaling.
    ASSERT_EQ(fire[3 * 63], 63);
    // Despite its name this is a byte offset into the 192, not an entry number, so it goes into
    // Case::byte unmultiplied. It stays -1 if no byte matches, and the assertion below stops the
    // test before that could index the DAC.
    int entry_with_one = -1;
    for (int i = 0; i < 192 && entry_with_one < 0; ++i)
        if (fire[i] == 1) entry_with_one = i;
    ASSERT_GE(entry_with_one, 0) << "palette 1 has no component of value 1";

    struct Case {
        std::uint16_t level;
        int byte;
        std::uint8_t expected;
        const char* why;
    };
    const Case cases[] = {
        {32, 3 * 63, 31, "63 at half level is 31, the half dropped"},
        {32, entry_with_one, 0, "1 at half level is 0"},
        {64, 3 * 63, 63, "full level reproduces the palette"},
        {1, 3 * 63, 0, "63 x 1 is below 64"},
        {63, 3 * 63, 62, "63 x 63 = 3969, 62 after the shift"},
        {0, 3 * 63, 0, "level 0 is black"},
    };
    // All cases share one machine without a reset. Neighbouring cases on byte 189 expect different
    // values, so a load that wrote nothing would leave the old value and fail.
    for (const Case& c : cases) {
        state.palette_level = c.level;
        set_palette_level(*machine, state);
        EXPECT_EQ(machine->vga().dac()[c.byte], c.expected) << c.why;
    }
}

TEST_F(PaletteFixture, LevelsZeroAndSixtyFourGiveBlackAndPaletteOneExactly) {
    state.palette_level = 0;
    set_palette_level(*machine, state);
    for (int i = 0; i < 192; ++i) ASSERT_EQ(machine->vga().dac()[i], 0) << "byte " << i;
    // The DAC is black at this point, so a match with palette 1 can only come from the second
    // load.
    state.palette_level = 64;
    set_palette_level(*machine, state);
    for (int i = 0; i < 192; ++i) ASSERT_EQ(machine->vga().dac()[i], palette(1)[i]) << "byte " << i;
}

// The expected value is from + floor((to - from) x factor / 128). For 63 to 0 at factor 64 the
// product is -4032 and the quotient -31.5; flooring gives -32 and so 31, while dropping the
// fraction would give 32.
TEST_F(PaletteFixture, BlendFloorsTheSignedQuotient) {
    struct Case {
        std::uint8_t from, to;
        std::int16_t factor;
        std::uint8_t expected;
        const char* why;
    };
    const Case cases[] = {
        {10, 9, 1, 9, "a falling component moves as soon as the factor is 1 (floor of -1/128)"},
        {9, 10, 1, 9, "a rising one waits until the product reaches 128"},
        {9, 10, 127, 9, "127/128 of a step is still no step"},
        {9, 10, 128, 10, "factor 128 gives the target"},
        {0, 63, 64, 31, "the floor of 31.5"},
        {63, 0, 64, 31, "63 minus 32, the floor of -31.5 being -32"},
        {20, 40, 0, 20, "factor 0 gives the source"},
        {40, 20, 128, 20, "factor 128 gives the target when falling"},
        {0, 63, 127, 62, "63 x 127 / 128 = 62.5, floored"},
    };
    for (const Case& c : cases) {
        const Palette from = flat(c.from);
        const Palette to = flat(c.to);
        // The state takes bare pointers into these two arrays, so both must live until
        // blend_palettes has returned.
        state.blend_from = from.data();
        state.blend_to = to.data();
        state.blend_factor = c.factor;
        blend_palettes(*machine, state);
        for (int i = 0; i < 192; ++i)
            ASSERT_EQ(machine->vga().dac()[i], c.expected) << c.why << " (byte " << i << ")";
    }
}

TEST_F(PaletteFixture, BlendEndsAreThePalettesAndEveryMixLiesBetween) {
    state.blend_from = palette(3);
    state.blend_to = palette(2);
    // The loop includes 128, because that is the factor at which the blend must reach the target.
    for (std::int16_t factor = 0; factor <= 128; ++factor) {
        state.blend_factor = factor;
        blend_palettes(*machine, state);
        for (int i = 0; i < 192; ++i) {
            const std::uint8_t a = palette(3)[i], b = palette(2)[i], v = machine->vga().dac()[i];
            if (factor == 0) {
                ASSERT_EQ(v, a) << "byte " << i;
            }
            if (factor == 128) {
                ASSERT_EQ(v, b) << "byte " << i;
            }
            // Flooring cannot carry a falling component past its target: going from 10 to 9, the
            // step is -1 for every factor from 1 to 128.
            ASSERT_GE(v, std::min(a, b)) << "factor " << factor << " byte " << i;
            ASSERT_LE(v, std::max(a, b)) << "factor " << factor << " byte " << i;
        }
    }
}

// Both loaders write index then red, green, blue for entries 0 to 63: 256 port writes,
// nothing else, and the rest of the DAC keeps what the mode switch loaded.
TEST_F(PaletteFixture, LoadersWriteTheShadeRangeThroughTheDacPortsOnly) {
    const Palette from = flat(5), to = flat(50);
    // Both loaders run on the same state, so the fields for the blend and for the level are all
    // filled in.
    state.blend_from = from.data();
    state.blend_to = to.data();
    state.blend_factor = 77;
    state.palette_level = 40;
    const std::array<void (*)(Machine&, const PaletteState&), 2> loaders = {set_palette_level, blend_palettes};
    for (auto load : loaders) {
        std::vector<pc::PortAccess> accesses;
        // The callback holds a reference to this iteration's vector, so the trace must be removed
        // before the vector goes out of scope.
        machine->set_trace([&](const pc::PortAccess& a) { accesses.push_back(a); });
        load(*machine, state);
        machine->set_trace({});
        // This must stop the test on a mismatch, since the loop below indexes up to accesses[4 x
        // 63 + 3], the last of the 256.
        ASSERT_EQ(accesses.size(), 256u);
        for (int entry = 0; entry < 64; ++entry) {
            // Each entry takes four accesses: entry 10 has its index at 40 and its components at
            // 41 to 43.
            const pc::PortAccess& index = accesses[4 * entry];
            EXPECT_EQ(index.direction, pc::PortDirection::out8);
            EXPECT_EQ(index.port, vga::dac_write_index_port);
            EXPECT_EQ(index.value, entry);
            for (int c = 1; c <= 3; ++c) {
                EXPECT_EQ(accesses[4 * entry + c].direction, pc::PortDirection::out8);
                EXPECT_EQ(accesses[4 * entry + c].port, vga::dac_data_port);
            }
        }
        const auto& standard = pc::Vga::default_palette();
        for (std::uint32_t i = 192; i < vga::dac_bytes; ++i) ASSERT_EQ(machine->vga().dac()[i], standard[i]) << "byte " << i;
    }
}

}  // namespace
}  // namespace gloamwick
