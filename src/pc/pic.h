// 8259 programmable interrupt controller, as far as IRQ0 needs it.
//
//   port  dir         use
//   20h   write       0x20: non-specific end of interrupt
//   21h   read/write  interrupt mask register (bit 0 masks IRQ0)
//
// While IRQ0 is in service a further request is held as pending, at most one;
// a request beyond that is lost.
#pragma once
#include <array>
#include <cstdint>

#include "hardware/hardware.h"
#include "pc/port_bus.h"

namespace gloamwick::pc {

class Pic final : public PortDevice {
public:
    std::span<const PortRange> ports() const override { return port_map; }
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;

    bool irq0_masked() const { return (state_.mask & pic::irq0_mask) != 0; }
    bool in_service() const { return state_.in_service; }
    void begin_service() { state_.in_service = true; }
    // Records a request that cannot be served now. One is held; a request that finds one
    // already held is lost.
    void hold_pending() { state_.pending = true; }
    // Takes the pending request, if any, once IRQ0 is no longer in service.
    bool take_pending() {
        if (state_.in_service || !state_.pending) return false;
        state_.pending = false;
        return true;
    }
    std::uint64_t end_of_interrupts() const { return state_.end_of_interrupts; }

private:
    friend class MachineState;  // copies the state for snapshots
    static constexpr std::array<PortRange, 1> port_map{{{pic::command_port, pic::mask_port}}};
    // What a snapshot (MachineState) copies whole.
    struct State {
        std::uint8_t mask = 0;
        bool in_service = false;
        bool pending = false;
        std::uint64_t end_of_interrupts = 0;

        bool operator==(const State&) const = default;
    };
    State state_;
};

}  // namespace gloamwick::pc
