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

#include "pc/dos_bios.h"
#include "pc/gf1.h"
#include "pc/keyboard.h"
#include "pc/low_memory.h"
#include "pc/machine_time.h"
#include "pc/pic.h"
#include "pc/pit.h"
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
    // Whether two copies hold the same machine, device by device and byte for byte: from
    // either, the machine continues the same way.
    bool same_as(const MachineState& other) const;
    // The copy of the card's memory (none on a machine without a card).
    const SharedMemory& card_memory() const { return card_.memory; }

private:
    struct Processor {
        PitClock now = 0;
        std::uint64_t irq0_since_restart = 0;
        std::uint64_t restarts_seen = 0;
        std::uint64_t irq0_total = 0;

        bool operator==(const Processor&) const = default;
    };
    struct Card {
        SharedMemory memory;
        Gf1::State registers;
        std::vector<std::int16_t> block;  // rendered frames not yet handed to the listener
    };

    Processor processor_;
    Pit::State timer_;
    Pic::State pic_;
    Keyboard::State keyboard_;
    LowMemory low_memory_;
    DosBios::State firmware_;
    // Held on the heap: video memory alone is 64 KB, too much for a small stack.
    std::unique_ptr<Vga::State> display_;
    bool has_card_ = false;
    Card card_;
};

}  // namespace gloamwick::pc
