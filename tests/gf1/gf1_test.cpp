// The GF1 card through its ports, as a program drives it: card memory, register read-back,
// the output rate and the time a write takes effect, and the mixer's voices measured from
// the output frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "hardware/hardware.h"
#include "pc/pc.h"

namespace gloamwick::pc {
namespace {

constexpr std::uint16_t base = 0x240;
constexpr std::uint16_t register_select = base + gf1::register_select_port;
constexpr std::uint16_t data_word = base + gf1::data_low_port;
constexpr std::uint16_t data_high = base + gf1::data_high_port;
constexpr std::uint16_t memory_data = base + gf1::memory_data_port;

// Collects every frame the card renders.
struct Recorder final : Gf1Output {
    void take(const std::int16_t* frames, std::size_t count, std::uint32_t voices) override {
        samples.insert(samples.end(), frames, frames + 2 * count);
        active_voices = voices;
    }
    std::size_t frames() const { return samples.size() / 2; }
    std::int16_t left(std::size_t i) const { return samples[2 * i]; }
    std::int16_t right(std::size_t i) const { return samples[2 * i + 1]; }
    std::vector<std::int16_t> samples;
    std::uint32_t active_voices = 0;
};

// A machine with a card at 240h, a recorder on its output, and the register protocol.
struct Card {
    explicit Card(std::uint32_t memory = 1u << 20) {
        PcConfig config;
        config.card_base = base;
        config.card_memory_bytes = memory;
        pc = std::make_unique<Pc>(config);
        pc->card()->set_output(&out);
    }
    void write8(std::uint8_t reg, std::uint8_t value) {
        pc->out8(register_select, reg);
        pc->out8(data_high, value);
    }
    void write16(std::uint8_t reg, std::uint16_t value) {
        pc->out8(register_select, reg);
        pc->out16(data_word, value);
    }
    std::uint8_t read8(std::uint8_t reg) {
        pc->out8(register_select, reg);
        return pc->in8(data_high);
    }
    std::uint16_t read16(std::uint8_t reg) {
        pc->out8(register_select, reg);
        const std::uint8_t low = pc->in8(data_word);
        return static_cast<std::uint16_t>(low | (pc->in8(data_high) << 8));
    }
    void poke(std::uint32_t address, std::uint8_t value) {
        write16(gf1::memory_address_low, static_cast<std::uint16_t>(address));
        write8(gf1::memory_address_high, static_cast<std::uint8_t>(address >> 16));
        pc->out8(memory_data, value);
    }
    std::uint8_t peek(std::uint32_t address) {
        write16(gf1::memory_address_low, static_cast<std::uint16_t>(address));
        write8(gf1::memory_address_high, static_cast<std::uint8_t>(address >> 16));
        return pc->in8(memory_data);
    }
    // Running, output on, line out on, `voices` active, every voice stopped and silent.
    void run_state(std::uint8_t voices = 16) {
        write8(gf1::reset, gf1::reset_run | gf1::reset_output_enable | gf1::reset_irq_enable);
        pc->out8(base + gf1::mix_control_port, 0x00);  // line in and out on
        write8(gf1::active_voices, gf1::active_voices_value(voices));
        for (std::uint8_t v = 0; v < 32; ++v) {
            pc->out8(base + gf1::voice_select_port, v);
            write8(gf1::voice_control, gf1::control_stop_bits);
            write8(gf1::volume_control, gf1::control_stop_bits);
            write16(gf1::current_volume, 0x0000);
        }
    }
    // Starts voice `v` on [start, end) at frequency `fc`, volume word, pan and mode.
    void start_voice(std::uint8_t v, std::uint32_t start, std::uint32_t end, std::uint16_t fc,
                     std::uint16_t volume, std::uint8_t pan, std::uint8_t mode) {
        pc->out8(base + gf1::voice_select_port, v);
        write16(gf1::frequency_control, fc);
        write16(gf1::current_volume, volume);
        write8(gf1::pan, pan);
        write16(gf1::current_high, static_cast<std::uint16_t>(start >> 7));
        write16(gf1::current_low, static_cast<std::uint16_t>((start & 0x7F) << 9));
        write16(gf1::start_high, static_cast<std::uint16_t>(start >> 7));
        write16(gf1::start_low, static_cast<std::uint16_t>((start & 0x7F) << 9));
        write16(gf1::end_high, static_cast<std::uint16_t>(end >> 7));
        write16(gf1::end_low, static_cast<std::uint16_t>((end & 0x7F) << 9));
        write8(gf1::voice_control, mode);
    }
    // Frame k of the 16-voice rate falls at k x 16 x 1,193,182 / 617,400 PIT clocks; this
    // is that time rounded down, and run_until(frame_time(k)) renders frames 0 to k - 1.
    static PitClock frame_time(std::uint64_t k) { return k * 16 * pit::input_hz / gf1::mixing_clock_hz; }
    static bool frame_before(std::uint64_t k, PitClock t) { return k * 16 * pit::input_hz < t * gf1::mixing_clock_hz; }
    void run_frames(std::uint64_t k) { pc->run_until(frame_time(out.frames() + k)); }

    Recorder out;
    std::unique_ptr<Pc> pc;
};

TEST(Gf1Memory, BytesGoWhereTheAddressRegistersPoint) {
    Card card;
    struct Case { std::uint32_t address; std::uint8_t value; const char* why; };
    const Case cases[] = {
        {0x00000, 0xAA, "the probe's first byte"},
        {0x10000, 0x55, "64 KB up is its own byte on a 1 MB card"},
        {0x0FFFF, 0x12, "the last byte below 64 KB"},
        {0xFFFFF, 0x34, "the last byte of 1 MB"},
        {0x4E30, 0x99, "a sample address"},
    };
    for (const Case& c : cases) card.poke(c.address, c.value);
    for (const Case& c : cases) EXPECT_EQ(card.peek(c.address), c.value) << c.why;
}

TEST(Gf1Memory, OnlyTwentyAddressBitsReachTheMemory) {
    Card card;
    card.poke(0x00123, 0x77);
    // Bits 20-23 of the high byte are not decoded: 0x100123 is 0x00123.
    card.write16(gf1::memory_address_low, 0x0123);
    card.write8(gf1::memory_address_high, 0x10);
    EXPECT_EQ(card.pc->in8(memory_data), 0x77);
}

TEST(Gf1Memory, AddressesAboveTheFittedMemoryHoldNothing) {
    Card card(256 * 1024);
    card.poke(0x00000, 0xAA);
    card.poke(0x40000, 0x55);  // the second bank: not fitted
    EXPECT_EQ(card.peek(0x00000), 0xAA) << "no bank folds onto the first";
    EXPECT_EQ(card.peek(0x40000), 0xFF) << "an empty bank reads as an undriven bus";
}

TEST(Gf1Registers, ReadBackAsTheCardHoldsThem) {
    Card card;
    card.pc->out8(base + gf1::voice_select_port, 5);
    card.write16(gf1::current_high, 0x007C);
    card.write16(gf1::current_low, 0x6000);
    EXPECT_EQ(card.read16(gf1::current_high + gf1::read_offset), 0x007C);
    EXPECT_EQ(card.read16(gf1::current_low + gf1::read_offset), 0x6000);
    card.write8(gf1::voice_control, 0x28);
    EXPECT_EQ(card.read8(gf1::voice_control + gf1::read_offset), 0x28);
    card.write8(gf1::pan, 0x1C);
    EXPECT_EQ(card.read8(gf1::pan + gf1::read_offset), 0x0C) << "pan has four bits";
    // Another voice keeps its own registers.
    card.pc->out8(base + gf1::voice_select_port, 6);
    EXPECT_EQ(card.read8(gf1::voice_control + gf1::read_offset), 0x03) << "voices power up stopped";
    EXPECT_EQ(card.read16(gf1::current_high + gf1::read_offset), 0x0000);
    // Byte-wise writes of a 16-bit register through 3X4 and 3X5 equal one word write.
    card.pc->out8(register_select, gf1::frequency_control);
    card.pc->out8(data_word, 0x34);
    card.pc->out8(data_high, 0x12);
    EXPECT_EQ(card.read16(gf1::frequency_control + gf1::read_offset), 0x1234);
    card.write8(gf1::active_voices, 0xCF);
    EXPECT_EQ(card.read8(gf1::active_voices + gf1::read_offset), 0xCF);
    card.write8(gf1::reset, gf1::reset_run | gf1::reset_output_enable | gf1::reset_irq_enable);
    EXPECT_EQ(card.read8(gf1::reset), gf1::reset_run | gf1::reset_output_enable | gf1::reset_irq_enable);
}

TEST(Gf1Timing, ActiveVoicesSetTheOutputRateExactly) {
    struct Case { std::uint8_t active_register; std::uint32_t voices; std::uint64_t frames_in_two_seconds; };
    const Case cases[] = {
        {0xCF, 16, 77'175},   // 38,587.5 Hz
        {0xCD, 14, 88'200},   // 44,100 Hz
        {0xDF, 32, 38'588},   // 19,293.75 Hz, the last frame at 1.99997 s
        {0xC0, 14, 88'200},   // fewer than 14 run as 14
    };
    for (const Case& c : cases) {
        Card card;
        card.run_state();
        card.write8(gf1::active_voices, c.active_register);
        card.pc->run_until(2 * pit::input_hz);
        EXPECT_EQ(card.pc->card()->active_voices(), c.voices);
        // The run_state writes happen at time 0 before any frame: all frames at the new rate.
        EXPECT_EQ(card.out.frames(), c.frames_in_two_seconds) << int(c.active_register);
    }
    Card card;
    card.run_state();
    EXPECT_EQ(card.pc->card()->output_rate_rounded(), 38'588u);
    // No drift: an hour of output is exactly 3,600 x 38,587.5 frames.
    card.pc->run_until(3600ull * pit::input_hz);
    EXPECT_EQ(card.pc->card()->frames_rendered(), 138'915'000u);
}

TEST(Gf1Timing, AWriteAtTimeTIsHeardFromTheFirstFrameAtOrAfterT) {
    // A time between two frames, the time of a frame that falls on a whole clock (frame
    // 77,175 at 2 s), and the clock just after it.
    for (const PitClock t : {PitClock{10'000}, PitClock{2 * pit::input_hz}, PitClock{2 * pit::input_hz + 1}}) {
        Card card;
        card.run_state();
        card.poke(0x100, 0x40);  // 0.5 of full scale, held by a voice that does not move
        card.start_voice(0, 0x100, 0x200, 0, 0x0000, 0, gf1::control_loop);
        card.pc->run_until(t);
        card.write16(gf1::current_volume, 0xFFF0);
        card.pc->run_until(t + 2000);
        std::size_t first_loud = 0;
        while (first_loud < card.out.frames() && card.out.left(first_loud) == 0) ++first_loud;
        ASSERT_LT(first_loud, card.out.frames());
        EXPECT_FALSE(Card::frame_before(first_loud, t)) << "a frame before T heard the write";
        EXPECT_TRUE(Card::frame_before(first_loud - 1, t)) << "the first frame at or after T did not";
    }
}

TEST(Gf1Voices, WithoutAListenerEveryVoiceStepsAsItDoesWhenHeard) {
    // Nobody hears a card without a listener, so it only steps its voices; they must stand
    // exactly where a heard card's do, frame after frame: one-shots reaching their ends
    // (with and without the end interrupt), loops, fractional and zero steps, a voice
    // already at its end, and the frame-by-frame kinds (16-bit, backwards, ramping).
    Card heard, unheard;
    unheard.pc->card()->set_output(nullptr);
    for (Card* card : {&heard, &unheard}) {
        card->run_state();
        for (std::uint32_t a = 0; a < 0x4000; ++a) card->poke(0x10000 + a, static_cast<std::uint8_t>(a * 37));
        struct Voice { std::uint8_t v; std::uint32_t start, end; std::uint16_t fc; std::uint8_t mode; };
        const Voice voices[] = {
            {0, 0x10000, 0x10100, 1024, 0},                           // one byte a frame to its end
            {1, 0x10000, 0x10800, 1373, gf1::control_irq_enable},     // fractional steps, end interrupt
            {2, 0x10100, 0x10140, 3000, gf1::control_loop},           // a short loop, several bytes a frame
            {3, 0x10200, 0x13000, 1, 0},                              // the smallest step
            {4, 0x10300, 0x10300, 700, 0},                            // starts at its end
            {5, 0x10400, 0x10500, 0, 0},                              // a zero step never gets there
            {6, 0x10600, 0x10900, 900, gf1::control_16bit},           // 16-bit samples
            {7, 0x10900, 0x10A00, 1100, gf1::control_loop | gf1::control_backwards},  // looping backwards
        };
        for (const Voice& v : voices) card->start_voice(v.v, v.start, v.end, v.fc, 0xC000, 7, v.mode);
        card->pc->out8(base + gf1::voice_select_port, 8);
        card->start_voice(8, 0x10000, 0x12000, 800, 0x4000, 3, gf1::control_loop);
        card->write8(gf1::ramp_rate, 0x3F);
        card->write8(gf1::ramp_start, 0x10);
        card->write8(gf1::ramp_end, 0xE0);
        card->write8(gf1::volume_control, 0x00);  // ramp up
    }
    PitClock time = 0;
    for (const std::uint64_t frames : {1u, 7u, 300u, 1023u, 1u, 5000u, 20000u}) {
        time += Card::frame_time(frames);
        heard.pc->run_until(time);
        unheard.pc->run_until(time);
        for (std::uint32_t v = 0; v < 16; ++v) {
            const Gf1Voice a = heard.pc->card()->voice(v), b = unheard.pc->card()->voice(v);
            EXPECT_EQ(a.current, b.current) << "voice " << v << " at time " << time;
            EXPECT_EQ(a.voice_control, b.voice_control) << "voice " << v << " at time " << time;
            EXPECT_EQ(a.wave_irq_pending, b.wave_irq_pending) << "voice " << v << " at time " << time;
            EXPECT_EQ(a.volume, b.volume) << "voice " << v << " at time " << time;
            EXPECT_EQ(a.volume_control, b.volume_control) << "voice " << v << " at time " << time;
        }
    }
    EXPECT_GT(heard.out.frames(), 20000u);
    const Gf1Voice stopped = heard.pc->card()->voice(0), moving = heard.pc->card()->voice(3);
    EXPECT_EQ(stopped.voice_control & gf1::control_stopped, gf1::control_stopped) << "the one-shot reached its end";
    EXPECT_EQ(moving.voice_control & gf1::control_stopped, 0) << "the slowest voice still plays";
}

TEST(Gf1Voices, AOneShotVoiceStopsAtItsEndAndFallsSilent) {
    Card card;
    card.run_state();
    for (std::uint32_t a = 0x1000; a < 0x1010; ++a) card.poke(a, 0x40);
    card.poke(0x1010, 0x40);  // what lies past the end is never heard
    card.start_voice(3, 0x1000, 0x1010, 1024, 0xFFF0, 0, 0);  // one byte a frame
    card.run_frames(15);
    card.pc->out8(base + gf1::voice_select_port, 3);
    EXPECT_EQ(card.read8(gf1::voice_control + gf1::read_offset) & gf1::control_stopped, 0) << "still playing after 15 of its 16 bytes";
    card.run_frames(10);
    EXPECT_EQ(card.read8(gf1::voice_control + gf1::read_offset) & gf1::control_stopped, gf1::control_stopped) << "reads back stopped at its end";
    EXPECT_EQ(card.read16(gf1::current_high + gf1::read_offset), 0x1010 >> 7);
    EXPECT_EQ(card.read16(gf1::current_low + gf1::read_offset), (0x1010 & 0x7F) << 9) << "and stands at its end address";
    for (std::size_t i = 0; i < 16; ++i) EXPECT_GT(card.out.left(i), 16000) << i;
    for (std::size_t i = 16; i < card.out.frames(); ++i) EXPECT_EQ(card.out.left(i), 0) << i;
}

TEST(Gf1Voices, ALoopingVoicePlaysOnBetweenItsLoopPoints) {
    Card card;
    card.run_state();
    // A 4-byte loop 10, 20, 30, 40 after a 2-byte lead-in of -100, stepped 1 byte a frame.
    const std::int8_t bytes[] = {-100, -100, 10, 20, 30, 40};
    for (std::uint32_t i = 0; i < 6; ++i) card.poke(0x2000 + i, static_cast<std::uint8_t>(bytes[i]));
    card.start_voice(0, 0x2000, 0x2006, 1024, 0xFFF0, 0, gf1::control_loop);
    card.pc->out8(base + gf1::voice_select_port, 0);
    card.write16(gf1::start_high, 0x2002 >> 7);
    card.write16(gf1::start_low, (0x2002 & 0x7F) << 9);
    card.run_frames(40);
    card.pc->out8(base + gf1::voice_select_port, 0);
    EXPECT_EQ(card.read8(gf1::voice_control + gf1::read_offset) & gf1::control_stopped, 0) << "a looping voice never stops";
    const int expected[] = {-100, -100, 10, 20, 30, 40, 10, 20, 30, 40, 10};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_NEAR(card.out.left(i), expected[i] * 256, 100) << i;
}

TEST(Gf1Voices, SamplesAreInterpolatedBetweenBytes) {
    Card card;
    card.run_state();
    card.poke(0x3000, 0);
    card.poke(0x3001, 64);
    card.poke(0x3002, static_cast<std::uint8_t>(-64));
    card.start_voice(0, 0x3000, 0x3100, 256, 0xFFF0, 0, 0);  // a quarter byte a frame
    card.run_frames(9);
    // Full volume and hard-left pan pass the sample at 511/512 x 32767/32768 of its level.
    const double scale = 511.0 / 512 * 32767 / 32768;
    const double expected[] = {0, 4096, 8192, 12288, 16384, 8192, 0, -8192, -16384};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_NEAR(card.out.left(i), expected[i] * scale, 1.0) << i;
}

TEST(Gf1Voices, VolumeFollowsTheLogarithmicLaw) {
    // 2^e x (1 + m / 256) against the loudest word 0xFFF0: each exponent step is 6 dB.
    struct Case { std::uint16_t word; double gain; };
    const Case cases[] = {
        {0xFFF0, 511.0 / 512},
        {0xF800, 0.75},
        {0xF000, 0.5},
        {0xE000, 0.25},
        {0xEF40, 500.0 / 1024},    // VolumeTable's 64
        {0xE028, 258.0 / 1024},    // VolumeTable's 32: about half of 64
        {0x8000, 1.0 / 256},
        {0x1500, 336.0 / (1u << 23)},  // VolumeTable's 0: near silence
    };
    for (const Case& c : cases) {
        Card card;
        card.run_state();
        card.poke(0x100, 0x7F);
        card.start_voice(0, 0x100, 0x200, 0, c.word, 0, gf1::control_loop);
        card.run_frames(4);
        const double expected = 127 * 256 * c.gain * 32767 / 32768;
        EXPECT_NEAR(card.out.left(3), expected, 1.0) << std::hex << c.word;
    }
}

TEST(Gf1Voices, SixteenPanPositionsFromHardLeftToHardRight) {
    struct Case { std::uint8_t pan; double left, right; };
    const Case cases[] = {
        {0, 1.0, 0.0},
        {7, std::sqrt(0.5), std::sqrt(0.5)},
        {15, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        Card card;
        card.run_state();
        card.poke(0x100, 0x40);
        card.start_voice(0, 0x100, 0x200, 0, 0xFFF0, c.pan, gf1::control_loop);
        card.run_frames(2);
        const double level = 16384 * 511.0 / 512;
        EXPECT_NEAR(card.out.left(1), level * c.left, 2.0) << int(c.pan);
        EXPECT_NEAR(card.out.right(1), level * c.right, 2.0) << int(c.pan);
    }
    // Between the ends the balance moves one way, step by step.
    int last_left = 1 << 30;
    for (std::uint8_t pan = 0; pan < 16; ++pan) {
        Card card;
        card.run_state();
        card.poke(0x100, 0x40);
        card.start_voice(0, 0x100, 0x200, 0, 0xFFF0, pan, gf1::control_loop);
        card.run_frames(2);
        EXPECT_LT(card.out.left(1), last_left) << int(pan);
        last_left = card.out.left(1);
    }
}

TEST(Gf1Voices, TheMixSaturatesAtSixteenBits) {
    struct Case { std::uint8_t byte; std::int16_t expected; };
    for (const Case& c : {Case{0x7F, 32767}, Case{0x80, -32768}}) {
        Card card;
        card.run_state();
        card.poke(0x100, c.byte);
        for (std::uint8_t v = 0; v < 3; ++v) card.start_voice(v, 0x100, 0x200, 0, 0xFFF0, 0, gf1::control_loop);
        card.run_frames(2);
        EXPECT_EQ(card.out.left(1), c.expected);
        EXPECT_EQ(card.out.right(1), 0);
    }
}

TEST(Gf1Voices, NothingIsHeardInResetWithOutputOffOrFromInactiveVoices) {
    struct Case { std::uint8_t reset; std::uint8_t mix; std::uint8_t voice; const char* why; };
    const Case cases[] = {
        {gf1::reset_hold, 0, 0, "held in reset"},
        {gf1::reset_run, 0, 0, "output (DAC) disabled"},
        {gf1::reset_bits, gf1::mix_line_out_disable, 0, "line out disabled in the mix control"},
        {gf1::reset_bits, 0, 20, "voice 20 with 16 voices active"},
    };
    for (const Case& c : cases) {
        Card card;
        card.run_state();
        card.poke(0x100, 0x40);
        card.start_voice(c.voice, 0x100, 0x200, 0, 0xFFF0, 0, gf1::control_loop);
        card.write8(gf1::reset, c.reset);
        card.pc->out8(base + gf1::mix_control_port, c.mix);
        card.run_frames(10);
        for (std::size_t i = 0; i < card.out.frames(); ++i) ASSERT_EQ(card.out.left(i), 0) << c.why;
    }
}

// A looped single cycle of a 32-byte saw: the pitch measured from the output's rising
// zero crossings over ten seconds is 38,587.5 x fc / 1024 / 32 Hz within a cent.
TEST(Gf1Voices, PitchFollowsFrequencyControl) {
    for (const std::uint16_t fc : {std::uint16_t{219}, std::uint16_t{370}, std::uint16_t{1045}, std::uint16_t{3321}}) {
        Card card;
        card.run_state();
        for (std::uint32_t i = 0; i < 32; ++i) card.poke(0x4000 + i, static_cast<std::uint8_t>(std::int8_t(i * 8 - 124)));
        card.start_voice(0, 0x4000, 0x4020, fc, 0xFFF0, 0, gf1::control_loop);
        card.pc->run_until(10ull * pit::input_hz);
        std::vector<double> crossings;
        for (std::size_t i = 1; i < card.out.frames(); ++i) {
            const int a = card.out.left(i - 1), b = card.out.left(i);
            if (a > 0 && b <= 0) crossings.push_back(double(i - 1) + double(a) / (a - b));  // the saw's fall
        }
        ASSERT_GT(crossings.size(), 10u);
        const double measured = (crossings.size() - 1) / ((crossings.back() - crossings.front()) / 38587.5);
        const double expected = 38587.5 * fc / 1024 / 32;
        EXPECT_LT(std::abs(1200 * std::log2(measured / expected)), 1.0) << fc << ": " << measured << " Hz";
    }
}

// The card's other playing modes, from the same voice registers: backwards, two-way loops
// and 16-bit samples, each read as the byte sequence it sounds (one step a frame).
TEST(Gf1Voices, BackwardsTwoWayLoopsAndSixteenBitSamples) {
    struct Case { std::uint8_t mode; std::vector<int> expected; const char* why; };
    const Case cases[] = {
        {gf1::control_loop | gf1::control_bidirectional, {1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3}, "two-way loop: turns on the end and on the start, reflected about them"},
        {gf1::control_loop | gf1::control_backwards, {4, 3, 2, 1, 4, 3, 2, 1, 4}, "backwards loop from the end towards the start"},
        {gf1::control_backwards, {4, 3, 2, 1, 0, 0}, "backwards one-shot: stops at the start"},
    };
    for (const Case& c : cases) {
        Card card;
        card.run_state();
        for (std::uint32_t i = 0; i < 5; ++i) card.poke(0x5000 + i, static_cast<std::uint8_t>(i * 16));  // 0, 16, 32, 48, 64
        const std::uint32_t begin = c.mode & gf1::control_backwards ? 0x5004 : 0x5001;
        card.start_voice(0, begin, 0x5004, 1024, 0xFFF0, 0, c.mode);
        card.pc->out8(base + gf1::voice_select_port, 0);
        card.write16(gf1::start_high, 0x5000 >> 7);
        card.write16(gf1::start_low, (0x5000 & 0x7F) << 9);
        card.run_frames(c.expected.size());
        std::vector<int> heard;
        for (std::size_t i = 0; i < c.expected.size(); ++i) heard.push_back((card.out.left(i) + 2048) / 4096);
        EXPECT_EQ(heard, c.expected) << c.why;
    }
    // 16-bit: word n of a bank lies at byte 2n; the words 1000, -1000 at bytes 0x6000-0x6003
    // are voice addresses 0x3000 and 0x3001.
    Card card;
    card.run_state();
    card.poke(0x6000, 0xE8);
    card.poke(0x6001, 0x03);
    card.poke(0x6002, 0x18);
    card.poke(0x6003, 0xFC);
    card.start_voice(0, 0x3000, 0x3100, 512, 0xFFF0, 0, gf1::control_16bit);  // half a word a frame
    card.run_frames(3);
    const double scale = 511.0 / 512 * 32767 / 32768;
    EXPECT_NEAR(card.out.left(0), 1000 * scale, 1.0);
    EXPECT_NEAR(card.out.left(1), 0, 1.0);
    EXPECT_NEAR(card.out.left(2), -1000 * scale, 1.0);
}

TEST(Gf1Voices, AnEndInterruptIsLatchedAndReadFromTheSourceRegister) {
    Card card;
    card.run_state();
    card.start_voice(9, 0x100, 0x104, 1024, 0x0000, 7, gf1::control_irq_enable);  // one-shot, end interrupt on
    card.run_frames(8);
    EXPECT_EQ(card.pc->in8(base + gf1::irq_status_port) & gf1::irq_status_wave, gf1::irq_status_wave);
    EXPECT_EQ(card.read8(gf1::irq_source), gf1::irq_source_set | gf1::irq_source_no_volume | 9) << "voice 9, wavetable interrupt (bit 7 low)";
    EXPECT_EQ(card.pc->in8(base + gf1::irq_status_port) & gf1::irq_status_wave, 0) << "the read cleared it";
}

TEST(Gf1Voices, AVolumeRampMovesTheVolumeAndStopsAtItsEnd) {
    Card card;
    card.run_state();
    card.pc->out8(base + gf1::voice_select_port, 2);
    card.write16(gf1::current_volume, 0x4000);
    card.write8(gf1::ramp_start, 0x40);
    card.write8(gf1::ramp_end, 0x80);
    card.write8(gf1::ramp_rate, 0x3F);  // 63 every frame
    card.write8(gf1::volume_control, 0x00);  // up, no loop
    card.run_frames(5);
    card.pc->out8(base + gf1::voice_select_port, 2);
    EXPECT_EQ(card.read16(gf1::current_volume + gf1::read_offset), 0x4000 + 5 * (63 << 4));
    card.run_frames(30);
    EXPECT_EQ(card.read16(gf1::current_volume + gf1::read_offset), 0x8000) << "held at the ramp end";
    EXPECT_EQ(card.read8(gf1::volume_control + gf1::read_offset) & gf1::control_stopped, gf1::control_stopped) << "the ramp reads back stopped";
}

}  // namespace
}  // namespace gloamwick::pc
