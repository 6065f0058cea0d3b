#include "pc/keyboard.h"

namespace gloamwick::pc {
namespace {
constexpr std::uint16_t data_port = 0x60;
}  // namespace

std::uint8_t Keyboard::read8(std::uint16_t port) {
    return port == data_port ? data() : 0xFF;
}

void Keyboard::key_event(std::uint8_t scan_code) {
    const CpuLockScope lock(cpu_lock_);
    data_ = scan_code;
    if ((scan_code & scan_release) == 0 && queue_count_ < queue_capacity) {
        queued_keys_[(queue_first_ + queue_count_) % queue_capacity] = static_cast<std::uint16_t>(scan_code << 8);
        ++queue_count_;
    }
}

void Keyboard::set_data(std::uint8_t scan_code) {
    const CpuLockScope lock(cpu_lock_);
    data_ = scan_code;
}

std::uint8_t Keyboard::data() const {
    const CpuLockScope lock(cpu_lock_);
    return data_;
}

bool Keyboard::take_key(std::uint16_t& key) {
    const CpuLockScope lock(cpu_lock_);
    if (queue_count_ == 0) return false;
    key = queued_keys_[queue_first_];
    queue_first_ = (queue_first_ + 1) % queue_capacity;
    --queue_count_;
    return true;
}

}  // namespace gloamwick::pc
