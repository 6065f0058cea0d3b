/*
 * Derives the count from virtual time instead of ticking it down: reads work from next_irq0, and a
 * completed divisor write moves it.
 */
#include "pc/pit.h"

namespace gloamwick::pc {

std::uint8_t Pit::read8(std::uint16_t port) {
    if (port != pit::channel0_port) return 0xFF;
    // The count runs down from the period to 1 and reloads as IRQ0 is raised.
    const PitClock remaining = state_.next_irq0 > now_ ? state_.next_irq0 - now_ : 0;
    // A full period of 65,536 clocks wraps to 0 here, matching a divisor of 0.
    const auto count = static_cast<std::uint16_t>(remaining);
    const bool high = state_.read_high_byte;
    state_.read_high_byte = !state_.read_high_byte;
    return static_cast<std::uint8_t>(high ? count >> 8 : count);
}

void Pit::write8(std::uint16_t port, std::uint8_t value) {
    if (port == pit::control_port) {
        if ((value >> pit::channel_bits_shift) != 0) return;  // channels 1 and 2 are not modelled
        state_.control_word = value;
        state_.expect_high_byte = false;
        state_.read_high_byte = false;
        return;
    }
    if (port != pit::channel0_port) return;
    if (!state_.expect_high_byte) {
        state_.pending_low_byte = value;
        state_.expect_high_byte = true;
        return;
    }
    state_.expect_high_byte = false;
    state_.divisor = static_cast<std::uint16_t>(state_.pending_low_byte | (value << 8));
    // Needs the new divisor in place, since period() reads it; low 0xA9 then high 0x04 gives 1,193
    // clocks.
    state_.next_irq0 = now_ + period();
    ++state_.restarts;
}

}  // namespace gloamwick::pc
