// Snapshots of the machine, device by device.
#include "pc/machine_state.h"

#include <algorithm>

#include "pc/pc.h"

namespace gloamwick::pc {

MachineState MachineState::save(const Pc& pc, const SharedMemory& earlier_card_memory) {
    MachineState state;
    // The initialisers follow the member order of Processor; all four are 64-bit integers, so a
    // swapped pair would compile unnoticed.
    state.processor_ = {pc.now_.load(), pc.irq0_since_restart_, pc.restarts_seen_, pc.irq0_total_.load()};
    state.timer_ = pc.pit_.state_;
    state.pic_ = pc.pic_.state_;
    state.keyboard_ = pc.keyboard_.state_;
    state.low_memory_ = pc.low_memory_;
    state.firmware_ = pc.dos_bios_.state_;
    state.display_ = std::make_unique<Vga::State>(pc.vga_.state_);

    if (const Gf1* gf1 = pc.card_.get()) {
        state.has_card_ = true;
        Card& card = state.card_;
        // Compares contents, so one changed byte leads to a fresh copy; a null earlier pointer
        // does too.
        if (earlier_card_memory && *earlier_card_memory == gf1->memory_)
            card.memory = earlier_card_memory;
        else
            card.memory = std::make_shared<const std::vector<std::uint8_t>>(gf1->memory_);
        card.registers = gf1->state_;
        // block_used_ counts pairs of samples: 3 used means 6 values copied, and restore halves
        // the size to get 3 back.
        card.block.assign(gf1->block_.begin(), gf1->block_.begin() + 2 * gf1->block_used_);
    }
    return state;
}

void MachineState::restore(Pc& pc) const {
    pc.now_.store(processor_.now);
    pc.irq0_since_restart_ = processor_.irq0_since_restart;
    pc.restarts_seen_ = processor_.restarts_seen;
    pc.irq0_total_.store(processor_.irq0_total);
    pc.pit_.state_ = timer_;
    pc.pic_.state_ = pic_;
    pc.keyboard_.state_ = keyboard_;
    pc.low_memory_ = low_memory_;
    pc.dos_bios_.state_ = firmware_;
    // Needs a state filled by save, as a default-constructed one has no display_ to dereference.
    pc.vga_.state_ = *display_;

    // Card contents go back only when both sides have a card.
    if (Gf1* gf1 = pc.card_.get(); gf1 && has_card_) {
        const Card& card = card_;
        gf1->memory_ = *card.memory;
        gf1->state_ = card.registers;
        // Overwrites the front of the existing buffer without resizing it; block_used_ then marks
        // where valid samples end.
        std::copy(card.block.begin(), card.block.end(), gf1->block_.begin());
        gf1->block_used_ = card.block.size() / 2;
    }
}

std::size_t MachineState::card_memory_bytes() const {
    return has_card_ && card_.memory ? card_.memory->size() : 0;
}

std::size_t MachineState::bytes() const {
    // display_ is only a pointer inside sizeof(MachineState), so the heap object is added
    // separately.
    return sizeof(MachineState) + sizeof(Vga::State) +
           card_.block.size() * sizeof(std::int16_t) + card_memory_bytes();
}

bool MachineState::same_as(const MachineState& other) const {
    if (!(processor_ == other.processor_ && timer_ == other.timer_ && pic_ == other.pic_ &&
          keyboard_ == other.keyboard_ && low_memory_ == other.low_memory_ && firmware_ == other.firmware_ &&
          *display_ == *other.display_ && has_card_ == other.has_card_))
        return false;
    if (!has_card_) return true;
    const Card& card = card_;
    const Card& other_card = other.card_;
    // Equal pointers settle it without reading the memory; separate copies are compared by
    // content.
    const bool same_memory = card.memory == other_card.memory ||
                             (card.memory && other_card.memory && *card.memory == *other_card.memory);
    return same_memory && card.registers == other_card.registers && card.block == other_card.block;
}

bool MachineState::shares_card_memory_with(const MachineState& other) const {
    // Compares pointers only: two separate copies with equal bytes give false here, though same_as
    // may give true.
    return has_card_ && card_.memory && card_.memory == other.card_.memory;
}

}  // namespace gloamwick::pc
