// The speed build's record (see speed_record.h). A few additions per frame and nothing
// per tick, so the frames it counts are the release build's.
#include "dos/speed_record.h"

#include "demo/scenes.h"
#include "dos/services.h"
#include "dos/text_out.h"

namespace gloamwick::dos {
namespace {

struct SceneCount {
    std::uint32_t frames = 0;
    std::uint32_t ticks_with_a_frame = 0;
};

struct SpeedRecord {
    SceneCount scenes[scene_count + 1];  // by scene number
    std::uint32_t frames = 0;
    std::uint32_t last_ticks = 0x10000;  // no frame yet: no `ticks` value is this
};

SpeedRecord record;

char output[scene_count * 48];
char name[] = "SPEED.TXT";

}  // namespace

void count_frame(int scene, std::uint16_t ticks) {
    if (scene < 1 || scene > scene_count) return;
    SceneCount& count = record.scenes[scene];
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
