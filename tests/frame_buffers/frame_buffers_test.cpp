// Presentation, clearing and fading of the frame buffers: which rows each routine touches
// and what a fade does to single bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "effects/effects.h"
#include "pc/pc.h"

namespace gloamwick::test {
namespace {

// These tests check the buffer routines by filling memory with known nonzero bytes, running one
// routine, and comparing every offset with what the row rules predict. The presentation, clearing
// and row-limit tests start from a BufferMachine and keep copies of the bytes from before the
// call, so both a missed byte and a stray write show up. The remaining fade tests set single bytes
// by hand. With 320 bytes to a row, rows 10-189 are offsets 3200 to 60799.
constexpr int active_first_row = 10;
constexpr int active_last_row = 189;

// Every byte of a buffer tagged with a value that depends on its offset, never 0.
void tag(std::uint8_t* bytes, std::size_t count, std::uint8_t salt) {
    // The remainder is 0 to 249, so tags run from 1 to 250 and repeat only after 250 bytes. With
    // salt 2, offset 0 gets 3 and offset 1 gets 10.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(1 + (i * 7 + salt) % 250);
}

// The salts 1, 2 and 3 give screen, colour and depth different values at any one offset, so a
// skipped copy or one from the wrong buffer cannot pass unnoticed.
struct BufferMachine {
    pc::Pc pc;
    std::unique_ptr<FrameBuffers> buffers = std::make_unique<FrameBuffers>();
    BufferMachine() {
        tag(pc.video_memory(), 65536, 1);
        tag(buffers->colour_buffer.data(), buffer_bytes, 2);
        tag(buffers->depth_buffer.data(), buffer_bytes, 3);
    }
};

TEST(Presentation, RowRanges) {
    const struct {
        void (*present)(gloamwick::Machine&, FrameBuffers&);
        int first_row;
        const char* why;
    } cases[] = {
        {present_frame, 10, "present_frame copies rows 10-189"},
        {present_below_logo, 52, "present_below_logo leaves the logo rows 0-51 alone"},
    };
    for (const auto& c : cases) {
        BufferMachine m;
        std::uint8_t screen_before[65536];
        std::copy_n(m.pc.video_memory(), 65536, screen_before);
        c.present(m.pc, *m.buffers);
        for (int offset = 0; offset < 65536; ++offset) {
            const int row = offset / 320;
            const bool copied = row >= c.first_row && row <= active_last_row;
            ASSERT_EQ(m.pc.video_memory()[offset], copied ? m.buffers->colour_buffer[offset] : screen_before[offset])
                << c.why << ", offset " << offset;
        }
    }
}

TEST(ClearBuffers, ZeroesTheActiveAreaOfBothBuffersOnly) {
    BufferMachine m;
    auto colour_before = std::make_unique<std::array<std::uint8_t, buffer_bytes>>(m.buffers->colour_buffer);
    auto depth_before = std::make_unique<std::array<std::uint8_t, buffer_bytes>>(m.buffers->depth_buffer);
    auto flame_before = m.buffers->flame_buffer;
    clear_buffers(*m.buffers);
    for (std::uint32_t offset = 0; offset < buffer_bytes; ++offset) {
        const std::uint32_t row = offset / 320;
        // Tags are never 0, so a clear that ran one byte past either edge would fail here. Offset
        // 3199 is still row 9 and must keep its tag.
        const bool active = row >= active_first_row && row <= active_last_row;
        ASSERT_EQ(m.buffers->colour_buffer[offset], active ? 0 : (*colour_before)[offset]) << offset;
        ASSERT_EQ(m.buffers->depth_buffer[offset], active ? 0 : (*depth_before)[offset]) << offset;
    }
    EXPECT_TRUE(m.buffers->flame_buffer == flame_before);
}

TEST(FadeBuffers, ByteCases) {
    const struct {
        std::uint8_t before, colour_after, depth_after;
        const char* why;
    } cases[] = {
        {0, 0, 0, "0 stays 0"},
        {1, 0, 0, "small values go to 0, never wrap"},
        {2, 0, 0, "depth 2 is exactly its decay"},
        {3, 0, 1, "colour 3 is exactly its decay"},
        {4, 1, 2, ""},
        {66, 63, 64, "a text pixel falls into the shade range"},
        {128, 125, 126, ""},
        {255, 252, 253, "the largest byte"},
    };
    // Each case at the first and the last offset of the active area, and in the middle.
    const std::uint32_t offsets[] = {3200, 30000, 60799};
    for (const auto& c : cases) {
        for (std::uint32_t offset : offsets) {
            auto buffers = std::make_unique<FrameBuffers>();
            buffers->colour_buffer[offset] = c.before;
            buffers->depth_buffer[offset] = c.before;
            fade_buffers(*buffers);
            EXPECT_EQ(buffers->colour_buffer[offset], c.colour_after) << c.why << " at " << offset;
            EXPECT_EQ(buffers->depth_buffer[offset], c.depth_after) << c.why << " at " << offset;
        }
    }
}

// The fade takes four bytes at a time: every byte value in every place of a word, beside
// neighbours of every kind (0, below and above the decay, top bit set), each byte as the
// rule says on its own.
TEST(FadeBuffers, EveryByteInEveryPlaceOfAWord) {
    auto buffers = std::make_unique<FrameBuffers>();
    std::uint32_t noise = 12345;
    for (std::uint32_t offset = active_first; offset < active_end; ++offset) {
        noise = noise * 1103515245u + 12345u;
        const std::uint32_t word = (offset - active_first) / 4;
        // The first 256 x 4 words: value word & 255 in place word / 256; then noise.
        const bool chosen = word < 1024 && (offset & 3) == word / 256;
        const std::uint8_t value = chosen ? static_cast<std::uint8_t>(word) : static_cast<std::uint8_t>(noise >> 16);
        buffers->colour_buffer[offset] = value;
        buffers->depth_buffer[offset] = static_cast<std::uint8_t>(value ^ (noise >> 24));
    }
    const auto colour_before = std::make_unique<std::array<std::uint8_t, buffer_bytes>>(buffers->colour_buffer);
    const auto depth_before = std::make_unique<std::array<std::uint8_t, buffer_bytes>>(buffers->depth_buffer);
    fade_buffers(*buffers);
    const auto decayed = [](int v, int decay) { return v > decay ? v - decay : 0; };
    for (std::uint32_t offset = active_first; offset < active_end; ++offset) {
        ASSERT_EQ(buffers->colour_buffer[offset], decayed((*colour_before)[offset], 3)) << "colour at " << offset;
        ASSERT_EQ(buffers->depth_buffer[offset], decayed((*depth_before)[offset], 2)) << "depth at " << offset;
    }
}

// A trail's colour reaches 0 before its depth: words that are 0 in one buffer only, or in
// both, in every arrangement among the four words the fade tests together, each word's
// bytes above, at and below the decays.
TEST(FadeBuffers, WordsOfZeroInOneBufferOnly) {
    auto buffers = std::make_unique<FrameBuffers>();
    const std::uint32_t words[] = {0, 0x02030405u, 0xFF010203u, 0x80808080u};
    std::uint32_t at = active_first;
    for (std::uint32_t arrangement = 0; arrangement < 256; ++arrangement, at += 16)
        for (std::uint32_t k = 0; k < 4; ++k) {
            const std::uint32_t colour = words[(arrangement >> (2 * k)) & 3];
            const std::uint32_t depth = words[((arrangement >> (2 * k)) + k) & 3];
            std::memcpy(&buffers->colour_buffer[at + 4 * k], &colour, 4);
            std::memcpy(&buffers->depth_buffer[at + 4 * k], &depth, 4);
        }
    const auto colour_before = std::make_unique<std::array<std::uint8_t, buffer_bytes>>(buffers->colour_buffer);
    const auto depth_before = std::make_unique<std::array<std::uint8_t, buffer_bytes>>(buffers->depth_buffer);
    fade_buffers(*buffers);
    const auto decayed = [](int v, int decay) { return v > decay ? v - decay : 0; };
    for (std::uint32_t offset = active_first; offset < at; ++offset) {
        ASSERT_EQ(buffers->colour_buffer[offset], decayed((*colour_before)[offset], 3)) << "colour at " << offset;
        ASSERT_EQ(buffers->depth_buffer[offset], decayed((*depth_before)[offset], 2)) << "depth at " << offset;
    }
}

TEST(FadeBuffers, LeavesRowsOutsideTheActiveAreaAlone) {
    BufferMachine m;
    auto colour_before = std::make_unique<std::array<std::uint8_t, buffer_bytes>>(m.buffers->colour_buffer);
    auto depth_before = std::make_unique<std::array<std::uint8_t, buffer_bytes>>(m.buffers->depth_buffer);
    fade_buffers(*m.buffers);
    for (std::uint32_t offset = 0; offset < buffer_bytes; ++offset) {
        const std::uint32_t row = offset / 320;
        const bool active = row >= active_first_row && row <= active_last_row;
        const std::uint8_t c = (*colour_before)[offset], d = (*depth_before)[offset];
        // Subtraction stops at 0 instead of wrapping: a tag of 2 gives 0, not 255. Tags stop at
        // 250, so ByteCases covers 0 and 255.
        ASSERT_EQ(m.buffers->colour_buffer[offset], active ? (c > 3 ? c - 3 : 0) : c) << offset;
        ASSERT_EQ(m.buffers->depth_buffer[offset], active ? (d > 2 ? d - 2 : 0) : d) << offset;
    }
}

TEST(FadeBuffers, TrailRecedesAsItDims) {
    // A surface drawn at depth z holds z - 2k after k fades; a new surface of the same
    // depth passes the strict test after a single fade.
    auto buffers = std::make_unique<FrameBuffers>();
    buffers->depth_buffer[10000] = 9;
    buffers->colour_buffer[10000] = 10;
    // Depth loses 2 a fade and colour 3, so the colour is gone at fade 4 while depth still holds 1
    // until fade 5. The sixth fade checks that both stay at 0.
    const std::uint8_t depths[] = {7, 5, 3, 1, 0, 0};
    const std::uint8_t colours[] = {7, 4, 1, 0, 0, 0};
    for (int k = 0; k < 6; ++k) {
        // The same buffers are faded again on each pass, so each expected value builds on the one
        // before.
        fade_buffers(*buffers);
        EXPECT_EQ(buffers->depth_buffer[10000], depths[k]) << "fade " << k + 1;
        EXPECT_EQ(buffers->colour_buffer[10000], colours[k]) << "fade " << k + 1;
    }
}

}  // namespace
}  // namespace gloamwick::test
