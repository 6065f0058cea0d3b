// The speed build's record (see speed_record.h). A few additions and one read of the timer
// per frame and nothing per tick, so the frames it counts are the release build's.
#include "dos/speed_record.h"

#include "clock/clock.h"
#include "demo/scenes.h"
#include "dos/services.h"
#include "dos/text_out.h"
#include "hardware/hardware.h"

namespace gloamwick::dos {
namespace {

struct SceneCount {
    std::uint32_t frames = 0;
    std::uint32_t ticks_with_a_frame = 0;
    std::uint32_t longest_frame = 0;  // in timer clocks
};

struct SpeedRecord {
    SceneCount scenes[scene_count + 1];  // by scene number
    std::uint32_t frames = 0;
    std::uint32_t last_ticks = 0x10000;  // no frame yet: no `ticks` value is this
    std::uint32_t last_time = 0;         // the last frame's end (half_clocks_now)
};

SpeedRecord record;

char output[scene_count * 60];
char name[] = "SPEED.TXT";

// The time in half timer clocks since the demo's clock was installed: a period for each
// IRQ0 so far, and how far into the current one the timer is. As a square wave the count
// runs down by two from the divisor twice a period, the output high in the first half
// (the IRQ0 comes as it rises) and low in the second, so twice the clocks gone are the
// divisor less the count, and a divisor more in the second half. Around a period's edge
// the count of IRQ0s can lag the timer: the request not yet taken with interrupts off, or
// not yet even raised (an emulator such as DOSBox raises it only after the instructions it
// is running, here the port reads). So interrupts are let in for a moment after the read:
// an IRQ0 that comes then is the edge's, which the count read already followed when it
// stood in its period's first half (and had not reached when in the second).
std::uint32_t half_clocks_now(const Machine& machine) {
    std::uint8_t status, low, high;
    const std::uint32_t flags = disable_interrupts();
    const std::uint32_t before = machine.irq0_count;
    asm volatile("outb %%al, %1" ::"a"(pit::channel0_read_back), "N"(pit::control_port));
    asm volatile("inb %1, %0" : "=a"(status) : "N"(pit::channel0_port));
    asm volatile("inb %1, %0" : "=a"(low) : "N"(pit::channel0_port));
    asm volatile("inb %1, %0" : "=a"(high) : "N"(pit::channel0_port));
    asm volatile("sti; movl $16, %%ecx; 1: decl %%ecx; jnz 1b; cli" ::: "ecx", "memory", "cc");
    const std::uint32_t after = machine.irq0_count;
    restore_interrupts(flags);
    const std::uint32_t count = static_cast<std::uint32_t>(high << 8 | low);
    const bool first_half = (status & pit::status_output) != 0;
    const std::uint32_t ticks = before + (after != before && first_half ? 1 : 0);
    return 2 * fifty_hz_divisor * ticks + (fifty_hz_divisor - count) + (first_half ? 0 : fifty_hz_divisor);
}

}  // namespace

void count_frame(const Machine& machine, int scene, std::uint16_t ticks) {
    const bool first = record.last_ticks == 0x10000;
    const std::uint32_t now = half_clocks_now(machine);
    const std::uint32_t length = (now - record.last_time) / 2;
    record.last_time = now;
    if (scene < 1 || scene > scene_count) return;
    SceneCount& count = record.scenes[scene];
    if (!first && length > count.longest_frame) count.longest_frame = length;
    ++count.frames;
    ++record.frames;
    if (ticks != record.last_ticks) ++count.ticks_with_a_frame;
    record.last_ticks = ticks;
}

// A scene's ticks are those its end test lets through: from the one after the previous
// scene's threshold to its own.
void write_speed_record(Machine&) {
    char* at = output;
    std::uint32_t first_tick = 0;
    for (int number = 1; number <= scene_count; ++number) {
        const std::uint32_t last_tick = scene(number).ends_after;
        at = put_decimal(at, static_cast<std::uint32_t>(number));
        *at++ = ' ';
        at = put_decimal(at, last_tick + 1 - first_tick);
        *at++ = ' ';
        at = put_decimal(at, record.scenes[number].frames);
        *at++ = ' ';
        at = put_decimal(at, record.scenes[number].ticks_with_a_frame);
        *at++ = ' ';
        at = put_decimal(at, record.scenes[number].longest_frame);
        *at++ = '\n';
        first_tick = last_tick + 1;
    }
    std::uint16_t handle = 0;
    bool written = dos_create_file(name, handle);
    if (written) written = dos_write_file(handle, output, static_cast<std::uint32_t>(at - output));
    if (written) written = dos_close_file(handle);

    static char summary[64];
    at = summary;
    at = put_text(at, "GLOAMSPD frames ");
    at = put_decimal(at, record.frames);
    at = put_text(at, written ? " written\r\n" : " NOT written\r\n");
    *at = '$';
    dos_print_string(summary);
}

}  // namespace gloamwick::dos
