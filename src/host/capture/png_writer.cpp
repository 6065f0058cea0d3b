#include "host/capture/png_writer.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "hardware/hardware.h"
#include "host/capture/output_file.h"
#include "host/core/frame_image.h"

namespace gloamwick::host {
namespace {

// Writes the `size` bytes libpng encoded into `path`; where the encoding failed, says so in
// libpng's words and frees what the image holds.
bool write_encoded(const std::string& path, png_image& image, bool encoded_ok, const std::uint8_t* encoded,
                   std::size_t size, std::string& error) {
    if (!encoded_ok) {
        error = "cannot encode " + path + " as PNG: " + image.message;
        png_image_free(&image);
        return false;
    }
    OutputFile file;
    if (!file.open(path) || !file.write(encoded, size) || !file.commit()) {
        error = file.error();
        return false;
    }
    return true;
}

}  // namespace

bool write_frame_png(const std::string& path, const std::uint8_t* video_memory, const std::uint8_t* dac,
                     std::string& error) {
    std::uint8_t palette[vga::dac_bytes];
    expand_dac(dac, palette);

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = screen_width;
    image.height = screen_height;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = vga::dac_entries;

    // A 320 x 200 indexed image with its palette stays well below this bound; libpng
    // reports the size it needs if it ever does not.
    std::vector<std::uint8_t> encoded(2 * screen_bytes + 4096);
    png_alloc_size_t size = encoded.size();
    const bool encoded_ok =
        png_image_write_to_memory(&image, encoded.data(), &size, 0, video_memory, screen_width, palette) != 0;
    return write_encoded(path, image, encoded_ok, encoded.data(), size, error);
}

bool write_image_png(const std::string& path, const RgbaImage& picture, std::string& error) {
    std::vector<std::uint8_t> rgb(std::size_t(picture.width()) * std::size_t(picture.height()) * 3);
    const std::uint8_t* rgba = picture.data();
    for (std::size_t i = 0, n = rgb.size() / 3; i < n; ++i) std::memcpy(&rgb[3 * i], rgba + 4 * i, 3);

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width());
    image.height = static_cast<png_uint_32>(picture.height());
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    std::vector<std::uint8_t> encoded;
    // The first call says how much room the encoding takes, the second makes it.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        encoded.resize(size);
        if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr)) size = 0;
    }
    return write_encoded(path, image, size != 0 && !encoded.empty(), encoded.data(), size, error);
}

}  // namespace gloamwick::host
