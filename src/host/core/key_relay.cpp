/*
 * Sends make codes at once and break codes only after the IRQ0 count has passed the one noted at
 * the press.
 */
#include "host/core/key_relay.h"

#include "pc/keyboard.h"

namespace gloamwick::host {

void KeyRelay::press(pc::Pc& machine, std::uint8_t make) {
    // Without the release bit the code stays below 128, the size of both arrays.
    make &= static_cast<std::uint8_t>(~pc::scan_release);
    machine.keyboard().key_event(make);
    pressed_at_irq0_[make] = machine.irq0_total();
    // A new press drops a break code still waiting, which would otherwise release the key just
    // pressed.
    held_[make] = false;
}

void KeyRelay::release(pc::Pc& machine, std::uint8_t make) {
    make &= static_cast<std::uint8_t>(~pc::scan_release);
    // Pressed and released at count 40, a key waits; release_due sends its break code from 41 on.
    if (machine.irq0_total() > pressed_at_irq0_[make])
        machine.keyboard().key_event(static_cast<std::uint8_t>(make | pc::scan_release));
    else
        held_[make] = true;
}

void KeyRelay::release_due(pc::Pc& machine) {
    const std::uint64_t irq0 = machine.irq0_total();
    for (std::size_t make = 0; make < held_.size(); ++make) {
        if (!held_[make] || irq0 <= pressed_at_irq0_[make]) continue;
        held_[make] = false;
        machine.keyboard().key_event(static_cast<std::uint8_t>(make | pc::scan_release));
    }
}

void KeyRelay::release_all(pc::Pc& machine) {
    for (std::size_t make = 0; make < held_.size(); ++make) {
        if (!held_[make]) continue;
        held_[make] = false;
        machine.keyboard().key_event(static_cast<std::uint8_t>(make | pc::scan_release));
    }
}

}  // namespace gloamwick::host
