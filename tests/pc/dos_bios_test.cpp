// DOS print-string through the mode 13h teletype, the BIOS key read and terminate.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "data/embedded.h"
#include "hardware/hardware.h"
#include "pc/pc.h"

namespace gloamwick::pc {
namespace {

// Checks text output by its pixels: a test sets mode 13h, prints a string that ends in $, and
// compares 8x8 cells of video memory with the glyphs in data::dos_font. The cursor is checked
// apart from the pixels, through dos_bios(). Cursor and screen carry over from one print call to
// the next, and several tests depend on that, while a fresh Pc keeps tests from affecting one
// another. The mode has to be set before printing, as it clears the screen and homes the cursor.
// The last two tests cover the BIOS key read and the return code.
constexpr int width = static_cast<int>(mode13h::width);
constexpr int height = static_cast<int>(mode13h::height);

// Whether cell (row, column) shows character c exactly: set bits colour 7, clear bits 0.
::testing::AssertionResult shows(Pc& pc, int row, int column, unsigned char c) {
    // Pixels are read straight from video memory, one byte each, so the check does not depend on
    // the cursor.
    const std::uint8_t* screen = pc.video_memory();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // A glyph is eight bytes, top row first, with bit 7 as the leftmost pixel. For 'A'
            // (65) the rows start at byte 520; x = 0 tests mask 0x80 and x = 7 tests 0x01.
            const std::uint8_t expected = (data::dos_font[8 * c + y] & (0x80 >> x)) ? 7 : 0;
            // Row 2, column 3, y = 1, x = 0 gives (16 + 1) * 320 + 24 = 5464.
            const std::uint8_t actual = screen[(8 * row + y) * width + 8 * column + x];
            if (actual != expected)
                return ::testing::AssertionFailure() << "cell " << row << "," << column << " pixel " << x << ","
                                                     << y << " is " << int(actual) << ", expected " << int(expected)
                                                     << " for character " << int(c);
        }
    return ::testing::AssertionSuccess();
}

// Background pixels are 0, so on a screen that started clear this equals the set bits of the
// glyphs drawn.
std::size_t nonzero_pixels(Pc& pc) {
    return static_cast<std::size_t>(
        std::count_if(pc.video_memory(), pc.video_memory() + mode13h::screen_bytes, [](std::uint8_t b) { return b != 0; }));
}

std::size_t set_bits(const std::string& text) {
    std::size_t bits = 0;
    // The unsigned loop variable keeps characters above 0x7F from turning into negative font
    // indices.
    for (unsigned char c : text)
        for (int r = 0; r < 8; ++r) bits += static_cast<std::size_t>(__builtin_popcount(data::dos_font[8 * c + r]));
    return bits;
}

TEST(DosPrintString, MissingCardMessageLandsOnRowTwoAfterTwoLineBreaks) {
    Pc pc;
    pc.bios_set_video_mode(0x13);
    // Two CR LF pairs move the cursor to row 2, column 0; the 29 characters before the $ then
    // leave it at column 29.
    pc.dos_print_string("\r\n\r\nGUS NOT found... Press a key!$");
    const std::string message = "GUS NOT found... Press a key!";
    for (std::size_t i = 0; i < message.size(); ++i) EXPECT_TRUE(shows(pc, 2, static_cast<int>(i), message[i]));
    // The cells were matched one by one above, so equal totals leave no lit pixel anywhere else.
    EXPECT_EQ(nonzero_pixels(pc), set_bits(message)) << "nothing drawn outside the message's cells";
    // A font of all zero bytes would pass both checks above with an empty screen; this one would
    // fail.
    EXPECT_GT(nonzero_pixels(pc), 200u) << "the message must be visible";
    EXPECT_EQ(pc.dos_bios().cursor_row(), 2);
    EXPECT_EQ(pc.dos_bios().cursor_column(), 29);
}

TEST(DosPrintString, StopsAtTheDollarSign) {
    struct Case {
        const char* text;
        int column;
    };
    // The column is the count of characters before the first $. The space in "x y$" counts, and
    // the CD after the first $ does not.
    const Case cases[] = {{"$", 0}, {"AB$CD$", 2}, {"$$$", 0}, {"x y$", 3}};
    for (const Case& c : cases) {
        Pc pc;
        pc.bios_set_video_mode(0x13);
        pc.dos_print_string(c.text);
        EXPECT_EQ(pc.dos_bios().cursor_column(), c.column) << c.text;
        // This is the cell the next character would have filled, so a drawn $ or C would show up
        // here.
        EXPECT_TRUE(shows(pc, 0, c.column, ' ')) << "nothing after the $ of " << c.text;
    }
}

TEST(DosPrintString, CharacterWritesItsWholeCellInColourSeven) {
    Pc pc;
    pc.bios_set_video_mode(0x13);
    // 0x55 is neither 0 nor 7, so an untouched pixel can be told from one the teletype wrote.
    std::fill_n(pc.video_memory(), mode13h::screen_bytes, std::uint8_t{0x55});
    pc.dos_print_string("A$");
    EXPECT_TRUE(shows(pc, 0, 0, 'A')) << "clear bits overwrite the old pixels with 0";
    // Pixel 8 is the top left of cell (0, 1), and 8 * width = 2560 is the top left of cell (1, 0).
    EXPECT_EQ(pc.video_memory()[8], 0x55) << "the next cell is untouched";
    EXPECT_EQ(pc.video_memory()[8 * width], 0x55) << "the cell below is untouched";
    // The cursor is still at column 1 after the A, so the space lands on a cell full of 0x55.
    pc.dos_print_string(" $");
    EXPECT_TRUE(shows(pc, 0, 1, ' ')) << "a space clears its cell";
}

TEST(DosPrintString, CarriageReturnAndLineFeedMoveTheCursorSeparately) {
    Pc pc;
    pc.bios_set_video_mode(0x13);
    // C replaces A and leaves the cursor at column 1, which is where the line feed in the next
    // call starts from.
    pc.dos_print_string("AB\rC$");
    EXPECT_TRUE(shows(pc, 0, 0, 'C')) << "CR goes back to column 0 of the same row";
    EXPECT_TRUE(shows(pc, 0, 1, 'B'));
    pc.dos_print_string("\nD$");
    EXPECT_TRUE(shows(pc, 1, 1, 'D')) << "LF goes down one row and keeps the column";
    EXPECT_EQ(pc.dos_bios().cursor_row(), 1);
    EXPECT_EQ(pc.dos_bios().cursor_column(), 2);
}

TEST(DosPrintString, WrapsAfterColumn39) {
    Pc pc;
    pc.bios_set_video_mode(0x13);
    // Forty characters fill columns 0 to 39 exactly, so W is the first one to need row 1.
    std::string line(40, 'M');
    pc.dos_print_string((line + "W$").c_str());
    EXPECT_TRUE(shows(pc, 0, 39, 'M'));
    EXPECT_TRUE(shows(pc, 1, 0, 'W'));
    EXPECT_EQ(pc.dos_bios().cursor_row(), 1);
    EXPECT_EQ(pc.dos_bios().cursor_column(), 1);
}

TEST(DosPrintString, LineFeedOnTheLastRowScrollsEightPixelRows) {
    Pc pc;
    pc.bios_set_video_mode(0x13);
    pc.dos_print_string("\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n$");  // 24 LFs: last row
    ASSERT_EQ(pc.dos_bios().cursor_row(), 24);
    // Pixel row y holds y + 1, from 1 to 200. The values fit a byte and none is 0, so a row
    // cleared by the scroll stands out.
    for (int y = 0; y < height; ++y) std::fill_n(pc.video_memory() + y * width, width, static_cast<std::uint8_t>(y + 1));
    pc.dos_print_string("\n$");
    EXPECT_EQ(pc.dos_bios().cursor_row(), 24);
    for (int y = 0; y < height; ++y) {
        // Row y now shows what row y + 8 held, which is y + 9: row 0 has 9, row 191 has 200, and
        // rows 192 to 199 are blank.
        const std::uint8_t expected = y < height - 8 ? static_cast<std::uint8_t>(y + 9) : 0;
        EXPECT_EQ(pc.video_memory()[y * width], expected) << "row " << y;
        EXPECT_EQ(pc.video_memory()[y * width + width - 1], expected) << "row " << y;
    }
}

TEST(DosPrintString, WrapOnTheLastCellScrollsToo) {
    Pc pc;
    pc.bios_set_video_mode(0x13);
    pc.dos_print_string("\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n$");
    // Exactly 40 characters, with nothing after the Q. The scroll has already happened when the
    // call returns, so the wrap comes with the last column's character and does not wait for the
    // next one.
    pc.dos_print_string((std::string(39, ' ') + "Q$").c_str());
    EXPECT_TRUE(shows(pc, 23, 39, 'Q')) << "the Q moved up with the scroll";
    EXPECT_TRUE(shows(pc, 24, 39, ' '));
    EXPECT_EQ(pc.dos_bios().cursor_row(), 24);
    EXPECT_EQ(pc.dos_bios().cursor_column(), 0);
}

TEST(DosPrintString, ModeSetPutsTheCursorHome) {
    Pc pc;
    pc.bios_set_video_mode(0x13);
    // Leaves the cursor at row 1, column 3, so both coordinates have to be reset.
    pc.dos_print_string("abc\r\ndef$");
    pc.bios_set_video_mode(0x13);
    EXPECT_EQ(pc.dos_bios().cursor_row(), 0);
    EXPECT_EQ(pc.dos_bios().cursor_column(), 0);
    pc.dos_print_string("Z$");
    EXPECT_TRUE(shows(pc, 0, 0, 'Z'));
}

TEST(BiosReadKey, QueuedKeyFirstThenTheKeyWait) {
    Pc pc;
    // set_data fills the port without queueing a key, so the read below finds an empty queue.
    pc.keyboard().set_data(0x81);
    // A BIOS key word has the scan code in the high byte and the character in the low byte: 0x1C
    // and 0x0D for Enter.
    EXPECT_EQ(pc.bios_read_key(), 0x1C0D) << "deterministic mode: Enter answers at once";
    EXPECT_EQ(pc.in8(keyboard::data_port), 0x81) << "the scripted answer leaves the data port as it was";

    pc.keyboard().key_event(0x39);  // space, pressed by a user
    int waits = 0;
    pc.set_key_wait([&] {
        ++waits;
        return std::uint16_t{0x011B};
    });
    // A key from key_event carries its scan code alone, so the low byte is 0 even for space.
    EXPECT_EQ(pc.bios_read_key(), 0x3900) << "a key already queued is taken without waiting";
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(pc.bios_read_key(), 0x011B);
    EXPECT_EQ(waits, 1);
}

TEST(DosTerminate, KeepsTheReturnCode) {
    // Covers both ends of the byte range. A new Pc per code is needed for terminated() to start
    // out false.
    for (const std::uint8_t code : {std::uint8_t{0}, std::uint8_t{3}, std::uint8_t{255}}) {
        Pc pc;
        EXPECT_FALSE(pc.terminated());
        pc.dos_terminate(code);
        EXPECT_TRUE(pc.terminated());
        EXPECT_EQ(pc.return_code(), code);
    }
}

}  // namespace
}  // namespace gloamwick::pc
