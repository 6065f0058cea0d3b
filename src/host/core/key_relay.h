// Keys from a host's keyboard to the emulated one, as scan code set 1 (break = make | 80h).
// The timer interrupt looks at the keyboard port once a tick, so a key tapped faster than
// that would never be seen down: a key's break code waits until an IRQ0 has been delivered
// since its make code, as a finger on a real keyboard stays down that long.
#pragma once
#include <array>
#include <cstdint>

#include "pc/pc.h"

namespace gloamwick::host {

class KeyRelay {
public:
    explicit KeyRelay(pc::Pc& machine) : machine_(machine) {}

    // A key went down: its make code goes to the keyboard at once.
    void press(std::uint8_t make);
    // It came up: its break code goes at once if a tick has passed since it went down,
    // else it is held back until one has.
    void release(std::uint8_t make);
    // The break codes held back whose tick has come (a host calls this as time moves).
    void release_due();
    // Every break code held back, now, whatever the time (before a seek moves the ticks).
    void release_all();
    // A make or break code to the keyboard at once, with no wait for a tick: ESC when the
    // window closes, or a key let go while time stands still.
    void send(std::uint8_t scan_code);
    // The key the BIOS keyboard queue holds (scan code << 8 | character), taken out of it;
    // false when the queue is empty.
    bool take_key(std::uint16_t& key);

private:
    pc::Pc& machine_;
    std::array<std::uint64_t, 128> pressed_at_irq0_{};  // IRQ0s delivered when it went down
    std::array<bool, 128> held_{};
};

}  // namespace gloamwick::host
