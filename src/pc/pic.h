// 8259 programmable interrupt controller, as far as IRQ0 needs it.
//
//   port  dir         use
//   20h   write       0x20: non-specific end of interrupt
//   21h   read/write  interrupt mask register (bit 0 masks IRQ0)
//
// While IRQ0 is in service a further request is held as pending, at most one;
// a request beyond that is lost.
#pragma once
#include <cstdint>

#include "pc/port_bus.h"

namespace gloamwick::pc {

class Pic final : public PortDevice {
public:
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;

    bool irq0_masked() const { return (mask_ & 1) != 0; }
    bool in_service() const { return in_service_; }
    void begin_service() { in_service_ = true; }
    // Records a request that cannot be served now. One is held; a request that finds one
    // already held is lost.
    void hold_pending() { pending_ = true; }
    // Takes the pending request, if any, once IRQ0 is no longer in service.
    bool take_pending() {
        if (in_service_ || !pending_) return false;
        pending_ = false;
        return true;
    }
    std::uint64_t end_of_interrupts() const { return end_of_interrupts_; }

private:
    friend class MachineState;  // copies the state for snapshots
    std::uint8_t mask_ = 0;
    bool in_service_ = false;
    bool pending_ = false;
    std::uint64_t end_of_interrupts_ = 0;
};

}  // namespace gloamwick::pc
