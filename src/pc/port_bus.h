// The I/O port bus: each device states the ranges of ports it answers and the board
// installs it there; every access can be traced. An unclaimed read returns 0xFF (nothing
// drives the bus); an unclaimed write is lost.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "pc/machine_time.h"

namespace gloamwick::pc {

// Ports first to last, inclusive.
struct PortRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

// A device on the bus. A 16-bit write goes to the device that claims its port; by
// default it is split into the low byte at the port and the high byte at port + 1,
// as an 8-bit bus does.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    // The ports the device answers, as its file's port map lists them.
    virtual std::span<const PortRange> ports() const = 0;
    virtual std::uint8_t read8(std::uint16_t port) = 0;
    virtual void write8(std::uint16_t port, std::uint8_t value) = 0;
    virtual void write16(std::uint16_t port, std::uint16_t value);
};

enum class PortDirection : std::uint8_t { in8, out8, out16 };

struct PortAccess {
    PitClock clock = 0;
    PortDirection direction = PortDirection::in8;
    std::uint16_t port = 0;
    std::uint16_t value = 0;
};

using PortTraceSink = std::function<void(const PortAccess&)>;

class PortBus {
public:
    explicit PortBus(const VirtualTime& now) : now_(now) {}
    explicit PortBus(VirtualTime&&) = delete;  // the clock must outlive the device

    // Claims every range the device states it answers.
    void install(PortDevice& device);
    // Claims ports first..last (inclusive) for device; a later claim takes over.
    void claim(std::uint16_t first, std::uint16_t last, PortDevice* device);
    // Gives ports first..last back to nobody.
    void release(std::uint16_t first, std::uint16_t last);

    std::uint8_t in8(std::uint16_t port);
    void out8(std::uint16_t port, std::uint8_t value);
    void out16(std::uint16_t port, std::uint16_t value);

    void set_trace(PortTraceSink sink) { trace_ = std::move(sink); }
    // The device that answers a port, or null where nobody does.
    PortDevice* device_at(std::uint16_t port) const { return devices_[owner_[port]]; }

private:
    const VirtualTime& now_;
    std::array<std::uint8_t, 65536> owner_{};      // index into devices_, 0 = nobody
    std::vector<PortDevice*> devices_{nullptr};
    PortTraceSink trace_;
};

}  // namespace gloamwick::pc
