#include "music/music_start.h"

#include "clock/clock.h"
#include "demo/demo.h"
#include "music/gus.h"

namespace gloamwick {

void music_start(Demo& demo) {
    gus_detect(demo);
    if (demo.music.gus_present != 1) {
        demo.pc.dos_print_string("\r\n\r\nGUS NOT found... Press a key!$");
        demo.pc.bios_read_key();
        install_silent_clock(demo);
        return;
    }
    // PLACEHOLDER until the card path lands: reset, upload, tables, pans, install_clock.
    install_silent_clock(demo);
}

void upload_samples(Demo&) {
    // PLACEHOLDER until the card path lands.
}

}  // namespace gloamwick
