/*
 * Carries out the DOS and BIOS calls directly on the machine's devices: text becomes pixels in VGA
 * memory, and the tick count lives in low memory. Strings pass one character at a time through the
 * teletype, which shares its cursor with the line step and the mode set, so each string continues
 * where the last one ended. Ending the program only records a flag and the return code.
 */
#include "pc/dos_bios.h"

#include <cstring>

#include "data/embedded.h"
#include "hardware/hardware.h"

namespace gloamwick::pc {
namespace {
// Teletype cells of 8 x 8 pixels: 40 x 25 of them on mode 13h's screen.
constexpr int cell = 8;
constexpr int screen_width = mode13h::width;
constexpr int columns = screen_width / cell;
constexpr int rows = mode13h::height / cell;
constexpr std::uint8_t text_colour = 7;
constexpr std::uint16_t scripted_key = keyboard::scan_enter << 8 | '\r';  // Enter: scan code, character
}  // namespace

DosBios::DosBios(Vga& vga, Keyboard& keyboard, LowMemory& low_memory, PortBus& bus)
    : vga_(vga), keyboard_(keyboard), low_memory_(low_memory), bus_(bus) {}

void DosBios::set_video_mode(std::uint8_t mode) {
    vga_.set_mode(mode);
    state_.column = state_.row = 0;
}

// The '$' is the only stop and is not printed; a zero byte is drawn like any other character.
void DosBios::print_string(const char* text) {
    for (const char* c = text; *c != '$'; ++c) teletype(*c);
}

// A key the keyboard already holds wins; only then is the host's wait called, and with no wait set
// the answer is Enter.
std::uint16_t DosBios::read_key() {
    std::uint16_t key = 0;
    if (keyboard_.take_key(key)) return key;
    return key_wait_ ? key_wait_() : scripted_key;
}

void DosBios::terminate(std::uint8_t return_code) {
    state_.terminated = true;
    state_.return_code = return_code;
}

void DosBios::system_tick() {
    const std::uint32_t count = low_memory_.read16(bios_tick_count_address) |
                                std::uint32_t{low_memory_.read16(bios_tick_count_address + 2)} << 16;
    // Adding on the joined 32 bits carries between the words: 0x0000FFFF becomes 0x00010000.
    const std::uint32_t next = count + 1;
    low_memory_.write16(bios_tick_count_address, static_cast<std::uint16_t>(next));
    low_memory_.write16(bios_tick_count_address + 2, static_cast<std::uint16_t>(next >> 16));
    bus_.out8(pic::command_port, pic::end_of_interrupt);
}

// Leaves the column alone, so a bare LF continues below the same column.
void DosBios::new_line() {
    if (++state_.row < rows) return;
    state_.row = rows - 1;
    std::uint8_t* screen = vga_.memory();
    constexpr std::size_t band = std::size_t{screen_width} * cell;
    // Source and destination overlap, hence memmove: 24 bands of 2560 bytes move up by one.
    std::memmove(screen, screen + band, band * (rows - 1));
    std::memset(screen + band * (rows - 1), 0, band);
}

void DosBios::teletype(char c) {
    if (c == '\r') {
        state_.column = 0;
        return;
    }
    if (c == '\n') {
        new_line();
        return;
    }
    // The unsigned cast keeps codes above 127 from indexing before the font.
    const std::uint8_t* glyph = data::dos_font + 8 * static_cast<std::uint8_t>(c);
    // Row 1, column 2 starts at 8 * 320 + 16 = 2576.
    std::uint8_t* cell_origin = vga_.memory() + (state_.row * cell) * screen_width + state_.column * cell;
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x)
            cell_origin[y * screen_width + x] = (glyph[y] & (0x80 >> x)) ? text_colour : 0;
    // Wrapping right after column 39 is drawn keeps the column within 0-39 for the next character.
    if (++state_.column == columns) {
        state_.column = 0;
        new_line();
    }
}

}  // namespace gloamwick::pc
