// Makes the desktop icon from the logo (host/desktop/logo_icon.h: the title's first
// letter, taken from data/logo.bin through palette 1 as the opening shows it, on a dark
// rounded square) as PNGs of the sizes a desktop's icon theme asks for.
// Usage: logo_icon --data DIR --out DIR [--size N]...   (DIR holding logo.bin, palettes.bin)
// writes OUT/gloamwick-N.png for each size (default 16, 24, 32, 48, 64, 128, 256).
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/desktop/logo_icon.h"

namespace {

// Loads two raw assets, renders an icon for each requested size and writes it as an RGBA PNG. main
// goes through the whole command line before opening a file, then reads the logo and palettes once
// and uses them for every size. The helpers print their own message and return false, which main
// turns into status 1; a bad command line gives 2. Sizes are written one after another, so a
// failure leaves the PNGs already written in place.
constexpr const char* program = "logo_icon";
using gloamwick::host::logo_height;
using gloamwick::host::logo_width;
constexpr std::size_t logo_bytes = logo_width * logo_height;
constexpr std::size_t palettes_bytes = 6 * 64 * 3;

bool read_asset(const std::string& path, std::size_t size, std::vector<std::uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: cannot open %s\n", program, path.c_str());
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // logo_icon gets bare pointers without lengths, so the size must be settled here. A file too
    // long is refused like one too short.
    if (bytes.size() != size) {
        std::fprintf(stderr, "%s: %s should hold %zu bytes, found %zu\n", program, path.c_str(), size, bytes.size());
        return false;
    }
    return true;
}

bool write_png(const std::string& path, int size, const std::vector<std::uint8_t>& pixels) {
    png_image image;
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGBA;
    // The stride counts components of one byte each: size 48 gives 192 a row, so pixels must hold
    // size * size * 4 bytes.
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), size * 4, nullptr)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path.c_str(), image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data_dir, out_dir;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // An option in last place, with no value after it, fails this test and ends in the
        // unknown-option message.
        if ((option == "--data" || option == "--out" || option == "--size") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (option == "--data") {
                data_dir = value;
            } else if (option == "--out") {
                out_dir = value;
            } else {
                char* end = nullptr;
                const long size = std::strtol(value.c_str(), &end, 10);
                // The first test catches a value without digits, the second a tail as in "48px".
                // The range also turns away what strtol clamps on overflow, and its upper end fits
                // an int.
                if (end == value.c_str() || *end != '\0' || size < 8 || size > 1024) {
                    std::fprintf(stderr, "%s: --size takes a whole number of pixels from 8 to 1024\n", program);
                    return 2;
                }
                sizes.push_back(int(size));
            }
        } else {
            std::fprintf(stderr, "%s: unknown option %s (usage: --data DIR --out DIR [--size N]...)\n", program,
                         option.c_str());
            return 2;
        }
    }
    if (data_dir.empty() || out_dir.empty()) {
        std::fprintf(stderr, "%s: both --data DIR and --out DIR are required\n", program);
        return 2;
    }
    // The defaults stand in only when no --size was given; a single --size 48 writes just that
    // icon.
    if (sizes.empty()) sizes = {16, 24, 32, 48, 64, 128, 256};

    std::vector<std::uint8_t> logo, palettes;
    if (!read_asset(data_dir + "/logo.bin", logo_bytes, logo) || !read_asset(data_dir + "/palettes.bin", palettes_bytes, palettes))
        return 1;
    for (const int size : sizes) {
        const std::vector<std::uint8_t> icon = gloamwick::host::logo_icon(size, logo.data(), palettes.data());
        // Must come before write_png, which would read size * size * 4 bytes from the empty
        // vector.
        if (icon.empty()) {
            std::fprintf(stderr, "%s: %s/logo.bin holds no ink\n", program, data_dir.c_str());
            return 1;
        }
        if (!write_png(out_dir + "/gloamwick-" + std::to_string(size) + ".png", size, icon)) return 1;
    }
    return 0;
}
