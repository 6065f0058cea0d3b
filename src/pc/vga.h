// VGA: 64 KB of video memory at segment A000h and the 256-entry colour DAC.
//
//   port  dir    use
//   3C7h  write  DAC read index (the next 3C9h read starts at this entry)
//   3C8h  write  DAC write index (the next 3C9h write starts at this entry)
//   3C8h  read   the current write index
//   3C9h  write  DAC data: red, green, blue, then the write index advances by itself
//   3C9h  read   DAC data at the read index, in the same order
//
// Components are 6 bits wide: a written value is masked to 0-63. Indices wrap from 255 to 0.
#pragma once
#include <array>
#include <cstdint>

#include "hardware/hardware.h"
#include "pc/port_bus.h"

namespace gloamwick::pc {

class Vga final : public PortDevice {
public:
    Vga();
    std::span<const PortRange> ports() const override { return port_map; }

    // BIOS video mode set: 13h (320 x 200, 256 colours) clears video memory and loads the
    // default palette; 3 (80 x 25 text) also reloads the default palette.
    void set_mode(std::uint8_t mode);
    std::uint8_t mode() const { return state_.mode; }

    std::uint8_t* memory() { return state_.memory.data(); }
    const std::uint8_t* memory() const { return state_.memory.data(); }
    // Entries 0-255 as red, green, blue bytes of 0-63.
    const std::array<std::uint8_t, vga::dac_bytes>& dac() const { return state_.dac; }

    std::uint8_t read8(std::uint16_t port) override;
    void write8(std::uint16_t port, std::uint8_t value) override;

    // The standard VGA BIOS palette that mode 13h loads, 768 bytes.
    static const std::array<std::uint8_t, vga::dac_bytes>& default_palette();

private:
    friend class MachineState;  // copies the state for snapshots
    static constexpr std::array<PortRange, 1> port_map{{{vga::dac_read_index_port, vga::dac_data_port}}};
    // What a snapshot (MachineState) copies whole.
    struct State {
        std::array<std::uint8_t, vga::video_memory_bytes> memory{};
        std::array<std::uint8_t, vga::dac_bytes> dac{};
        std::uint8_t mode = vga::text_mode;
        std::uint8_t write_index = 0;
        std::uint8_t write_component = 0;
        std::uint8_t read_index = 0;
        std::uint8_t read_component = 0;

        bool operator==(const State&) const = default;
    };
    State state_;
};

}  // namespace gloamwick::pc
