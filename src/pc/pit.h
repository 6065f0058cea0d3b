// 8253/8254 programmable interval timer, channel 0 only: the source of IRQ0.
//
//   port  dir    use
//   40h   write  channel 0 divisor: low byte, then high byte (access mode 3)
//   40h   read   channel 0 current count: low byte, then high byte
//   43h   write  control word; only channel 0 is modelled
//
// Input clock 1,193,182 Hz. A divisor of 0 means 65,536. Writing the divisor's high
// byte restarts the count: the next IRQ0 falls one full period later.
#pragma once
#include <array>
#include <cstdint>

#include "hardware/hardware.h"
#include "pc/machine_time.h"
#include "pc/port_bus.h"

namespace gloamwick::pc {

class Pit final : public PortDevice {
public:
    explicit Pit(const VirtualTime& now) : now_(now) {}
    explicit Pit(VirtualTime&&) = delete;  // the clock must outlive the device

    // 40h-43h: the three channels and the control port; channels 1 and 2 read as 0xFF.
    std::span<const PortRange> ports() const override { return port_map; }
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;

    // Clocks per period: 1 to 65,536.
    std::uint32_t period() const { return state_.divisor == 0 ? pit::longest_period : state_.divisor; }
    std::uint16_t divisor() const { return state_.divisor; }
    std::uint8_t control_word() const { return state_.control_word; }
    PitClock next_irq0_time() const { return state_.next_irq0; }
    // The IRQ0 due at next_irq0_time() has been raised; the next one is a period later.
    void irq0_raised() { state_.next_irq0 += period(); }
    // How many times a divisor has been written (the count restarted).
    std::uint64_t restarts() const { return state_.restarts; }

private:
    friend class MachineState;  // copies the state for snapshots
    static constexpr std::array<PortRange, 1> port_map{{{pit::channel0_port, pit::control_port}}};
    const VirtualTime& now_;
    // What a snapshot (MachineState) copies whole.
    struct State {
        std::uint16_t divisor = 0;  // the system starts the timer at 65,536: 18.2 Hz
        std::uint8_t control_word = pit::channel0_square_wave;
        bool expect_high_byte = false;
        bool read_high_byte = false;
        std::uint8_t pending_low_byte = 0;
        PitClock next_irq0 = pit::longest_period;
        std::uint64_t restarts = 0;

        bool operator==(const State&) const = default;
    };
    State state_;
};

}  // namespace gloamwick::pc
