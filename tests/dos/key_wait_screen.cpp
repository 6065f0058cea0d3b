// key_wait_screen FILE: runs the demo's start-up on the emulated PC without a sound card
// and writes the screen as it stands while the program waits for the key after the
// missing-card message: 320 x 200 pixels of 8-bit RGB, each 6-bit DAC component c widened
// to (c << 2) | (c >> 4) as the player and DOSBox's screenshots show it. Exit status 0, or
// 1 when the key wait never came or the file could not be written.
#include <cstdio>
#include <vector>

#include "host/core/frame_image.h"
#include "host/core/session.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: key_wait_screen FILE\n");
        return 2;
    }
    gloamwick::host::SessionOptions options;
    options.machine.card_base.reset();
    gloamwick::host::Session session(options);
    std::vector<unsigned char> rgb;
    gloamwick::pc::Pc& pc = session.machine();
    pc.set_key_wait([&pc, &rgb]() -> std::uint16_t {
        rgb.resize(3 * gloamwick::host::screen_bytes);
        gloamwick::host::screen_to_rgb24(pc.vga().memory(), pc.vga().dac().data(), rgb.data());
        return 0x1C0D;  // Enter
    });
    session.start_up();
    if (rgb.empty()) {
        std::fprintf(stderr, "key_wait_screen: the program did not wait for a key\n");
        return 1;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    const bool written = file != nullptr && std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "key_wait_screen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
