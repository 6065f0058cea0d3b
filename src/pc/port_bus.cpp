/*
 * Routes port accesses to devices through a table that holds one owner index per port. Slot 0 of
 * the device list is null, so a zeroed entry means nobody. Installing or claiming fills the table,
 * and each access looks its port up there.
 */
#include "pc/port_bus.h"

#include <algorithm>

namespace gloamwick::pc {

void PortDevice::write16(std::uint16_t port, std::uint16_t value) {
    write8(port, static_cast<std::uint8_t>(value));
    // The cast wraps port 0xFFFF round to 0. A value of 0x1234 goes out as 0x34, then 0x12.
    write8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

void PortBus::install(PortDevice& device) {
    for (const PortRange& range : device.ports()) claim(range.first, range.last, &device);
}

void PortBus::claim(std::uint16_t first, std::uint16_t last, PortDevice* device) {
    auto found = std::find(devices_.begin(), devices_.end(), device);
    if (found == devices_.end()) {
        devices_.push_back(device);
        found = devices_.end() - 1;
    }
    const auto index = static_cast<std::uint8_t>(found - devices_.begin());
    // The counter is 32 bits wide because a 16-bit one could never pass a last of 0xFFFF and the
    // loop would not end.
    for (std::uint32_t port = first; port <= last; ++port) owner_[port] = index;
}

void PortBus::release(std::uint16_t first, std::uint16_t last) {
    for (std::uint32_t port = first; port <= last; ++port) owner_[port] = 0;
}

std::uint8_t PortBus::in8(std::uint16_t port) {
    PortDevice* device = device_at(port);
    const std::uint8_t value = device ? device->read8(port) : 0xFF;
    if (trace_) trace_({now_, PortDirection::in8, port, value});
    return value;
}

void PortBus::out8(std::uint16_t port, std::uint8_t value) {
    if (trace_) trace_({now_, PortDirection::out8, port, value});
    if (PortDevice* device = device_at(port)) device->write8(port, value);
}

void PortBus::out16(std::uint16_t port, std::uint16_t value) {
    if (trace_) trace_({now_, PortDirection::out16, port, value});
    // Only the owner of port is looked up, whoever claims port + 1.
    if (PortDevice* device = device_at(port)) device->write16(port, value);
}

}  // namespace gloamwick::pc
