/*
 * Keeps the IRQ0 mask and in-service flag that Pc::raise_irq0 consults; clearing in_service at end
 * of interrupt lets take_pending succeed.
 */
#include "pc/pic.h"

namespace gloamwick::pc {

std::uint8_t Pic::read8(std::uint16_t port) { return port == pic::mask_port ? state_.mask : 0xFF; }

void Pic::write8(std::uint16_t port, std::uint8_t value) {
    if (port == pic::mask_port) {
        state_.mask = value;
    } else if (port == pic::command_port && value == pic::end_of_interrupt) {
        state_.in_service = false;
        ++state_.end_of_interrupts;
    }
}

}  // namespace gloamwick::pc
