/*
 * Handles the controller's two ports: one holds the interrupt mask, the other takes the
 * end-of-interrupt command.
 */
#include "pc/pic.h"

namespace gloamwick::pc {
namespace {
constexpr std::uint16_t command_port = 0x20;
constexpr std::uint16_t mask_port = 0x21;
constexpr std::uint8_t end_of_interrupt = 0x20;
}  // namespace

std::uint8_t Pic::read8(std::uint16_t port) { return port == mask_port ? state_.mask : 0xFF; }

void Pic::write8(std::uint16_t port, std::uint8_t value) {
    if (port == mask_port) {
        state_.mask = value;
    } else if (port == command_port && value == end_of_interrupt) {
        // Dispatches nothing itself: Pc::raise_irq0() takes a pending request after the routine
        // returns.
        state_.in_service = false;
        ++state_.end_of_interrupts;
    }
}

}  // namespace gloamwick::pc
