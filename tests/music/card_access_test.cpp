// Finding the card, resetting it and the small voice operations, as port traces and as
// the state the card is left in.
#include <gtest/gtest.h>

#include "hardware/hardware.h"
#include "music/gus.h"
#include "music_machine.h"

namespace gloamwick {
namespace {

using testing::MusicMachine;
using Ops = std::vector<std::string>;

// One probe as the card sees it, at any base: reset held, two delays, run, the three
// card memory writes around one read, reset held again.
Ops probe_operations() {
    return {"w8 4c 00", "delay", "delay", "w8 4c 01",
            "w16 43 0000", "w8 44 00", "poke aa",
            "w16 43 0000", "w8 44 01", "poke 55",
            "w16 43 0000", "w8 44 00", "peek",
            "w16 43 0000", "w8 44 00", "poke 00",
            "w8 4c 00"};
}

// Whether a port is one of the bases a card may sit at.
bool is_card_base(int port) {
    return port >= gf1::first_base && port <= gf1::last_base && port % gf1::base_step == 0;
}

// The probes' operations at each base, in order, from the machine's trace.
std::vector<std::uint16_t> probed_bases(const MusicMachine& m) {
    std::vector<std::uint16_t> bases;
    for (const pc::PortAccess& a : m.trace) {
        const auto base = static_cast<std::uint16_t>(a.port - gf1::register_select_port);
        if (a.direction == pc::PortDirection::out8 && is_card_base(base) && a.value == gf1::reset)
            if (bases.empty() || bases.back() != base) bases.push_back(base);
    }
    return bases;
}

TEST(Detection, FindsTheCardAtEachBaseAfterProbingTheOnesBelow) {
    for (std::uint16_t base = gf1::first_base; base <= gf1::last_base; base += gf1::base_step) {
        MusicMachine m(base);
        gus_detect(*m.pc, m.music);
        EXPECT_EQ(m.music.gus_present, 1);
        EXPECT_EQ(m.music.gus_base, base);
        std::vector<std::uint16_t> expected;
        for (std::uint16_t b = gf1::first_base; b <= base; b += gf1::base_step) expected.push_back(b);
        EXPECT_EQ(probed_bases(m), expected);
    }
}

TEST(Detection, EachProbeIsTheSameSequenceAtItsBase) {
    MusicMachine m(0x240);
    gus_detect(*m.pc, m.music);
    // Four probes of 17 operations (delays counted whole): 0x210, 0x220, 0x230, 0x240.
    for (std::uint16_t base = gf1::first_base; base <= 0x240; base += gf1::base_step) {
        Ops ops;
        for (const std::string& op : m.operations(base)) {
            if (op.rfind("w", 0) == 0 || op == "delay" || op.rfind("poke", 0) == 0 || op == "peek") ops.push_back(op);
        }
        // Other bases' accesses decode as plain in/out lines; keep this base's probe only.
        Ops mine;
        for (std::size_t i = 0; i + probe_operations().size() <= ops.size(); ++i) {
            if (Ops(ops.begin() + static_cast<long>(i), ops.begin() + static_cast<long>(i + probe_operations().size())) ==
                probe_operations()) {
                mine = probe_operations();
                break;
            }
        }
        EXPECT_EQ(mine, probe_operations()) << std::hex << base;
    }
    // The read-back at 240h found the first byte; at the empty bases the bus read 0xFF.
    std::vector<std::uint8_t> reads;
    for (const pc::PortAccess& a : m.trace)
        if (a.direction == pc::PortDirection::in8 && is_card_base(a.port - gf1::memory_data_port)) reads.push_back(static_cast<std::uint8_t>(a.value));
    EXPECT_EQ(reads, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xAA}));
}

TEST(Detection, WithoutACardSixProbesAndNothingElse) {
    MusicMachine m(std::nullopt);
    gus_detect(*m.pc, m.music);
    EXPECT_EQ(m.music.gus_present, 0);
    EXPECT_EQ(probed_bases(m), (std::vector<std::uint16_t>{0x210, 0x220, 0x230, 0x240, 0x250, 0x260}));
    // A probe is 40 port accesses: five register writes of two, fourteen delay reads,
    // four memory accesses of one (three writes, one read) after their address set-up of
    // four each.
    EXPECT_EQ(m.trace.size(), 6u * 40);
}

// A device at 220h whose memory decodes only 16 address bits: the byte written at
// 0x10000 lands on address 0, so the read-back is 0x55.
class AliasingDevice final : public pc::PortDevice {
public:
    static constexpr std::uint16_t base = 0x220;
    std::span<const pc::PortRange> ports() const override { return port_map_; }
    std::uint8_t read8(std::uint16_t port) override {
        if (port == base + gf1::data_high_port) return registers_[select_];
        if (port == base + gf1::memory_data_port) return memory_[address_low_];
        return 0xFF;
    }
    void write8(std::uint16_t port, std::uint8_t value) override {
        if (port == base + gf1::register_select_port) select_ = value;
        if (port == base + gf1::data_low_port && select_ == gf1::memory_address_low)
            address_low_ = static_cast<std::uint16_t>((address_low_ & 0xFF00) | value);
        if (port == base + gf1::data_high_port) {
            if (select_ == gf1::memory_address_low) address_low_ = static_cast<std::uint16_t>((address_low_ & 0x00FF) | (value << 8));
            else registers_[select_] = value;
        }
        if (port == base + gf1::memory_data_port) memory_[address_low_] = value;
    }

private:
    const std::array<pc::PortRange, 2> port_map_{{{base, base + gf1::ports_span - 1}, {base + gf1::high_ports_offset, base + gf1::high_ports_offset + gf1::ports_span - 1}}};
    std::uint8_t select_ = 0;
    std::uint16_t address_low_ = 0;
    std::uint8_t registers_[256] = {};
    std::uint8_t memory_[65536] = {};
};

TEST(Detection, MemoryThatFoldsAt64KBIsNotTakenForACard) {
    for (const bool real_card_at_240 : {false, true}) {
        MusicMachine m(real_card_at_240 ? std::optional<std::uint16_t>(0x240) : std::nullopt);
        auto device = std::make_unique<AliasingDevice>();
        m.pc->bus().install(*device);
        gus_detect(*m.pc, m.music);
        EXPECT_EQ(m.music.gus_present, real_card_at_240 ? 1 : 0);
        if (real_card_at_240) {
            EXPECT_EQ(m.music.gus_base, 0x240);
        }
    }
}

TEST(Detection, AfterASuccessfulProbeTheCardStaysHeldInReset) {
    MusicMachine m;
    gus_detect(*m.pc, m.music);
    EXPECT_EQ(m.pc->card()->reset_register(), gf1::reset_hold);
}

// The reset's operations, in the order the card is taken through them.
Ops reset_operations() {
    Ops ops = {"w8 4c 00", "in 240", "in 240", "in 240", "in 240", "in 240", "in 240",
               "w8 4c 01", "in 240", "in 240", "in 240", "in 240", "in 240", "in 240",
               "w8 41 00", "w8 45 00", "w8 49 00", "w8 0e cf",
               "in 246", "r8 41", "r8 49", "r8 8f"};
    char text[24];
    for (int v = 31; v >= 0; --v) {
        std::snprintf(text, sizeof text, "voice %d", v);
        ops.insert(ops.end(), {text, "w8 00 03", "w8 0d 03"});
    }
    ops.insert(ops.end(), {"r8 41", "r8 49", "r8 8f", "w8 4c 07"});
    for (int v = 0; v < 16; ++v) {
        std::snprintf(text, sizeof text, "voice %d", v);
        ops.insert(ops.end(), {text, "w8 06 3f", "w16 09 1500"});
    }
    return ops;
}

TEST(Reset, IsTheDocumentedSequence) {
    MusicMachine m;
    m.music.gus_base = 0x240;
    gus_reset(*m.pc, m.music);
    EXPECT_EQ(m.operations(), reset_operations());
}

// What a reset leaves: running with output and interrupts on, 16 voices, all 32 stopped
// with their ramps stopped, voices 0-15 at the quietest volume.
void expect_reset_state(const pc::Gf1& card, const char* when) {
    EXPECT_EQ(card.reset_register(), gf1::reset_bits) << when;
    EXPECT_EQ(card.active_voices(), 16u) << when;
    for (std::uint32_t v = 0; v < 32; ++v) {
        const pc::Gf1Voice voice = card.voice(v);
        EXPECT_EQ(voice.voice_control & gf1::control_stop_bits, gf1::control_stop_bits) << when << " voice " << v;
        EXPECT_EQ(voice.volume_control & gf1::control_stop_bits, gf1::control_stop_bits) << when << " voice " << v;
        if (v < 16) {
            EXPECT_EQ(voice.volume, 0x1500) << when << " voice " << v;
        }
    }
}

TEST(Reset, TwiceLeavesTheSameState) {
    MusicMachine m;
    m.music.gus_base = 0x240;
    gus_reset(*m.pc, m.music);
    expect_reset_state(*m.pc->card(), "first reset");
    // Something plays between the two resets.
    for (std::uint8_t v = 0; v < 20; ++v) {
        select_voice(*m.pc, m.music, v);
        gus_write16(*m.pc, m.music, gf1::current_volume, 0xE000);
        gus_write16(*m.pc, m.music, gf1::frequency_control, 500);
        gus_write16(*m.pc, m.music, gf1::end_high, 0x0100);
        gus_write8(*m.pc, m.music, gf1::voice_control, gf1::control_loop);
    }
    m.pc->run_until(100'000);
    gus_reset(*m.pc, m.music);
    expect_reset_state(*m.pc->card(), "second reset");
}

TEST(StopVoice, KeepsTheModeBitsAndClearsOnlyTheEndInterrupt) {
    struct Case { std::uint8_t control; std::uint8_t written; const char* why; };
    const Case cases[] = {
        {0x08, 0x0B, "a looping voice keeps its loop bit"},
        {0x28, 0x0B, "the end interrupt goes, the loop stays"},
        {0x00, 0x03, "a one-shot voice"},
        {0x18, 0x1B, "a two-way loop keeps both bits"},
    };
    for (const Case& c : cases) {
        MusicMachine m;
        m.music.gus_base = 0x240;
        select_voice(*m.pc, m.music, 4);
        gus_write8(*m.pc, m.music, gf1::voice_control, c.control);
        const std::size_t from = m.trace.size();
        stop_voice(*m.pc, m.music);
        char text[16];
        std::snprintf(text, sizeof text, "w8 00 %02x", c.written);
        EXPECT_EQ(m.operations(0x240, from), (Ops{"r8 80", text, "delay", text})) << c.why;
        EXPECT_EQ(m.pc->card()->voice(4).voice_control, c.written) << c.why;
    }
}

TEST(VoiceHelpers, SelectPanAndMixControl) {
    MusicMachine m;
    m.music.gus_base = 0x240;
    select_voice(*m.pc, m.music, 9);
    set_pan(*m.pc, m.music, 12);
    set_mix_control(*m.pc, m.music, 0);
    EXPECT_EQ(m.operations(), (Ops{"voice 9", "w8 0c 0c", "mix 00"}));
    EXPECT_EQ(m.pc->card()->voice(9).pan, 12);
    EXPECT_EQ(m.pc->card()->mix_control(), 0);
}

}  // namespace
}  // namespace gloamwick
