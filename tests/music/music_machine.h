// A machine for the music tests: a PC (with the card at 240h unless told otherwise), fresh
// music and clock states, a port trace, and a reading of that trace as card register
// operations.
#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "hardware/hardware.h"
#include "music/music_start.h"
#include "music/music_state.h"
#include "pc/pc.h"

namespace gloamwick::testing {

struct MusicMachine {
    MusicMachine(const MusicMachine&) = delete;  // the trace and the clock hold its address
    explicit MusicMachine(std::optional<std::uint16_t> card_base = 0x240, std::uint32_t memory = 1u << 20) {
        pc::PcConfig config;
        config.card_base = card_base;
        config.card_memory_bytes = memory;
        pc = std::make_unique<pc::Pc>(config);
        pc->set_trace([this](const pc::PortAccess& a) { trace.push_back(a); });
    }
    // As start-up does: the music prepared on the card, then the clock that fits.
    bool start_music() {
        const bool card = music_start(*pc, music);
        if (card)
            install_clock(*pc, clock, music);
        else
            install_silent_clock(*pc, clock);
        return card;
    }
    void use_module(const std::vector<std::uint8_t>& bytes) {
        module = bytes;
        music.module = module.data();
        music.module_size = static_cast<std::uint32_t>(module.size());
    }
    // The trace as card operations at `base`, from access `from` on: "voice V",
    // "w8 RR VV", "w16 RR VVVV", "r8 RR", "delay" (seven reads of 300h), "mix VV",
    // "poke"/"peek" for 3X7, "in BBB" for other reads, "out PPP VV" for other writes.
    std::vector<std::string> operations(std::uint16_t base = 0x240, std::size_t from = 0) const {
        std::vector<std::string> out;
        char text[48];
        for (std::size_t i = from; i < trace.size(); ++i) {
            const pc::PortAccess& a = trace[i];
            const int offset = a.port - base;
            if (a.port == bus_delay_port) {
                std::size_t n = 0;
                while (i + n < trace.size() && trace[i + n].port == bus_delay_port) ++n;
                for (std::size_t d = 0; d < n / 7; ++d) out.push_back("delay");
                if (n % 7) out.push_back("short delay");
                i += n - 1;
                continue;
            }
            if (a.direction == pc::PortDirection::out8 && offset == gf1::voice_select_port) {
                std::snprintf(text, sizeof text, "voice %u", a.value);
            } else if (a.direction == pc::PortDirection::out8 && offset == gf1::register_select_port && i + 1 < trace.size()) {
                const pc::PortAccess& b = trace[i + 1];
                if (b.port == base + gf1::data_high_port && b.direction == pc::PortDirection::out8)
                    std::snprintf(text, sizeof text, "w8 %02x %02x", a.value, b.value);
                else if (b.port == base + gf1::data_low_port && b.direction == pc::PortDirection::out16)
                    std::snprintf(text, sizeof text, "w16 %02x %04x", a.value, b.value);
                else if (b.port == base + gf1::data_high_port && b.direction == pc::PortDirection::in8)
                    std::snprintf(text, sizeof text, "r8 %02x", a.value);
                else
                    std::snprintf(text, sizeof text, "select %02x", a.value);
                if (text[0] != 's') ++i;
            } else if (a.direction == pc::PortDirection::out8 && offset == gf1::memory_data_port) {
                std::snprintf(text, sizeof text, "poke %02x", a.value);
            } else if (a.direction == pc::PortDirection::in8 && offset == gf1::memory_data_port) {
                std::snprintf(text, sizeof text, "peek");
            } else if (a.direction == pc::PortDirection::out8 && offset == gf1::mix_control_port) {
                std::snprintf(text, sizeof text, "mix %02x", a.value);
            } else if (a.direction == pc::PortDirection::in8) {
                std::snprintf(text, sizeof text, "in %03x", a.port);
            } else {
                std::snprintf(text, sizeof text, "out %03x %02x", a.port, a.value);
            }
            out.push_back(text);
        }
        return out;
    }

    std::unique_ptr<pc::Pc> pc;
    MusicState music;
    ClockState clock;
    std::vector<pc::PortAccess> trace;
    std::vector<std::uint8_t> module;
};

}  // namespace gloamwick::testing
