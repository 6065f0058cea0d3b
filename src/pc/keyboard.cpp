#include "pc/keyboard.h"

namespace gloamwick::pc {
namespace {
constexpr std::uint16_t data_port = 0x60;
constexpr std::size_t queue_capacity = 16;  // the BIOS keeps a 16-key buffer
}  // namespace

std::uint8_t Keyboard::read8(std::uint16_t port) {
    return port == data_port ? data() : 0xFF;
}

void Keyboard::key_event(std::uint8_t scan_code) {
    std::lock_guard lock(mutex_);
    data_ = scan_code;
    if ((scan_code & scan_release) == 0 && queued_keys_.size() < queue_capacity)
        queued_keys_.push_back(static_cast<std::uint16_t>(scan_code << 8));
}

void Keyboard::set_data(std::uint8_t scan_code) {
    std::lock_guard lock(mutex_);
    data_ = scan_code;
}

std::uint8_t Keyboard::data() const {
    std::lock_guard lock(mutex_);
    return data_;
}

bool Keyboard::take_key(std::uint16_t& key) {
    std::lock_guard lock(mutex_);
    if (queued_keys_.empty()) return false;
    key = queued_keys_.front();
    queued_keys_.pop_front();
    return true;
}

}  // namespace gloamwick::pc
