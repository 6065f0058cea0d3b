/*
 * Keeps the latest scan code for the data port and a ring of pressed keys for take_key, with host
 * events and program reads meeting under the CPU lock.
 */
#include "pc/keyboard.h"

namespace gloamwick::pc {

std::uint8_t Keyboard::read8(std::uint16_t port) {
    return port == keyboard::data_port ? data() : 0xFF;
}

void Keyboard::key_event(std::uint8_t scan_code) {
    const CpuLockScope lock(cpu_lock_);
    state_.data = scan_code;
    // A press that finds 16 keys waiting still changes the data port but queues nothing.
    if ((scan_code & keyboard::scan_release) == 0 && state_.queue_count < queue_capacity) {
        // With queue_first 14 and queue_count 3, 17 % 16 puts the key in slot 1.
        const std::size_t slot = (state_.queue_first + state_.queue_count) % queue_capacity;
        state_.queued_keys[slot] = static_cast<std::uint16_t>(scan_code << 8);
        ++state_.queue_count;
    }
}

void Keyboard::set_data(std::uint8_t scan_code) {
    const CpuLockScope lock(cpu_lock_);
    state_.data = scan_code;
}

std::uint8_t Keyboard::data() const {
    const CpuLockScope lock(cpu_lock_);
    return state_.data;
}

bool Keyboard::take_key(std::uint16_t& key) {
    const CpuLockScope lock(cpu_lock_);
    if (state_.queue_count == 0) return false;
    key = state_.queued_keys[state_.queue_first];
    state_.queue_first = (state_.queue_first + 1) % queue_capacity;
    --state_.queue_count;
    return true;
}

}  // namespace gloamwick::pc
