/*
 * Passes key codes to the emulated keyboard and holds a break code back while the machine's IRQ0
 * count still equals the one noted at the key's make. press() notes the count, release() sends or
 * holds, and held codes leave through release_due() or release_all().
 */
#include "host/core/key_relay.h"

#include "hardware/hardware.h"
#include "pc/keyboard.h"

namespace gloamwick::host {

void KeyRelay::press(std::uint8_t make) {
    // Without the release bit the code is below 128, within both arrays.
    make &= static_cast<std::uint8_t>(~keyboard::scan_release);
    machine_.keyboard().key_event(make);
    pressed_at_irq0_[make] = machine_.irq0_total();
    // Pressing again drops a break still held, which would otherwise lift the key now down.
    held_[make] = false;
}

void KeyRelay::release(std::uint8_t make) {
    make &= static_cast<std::uint8_t>(~keyboard::scan_release);
    if (machine_.irq0_total() > pressed_at_irq0_[make])
        machine_.keyboard().key_event(static_cast<std::uint8_t>(make | keyboard::scan_release));
    else
        held_[make] = true;
}

void KeyRelay::release_due() {
    const std::uint64_t irq0 = machine_.irq0_total();
    for (std::size_t make = 0; make < held_.size(); ++make) {
        if (!held_[make] || irq0 <= pressed_at_irq0_[make]) continue;
        held_[make] = false;
        machine_.keyboard().key_event(static_cast<std::uint8_t>(make | keyboard::scan_release));
    }
}

void KeyRelay::release_all() {
    for (std::size_t make = 0; make < held_.size(); ++make) {
        if (!held_[make]) continue;
        held_[make] = false;
        machine_.keyboard().key_event(static_cast<std::uint8_t>(make | keyboard::scan_release));
    }
}

void KeyRelay::send(std::uint8_t scan_code) { machine_.keyboard().key_event(scan_code); }

bool KeyRelay::take_key(std::uint16_t& key) { return machine_.keyboard().take_key(key); }

}  // namespace gloamwick::host
