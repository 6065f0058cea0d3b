// The PNG is made in memory by libpng, then written as a staged file.
#include "png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "source_text.h"
#include "staged_file.h"

namespace gloamwick::tools {

namespace {

// Encodes an RGB picture to PNG bytes in memory and hands them to write_files only once libpng has
// finished. One Encoding is given to libpng as both its error pointer and its io pointer: append
// grows the bytes, on_error fills in the message. encode turns libpng's longjmp into a false
// result and write_rgb_png turns that into a SourceFault, so a failed encoding never reaches the
// file at the path.
struct Encoding {
    std::vector<std::uint8_t> bytes;
    char error[200] = "";
};

void append(png_structp png, png_bytep data, png_size_t size) {
    auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
    encoding->bytes.insert(encoding->bytes.end(), data, data + size);
}

void no_flush(png_structp) {}

// libpng does not allow an error handler to return, so this one jumps to the setjmp in encode. The
// copy stops at 199 characters, and the zero-filled array keeps the last byte as terminator.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* encoding = static_cast<Encoding*>(png_get_error_ptr(png));
    std::strncpy(encoding->error, message, sizeof encoding->error - 1);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// libpng reports its errors by longjmp: nothing in this frame needs destroying on the way.
bool encode(Encoding& encoding, int width, int height, const std::uint8_t* rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::strcpy(encoding.error, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &encoding, append, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: at width 5, row 2 starts at byte 30. Widening before the
    // multiplication keeps the offset of a large picture from overflowing int.
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + 3 * static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void write_rgb_png(const std::string& path, int width, int height, const std::uint8_t* rgb) {
    Encoding encoding;
    if (!encode(encoding, width, height, rgb)) throw SourceFault{path, 0, std::string("cannot write: ") + encoding.error};
    write_files({{path, std::move(encoding.bytes)}});
}

}  // namespace gloamwick::tools
