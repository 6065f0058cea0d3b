#include "pc/pit.h"

namespace gloamwick::pc {
namespace {
constexpr std::uint16_t channel0_port = 0x40;
constexpr std::uint16_t control_port = 0x43;
}  // namespace

std::uint8_t Pit::read8(std::uint16_t port) {
    if (port != channel0_port) return 0xFF;
    // The count runs down from the period to 1 and reloads as IRQ0 is raised.
    const PitClock remaining = next_irq0_ > now_ ? next_irq0_ - now_ : 0;
    const auto count = static_cast<std::uint16_t>(remaining);
    const bool high = read_high_byte_;
    read_high_byte_ = !read_high_byte_;
    return static_cast<std::uint8_t>(high ? count >> 8 : count);
}

void Pit::write8(std::uint16_t port, std::uint8_t value) {
    if (port == control_port) {
        if ((value >> 6) != 0) return;  // channels 1 and 2 are not modelled
        control_word_ = value;
        expect_high_byte_ = false;
        read_high_byte_ = false;
        return;
    }
    if (port != channel0_port) return;
    if (!expect_high_byte_) {
        pending_low_byte_ = value;
        expect_high_byte_ = true;
        return;
    }
    expect_high_byte_ = false;
    divisor_ = static_cast<std::uint16_t>(pending_low_byte_ | (value << 8));
    next_irq0_ = now_ + period();
    ++restarts_;
}

}  // namespace gloamwick::pc
