// Keyboard controller data port, and the key queue behind the BIOS key read.
//
//   port  dir   use
//   60h   read  the last scan code the keyboard sent (make code, or make | 0x80 on release)
#pragma once
#include <array>
#include <cstdint>

#include "hardware/hardware.h"
#include "pc/cpu_lock.h"
#include "pc/port_bus.h"

namespace gloamwick::pc {

class Keyboard final : public PortDevice {
public:
    // Host events arrive from the host's thread, so every access takes the CPU lock.
    explicit Keyboard(const CpuLockSlot& cpu_lock) : cpu_lock_(cpu_lock) {}

    std::span<const PortRange> ports() const override { return port_map; }
    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t, std::uint8_t) override {}

    // A key event from the host: the scan code lands in the data port; a make code also
    // queues a key for the BIOS key read.
    void key_event(std::uint8_t scan_code);
    // Puts a byte into the data port without queueing a key (scripted input).
    void set_data(std::uint8_t scan_code);
    std::uint8_t data() const;
    // Takes the oldest queued key as (scan code << 8); returns false when none is queued.
    bool take_key(std::uint16_t& key);

private:
    friend class MachineState;  // copies the state for snapshots
    static constexpr std::array<PortRange, 1> port_map{{{keyboard::data_port, keyboard::data_port}}};
    static constexpr std::size_t queue_capacity = 16;  // the BIOS keeps a 16-key buffer

    const CpuLockSlot& cpu_lock_;
    // What a snapshot (MachineState) copies whole.
    struct State {
        std::uint8_t data = 0;
        // The queued keys, oldest first from queue_first.
        std::array<std::uint16_t, queue_capacity> queued_keys{};
        std::size_t queue_first = 0;
        std::size_t queue_count = 0;

        bool operator==(const State&) const = default;
    };
    State state_;
};

}  // namespace gloamwick::pc
