// Keyboard controller data port, and the key queue behind the BIOS key read.
//
//   port  dir   use
//   60h   read  the last scan code the keyboard sent (make code, or make | 0x80 on release)
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>

#include "pc/port_bus.h"

namespace gloamwick::pc {

inline constexpr std::uint8_t scan_escape = 0x01;
inline constexpr std::uint8_t scan_release = 0x80;

class Keyboard final : public PortDevice {
public:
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
    mutable std::mutex mutex_;  // host events arrive from the host's thread
    std::uint8_t data_ = 0;
    std::deque<std::uint16_t> queued_keys_;
};

}  // namespace gloamwick::pc
