// The DOS and BIOS services the demo calls, and the system's own timer tick handler.
//
//   service                 call           what it does here
//   set video mode          int 10h, AH=0  mode 13h or 3 on the VGA; the text cursor goes to 0,0
//   read key                int 16h, AH=0  waits for a key and returns scan code << 8
//   print string            int 21h, AH=9  "$"-terminated text through the teletype output
//   terminate               int 21h, AH=4C ends the program with a return code
//   timer tick (IRQ0)       F000:FEA5      counts the BIOS tick at 0040:006C, end of interrupt
//
// Teletype output in mode 13h: 40 x 25 cells of 8 x 8 pixels from our own DOS font;
// CR returns to column 0, LF goes one row down, scrolling 8 pixel rows at the bottom;
// any other character fills its whole cell (set bits colour 7, clear bits 0) and advances,
// wrapping after column 39.
#pragma once
#include <cstdint>
#include <functional>

#include "pc/keyboard.h"
#include "pc/low_memory.h"
#include "pc/port_bus.h"
#include "pc/vga.h"

namespace gloamwick::pc {

inline constexpr FarPointer system_tick_handler{0xFEA5, 0xF000};

// How the BIOS key read gets its key: the live host blocks until one is pressed, while
// in deterministic mode a scripted key answers at once.
using KeyWait = std::function<std::uint16_t()>;

class DosBios {
public:
    DosBios(Vga& vga, Keyboard& keyboard, LowMemory& low_memory, PortBus& bus);

    void set_video_mode(std::uint8_t mode);
    void print_string(const char* text);
    std::uint16_t read_key();
    void terminate(std::uint8_t return_code);
    void system_tick();

    void set_key_wait(KeyWait wait) { key_wait_ = std::move(wait); }
    bool terminated() const { return state_.terminated; }
    std::uint8_t return_code() const { return state_.return_code; }
    int cursor_column() const { return state_.column; }
    int cursor_row() const { return state_.row; }

private:
    friend class MachineState;  // copies the state for snapshots
    void teletype(char c);
    void new_line();

    Vga& vga_;
    Keyboard& keyboard_;
    LowMemory& low_memory_;
    PortBus& bus_;
    KeyWait key_wait_;
    // What a snapshot (MachineState) copies whole.
    struct State {
        int column = 0;
        int row = 0;
        bool terminated = false;
        std::uint8_t return_code = 0;

        bool operator==(const State&) const = default;
    };
    State state_;
};

}  // namespace gloamwick::pc
