// The test build's frame record (see frame_record.h).
#include "dos/frame_record.h"

#include "dos/services.h"
#include "dos/text_out.h"
#include "hardware/hardware.h"

namespace gloamwick::dos {
namespace {

constexpr std::uint32_t max_frames = 13824;  // the whole demo at one frame a tick is 13,729

// Only the first max_frames frames keep a line; frames and late_frames go on counting past that,
// so frames can exceed the number of lines written.
struct FrameRecord {
    std::uint32_t frames = 0;
    std::uint32_t late_frames = 0;     // a tick came before the frame was done
    std::uint32_t frame_start = 0;     // the IRQ0 count when the frame began
    std::uint16_t ticks[max_frames];
    std::uint64_t hashes[max_frames];
};

FrameRecord record;

constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnv_prime = 0x100000001b3ull;

// One FNV-1a step on the two 32-bit halves: h x prime = h x 1B3h + (h << 40).
struct Fnv {
    std::uint32_t low = static_cast<std::uint32_t>(fnv_offset_basis);
    std::uint32_t high = static_cast<std::uint32_t>(fnv_offset_basis >> 32);
    // The high half must be updated before low is overwritten, since it needs the product's carry
    // and the old low shifted left by 8, which is h << 40 seen from bit 32. With h = 1 this gives
    // low 1B3h and high 100h, the prime itself.
    void add(std::uint8_t byte) {
        low ^= byte;
        const std::uint64_t product = static_cast<std::uint64_t>(low) * 0x1B3u;
        high = high * 0x1B3u + static_cast<std::uint32_t>(product >> 32) + (low << 8);
        low = static_cast<std::uint32_t>(product);
    }
    std::uint64_t value() const { return static_cast<std::uint64_t>(high) << 32 | low; }
};
static_assert(fnv_prime == (1ull << 40) + 0x1B3u);

char* put_hex(char* at, std::uint64_t value) {
    for (int i = 15; i >= 0; --i) *at++ = "0123456789abcdef"[(value >> (4 * i)) & 15];
    return at;
}

// The count is tested with interrupts off, so an IRQ0 cannot slip in between the test and the hlt
// and leave the wait a whole tick too long. The break leaves with interrupts still off, hence the
// last sti.
void wait_for_irq0_after(Machine& machine, std::uint32_t count) {
    for (;;) {
        asm volatile("cli" ::: "memory");
        if (machine.irq0_count != count) break;
        asm volatile("sti; hlt" ::: "memory");  // sti holds interrupts off for one instruction
    }
    asm volatile("sti" ::: "memory");
}

char output[8192];
char name[] = "FRAMES.TXT";

}  // namespace

std::uint64_t screen_hash(Machine& machine) {
    Fnv hash;
    const std::uint8_t* screen = video_memory(machine);
    for (std::uint32_t i = 0; i < mode13h::screen_bytes; ++i) hash.add(screen[i]);
    // Reading the palette moves the DAC's index, so the write index is saved here and put back
    // after the last byte.
    const std::uint8_t write_index = in8(machine, vga::dac_write_index_port);
    out8(machine, vga::dac_read_index_port, 0);
    for (std::uint32_t i = 0; i < vga::dac_bytes; ++i) hash.add(in8(machine, vga::dac_data_port));
    out8(machine, vga::dac_write_index_port, write_index);
    return hash.value();
}

void begin_frames(Machine& machine) {
    record.frame_start = machine.irq0_count;
}

void record_frame(Machine& machine, std::uint16_t ticks) {
    // Tested before hashing, so the time the hash takes never makes a frame late.
    if (machine.irq0_count != record.frame_start) ++record.late_frames;
    if (record.frames < max_frames) {
        record.ticks[record.frames] = ticks;
        record.hashes[record.frames] = screen_hash(machine);
    }
    ++record.frames;
    wait_for_irq0_after(machine, record.frame_start);
    // Missed ticks are not caught up: a frame begun at count 100 and done at 103 counts as one
    // late frame, waits for nothing, and the next begins at 103.
    record.frame_start = machine.irq0_count;
}

void write_frame_record(Machine&) {
    std::uint16_t handle = 0;
    bool written = dos_create_file(name, handle);
    std::uint32_t used = 0;
    const std::uint32_t kept = record.frames < max_frames ? record.frames : max_frames;
    for (std::uint32_t frame = 0; written && frame < kept; ++frame) {
        char* at = output + used;
        at = put_decimal(at, frame);
        *at++ = ' ';
        at = put_decimal(at, record.ticks[frame]);
        *at++ = ' ';
        at = put_hex(at, record.hashes[frame]);
        *at++ = '\n';
        used = static_cast<std::uint32_t>(at - output);
        // A line takes at most 29 bytes (5 + 1 + 5 + 1 + 16 + 1), so flushing once fewer than 64
        // are left keeps the next one inside the buffer.
        if (used > sizeof output - 64) {
            written = dos_write_file(handle, output, used);
            used = 0;
        }
    }
    if (written && used > 0) written = dos_write_file(handle, output, used);
    if (written) written = dos_close_file(handle);

    static char summary[96];
    char* at = summary;
    at = put_text(at, "GLOAMTST frames ");
    at = put_decimal(at, record.frames);
    at = put_text(at, " late ");
    at = put_decimal(at, record.late_frames);
    at = put_text(at, " lost ");
    at = put_decimal(at, dos_lost_ticks);
    at = put_text(at, written ? " written\r\n" : " NOT written\r\n");
    *at = '$';
    // DOS prints up to the '$' stored last, not up to a zero byte.
    dos_print_string(summary);
}

}  // namespace gloamwick::dos
