// Snapshots of the machine, device by device.
#include "pc/machine_state.h"

#include <algorithm>

#include "pc/pc.h"

namespace gloamwick::pc {

MachineState MachineState::save(const Pc& pc, const SharedMemory& earlier_card_memory) {
    MachineState state;
    state.processor_ = {pc.now_.load(), pc.irq0_since_restart_, pc.restarts_seen_, pc.irq0_total_.load()};

    const Pit& pit = pc.pit_;
    state.timer_ = {pit.divisor_,          pit.control_word_, pit.expect_high_byte_, pit.read_high_byte_,
                    pit.pending_low_byte_, pit.next_irq0_,    pit.restarts_};

    const Pic& pic = pc.pic_;
    state.pic_ = {pic.mask_, pic.in_service_, pic.pending_, pic.end_of_interrupts_};

    const Keyboard& keyboard = pc.keyboard_;
    static_assert(sizeof state.keyboard_.queued_keys == sizeof keyboard.queued_keys_);
    state.keyboard_ = {keyboard.data_, keyboard.queued_keys_, keyboard.queue_first_, keyboard.queue_count_};
    state.low_memory_ = pc.low_memory_;

    const DosBios& firmware = pc.dos_bios_;
    state.firmware_ = {firmware.column_, firmware.row_, firmware.terminated_, firmware.return_code_};

    const Vga& vga = pc.vga_;
    state.display_ = std::make_unique<Display>();
    Display& display = *state.display_;
    display.memory = vga.memory_;
    display.dac = vga.dac_;
    display.mode = vga.mode_;
    display.write_index = vga.write_index_;
    display.write_component = vga.write_component_;
    display.read_index = vga.read_index_;
    display.read_component = vga.read_component_;

    if (const Gf1* gf1 = pc.card_.get()) {
        state.has_card_ = true;
        Card& card = state.card_;
        if (earlier_card_memory && *earlier_card_memory == gf1->memory_)
            card.memory = earlier_card_memory;
        else
            card.memory = std::make_shared<const std::vector<std::uint8_t>>(gf1->memory_);
        card.mix_control = gf1->mix_control_;
        card.irq_dma_control = gf1->irq_dma_control_;
        card.timer_control_port = gf1->timer_control_port_;
        card.timer_data_port = gf1->timer_data_port_;
        card.voice_select = gf1->voice_select_;
        card.register_select = gf1->register_select_;
        card.active_voices_register = gf1->active_voices_register_;
        card.dma_control = gf1->dma_control_;
        card.dma_address = gf1->dma_address_;
        card.memory_address_low = gf1->memory_address_low_;
        card.memory_address_high = gf1->memory_address_high_;
        card.timer_control = gf1->timer_control_;
        card.timer1_count = gf1->timer1_count_;
        card.timer2_count = gf1->timer2_count_;
        card.sampling_rate = gf1->sampling_rate_;
        card.sampling_control = gf1->sampling_control_;
        card.joystick_trim = gf1->joystick_trim_;
        card.reset = gf1->reset_;
        card.voices = gf1->voices_;
        card.next_frame_time = gf1->next_frame_time_;
        card.frames_rendered = gf1->frames_rendered_;
        card.block.assign(gf1->block_.begin(), gf1->block_.begin() + 2 * gf1->block_used_);
    }
    return state;
}

void MachineState::restore(Pc& pc) const {
    pc.now_.store(processor_.now);
    pc.irq0_since_restart_ = processor_.irq0_since_restart;
    pc.restarts_seen_ = processor_.restarts_seen;
    pc.irq0_total_.store(processor_.irq0_total);

    Pit& pit = pc.pit_;
    pit.divisor_ = timer_.divisor;
    pit.control_word_ = timer_.control_word;
    pit.expect_high_byte_ = timer_.expect_high_byte;
    pit.read_high_byte_ = timer_.read_high_byte;
    pit.pending_low_byte_ = timer_.pending_low_byte;
    pit.next_irq0_ = timer_.next_irq0;
    pit.restarts_ = timer_.restarts;

    Pic& pic = pc.pic_;
    pic.mask_ = pic_.mask;
    pic.in_service_ = pic_.in_service;
    pic.pending_ = pic_.pending;
    pic.end_of_interrupts_ = pic_.end_of_interrupts;

    Keyboard& keyboard = pc.keyboard_;
    keyboard.data_ = keyboard_.data;
    keyboard.queued_keys_ = keyboard_.queued_keys;
    keyboard.queue_first_ = keyboard_.queue_first;
    keyboard.queue_count_ = keyboard_.queue_count;
    pc.low_memory_ = low_memory_;

    DosBios& firmware = pc.dos_bios_;
    firmware.column_ = firmware_.column;
    firmware.row_ = firmware_.row;
    firmware.terminated_ = firmware_.terminated;
    firmware.return_code_ = firmware_.return_code;

    Vga& vga = pc.vga_;
    const Display& display = *display_;
    vga.memory_ = display.memory;
    vga.dac_ = display.dac;
    vga.mode_ = display.mode;
    vga.write_index_ = display.write_index;
    vga.write_component_ = display.write_component;
    vga.read_index_ = display.read_index;
    vga.read_component_ = display.read_component;

    if (Gf1* gf1 = pc.card_.get(); gf1 && has_card_) {
        const Card& card = card_;
        gf1->memory_ = *card.memory;
        gf1->mix_control_ = card.mix_control;
        gf1->irq_dma_control_ = card.irq_dma_control;
        gf1->timer_control_port_ = card.timer_control_port;
        gf1->timer_data_port_ = card.timer_data_port;
        gf1->voice_select_ = card.voice_select;
        gf1->register_select_ = card.register_select;
        gf1->active_voices_register_ = card.active_voices_register;
        gf1->dma_control_ = card.dma_control;
        gf1->dma_address_ = card.dma_address;
        gf1->memory_address_low_ = card.memory_address_low;
        gf1->memory_address_high_ = card.memory_address_high;
        gf1->timer_control_ = card.timer_control;
        gf1->timer1_count_ = card.timer1_count;
        gf1->timer2_count_ = card.timer2_count;
        gf1->sampling_rate_ = card.sampling_rate;
        gf1->sampling_control_ = card.sampling_control;
        gf1->joystick_trim_ = card.joystick_trim;
        gf1->reset_ = card.reset;
        gf1->voices_ = card.voices;
        gf1->next_frame_time_ = card.next_frame_time;
        gf1->frames_rendered_ = card.frames_rendered;
        std::copy(card.block.begin(), card.block.end(), gf1->block_.begin());
        gf1->block_used_ = card.block.size() / 2;
    }
}

std::size_t MachineState::card_memory_bytes() const {
    return has_card_ && card_.memory ? card_.memory->size() : 0;
}

std::size_t MachineState::bytes() const {
    return sizeof(MachineState) + sizeof(Display) +
           card_.block.size() * sizeof(std::int16_t) + card_memory_bytes();
}

bool MachineState::shares_card_memory_with(const MachineState& other) const {
    return has_card_ && card_.memory && card_.memory == other.card_.memory;
}

}  // namespace gloamwick::pc
