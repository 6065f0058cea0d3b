// A copy of everything in the emulated PC that changes while it runs: virtual time, the
// timer, the interrupt controller, the keyboard, low memory, the firmware's cursor and
// exit, video memory and the DAC, and the sound card's registers, voices, output timing
// and memory. Putting a copy back makes the machine continue exactly as it did from the
// moment it was taken: the same port values, interrupts and card output.
//
// What is not copied is the wiring: which routines the program linked behind its vectors
// (program code, not state), the port trace, the key wait and the card's output listener.
// A copy is taken and put back only while virtual time stands still (no live time source
// running) and goes back into the machine it came from, or one made with the same
// configuration.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/gf1.h"
#include "pc/low_memory.h"
#include "pc/machine_time.h"
#include "pc/vga.h"

namespace gloamwick::pc {

class Pc;

class MachineState {
public:
    using SharedMemory = std::shared_ptr<const std::vector<std::uint8_t>>;

    // The card's memory rarely changes once a program has loaded it, so a copy shares
    // `earlier_card_memory` (that of a copy taken before) when the card still holds it.
    static MachineState save(const Pc& pc, const SharedMemory& earlier_card_memory = {});
    void restore(Pc& pc) const;

    // Bytes this copy holds, counting memory it shares with another copy.
    std::size_t bytes() const;
    // The part of bytes() that is the card's memory (shared or not).
    std::size_t card_memory_bytes() const;
    bool shares_card_memory_with(const MachineState& other) const;
    // The copy of the card's memory (none on a machine without a card).
    const SharedMemory& card_memory() const { return card_.memory; }

private:
    struct Processor {
        PitClock now = 0;
        std::uint64_t irq0_since_restart = 0;
        std::uint64_t restarts_seen = 0;
        std::uint64_t irq0_total = 0;
    };
    struct Timer {
        std::uint16_t divisor = 0;
        std::uint8_t control_word = 0;
        bool expect_high_byte = false;
        bool read_high_byte = false;
        std::uint8_t pending_low_byte = 0;
        PitClock next_irq0 = 0;
        std::uint64_t restarts = 0;
    };
    struct InterruptController {
        std::uint8_t mask = 0;
        bool in_service = false;
        bool pending = false;
        std::uint64_t end_of_interrupts = 0;
    };
    struct KeyboardState {
        std::uint8_t data = 0;
        std::array<std::uint16_t, 16> queued_keys{};
        std::size_t queue_first = 0;
        std::size_t queue_count = 0;
    };
    struct Firmware {
        int column = 0;
        int row = 0;
        bool terminated = false;
        std::uint8_t return_code = 0;
    };
    struct Display {
        std::array<std::uint8_t, video_memory_bytes> memory{};
        std::array<std::uint8_t, dac_bytes> dac{};
        std::uint8_t mode = 0;
        std::uint8_t write_index = 0;
        std::uint8_t write_component = 0;
        std::uint8_t read_index = 0;
        std::uint8_t read_component = 0;
    };
    struct Card {
        SharedMemory memory;
        std::uint8_t mix_control = 0;
        std::uint8_t irq_dma_control = 0;
        std::uint8_t timer_control_port = 0, timer_data_port = 0;
        std::uint8_t voice_select = 0;
        std::uint8_t register_select = 0;
        std::uint8_t active_voices_register = 0;
        std::uint8_t dma_control = 0;
        std::uint16_t dma_address = 0;
        std::uint16_t memory_address_low = 0;
        std::uint8_t memory_address_high = 0;
        std::uint8_t timer_control = 0, timer1_count = 0, timer2_count = 0;
        std::uint8_t sampling_rate = 0, sampling_control = 0;
        std::uint8_t joystick_trim = 0;
        std::uint8_t reset = 0;
        std::array<Gf1Voice, gf1_voice_count> voices{};
        std::uint64_t next_frame_time = 0;
        std::uint64_t frames_rendered = 0;
        std::vector<std::int16_t> block;  // rendered frames not yet handed to the listener
    };

    Processor processor_;
    Timer timer_;
    InterruptController pic_;
    KeyboardState keyboard_;
    LowMemory low_memory_;
    Firmware firmware_;
    // Held on the heap: video memory alone is 64 KB, too much for a small stack.
    std::unique_ptr<Display> display_;
    bool has_card_ = false;
    Card card_;

};

}  // namespace gloamwick::pc
