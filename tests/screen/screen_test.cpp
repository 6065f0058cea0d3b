// The screen's vocabulary as the rooms use it: 16-bit screen offsets, and the DAC range
// loader's port sequence, which every palette change of the demo goes through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"
#include "screen/screen.h"

namespace gloamwick {
namespace {

// The offset is 320 y + x kept to 16 bits, so row 205 gives 65600 and comes back as 64.
TEST(ScreenOffset, RowTimesWidthPlusColumnWrappedTo16Bits) {
    struct Case {
        int x, y;
        std::uint16_t offset;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 0, "the top left corner"},
        {32, 10, 3232, "the logo's corner"},
        {319, 199, 63999, "the last pixel shown"},
        {152, 130, 41752, "a text position of the credits"},
        {0, 205, 65600 - 65536, "past the 64 KB segment the offset wraps, as a 16-bit register does"},
    };
    for (const Case& c : cases) EXPECT_EQ(screen_offset(c.x, c.y), c.offset) << c.why;
    // Worked out, these are 3200, 60800 and, for row 52, 16640.
    EXPECT_EQ(active_first, screen_offset(0, 10));
    EXPECT_EQ(active_end, screen_offset(0, 190));
    EXPECT_EQ(below_logo_first, screen_offset(0, 52));
}

// Records port writes as decimal "port=value" text, in order. Port 968 takes the DAC index and 969
// the colour parts.
std::vector<std::string> dac_writes(std::uint8_t first, int count, const std::uint8_t* colours, pc::Pc& pc) {
    std::vector<std::string> writes;
    pc.set_trace([&](const pc::PortAccess& a) { writes.push_back(std::to_string(a.port) + "=" + std::to_string(a.value)); });
    load_dac_range(pc, first, count, colours);
    // The trace holds a reference to the local list, so it must be removed before the function
    // returns.
    pc.set_trace({});
    return writes;
}

TEST(DacRange, EachEntryIsItsIndexThenRedGreenBlue) {
    pc::Pc pc;
    const std::uint8_t colours[] = {1, 2, 3, 63, 0, 32};
    // The index is sent again for the second entry, although the DAC advances by itself after
    // three data writes.
    EXPECT_EQ(dac_writes(64, 2, colours, pc),
              (std::vector<std::string>{"968=64", "969=1", "969=2", "969=3", "968=65", "969=63", "969=0", "969=32"}));
    const auto& dac = pc.vga().dac();
    // Three bytes per entry, so entry 64 starts at byte 192.
    EXPECT_EQ(std::vector<std::uint8_t>(dac.begin() + 3 * 64, dac.begin() + 3 * 66),
              std::vector<std::uint8_t>(colours, colours + 6));
}

TEST(DacRange, IndicesWrapFrom255ToZeroAndNothingIsWrittenForNoEntries) {
    pc::Pc pc;
    const std::uint8_t colours[] = {10, 11, 12, 20, 21, 22};
    const std::vector<std::string> writes = dac_writes(255, 2, colours, pc);
    // Two entries of four writes each; the check stops the test before writes[4] could be read
    // past the end.
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes[0], "968=255");
    EXPECT_EQ(writes[4], "968=0") << "the index byte wraps as the DAC's own does";
    // The red part of the second colour, which landed in entry 0 after the wrap.
    EXPECT_EQ(pc.vga().dac()[0], 20);
    EXPECT_TRUE(dac_writes(0, 0, colours, pc).empty());
}

}  // namespace
}  // namespace gloamwick
