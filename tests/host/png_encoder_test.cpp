// The capture's PNG encoder against libpng's reader: frames decode to their own indices
// and the DAC's expanded colours, one encoder in turn for frames of every kind.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hardware/hardware.h"
#include "host/capture/png_encoder.h"
#include "host/core/frame_image.h"

namespace gloamwick::host {
namespace {

// Each frame goes through encode and libpng's simplified reader, then is compared twice: indices
// against the video bytes, palette colours against expand_dac. The encoder lives outside the loop,
// so state left by one frame would show in the next.
TEST(FramePngEncoder, FramesDecodeToTheirIndicesAndPaletteWithOneEncoderInTurn) {
    std::mt19937 random(26);
    struct Frame {
        const char* reason;
        std::vector<std::uint8_t> video, dac;
    };
    std::vector<Frame> frames;
    frames.push_back({"all black", std::vector<std::uint8_t>(screen_bytes, 0), std::vector<std::uint8_t>(vga::dac_bytes, 0)});
    Frame noise{"noise: the compressed rows near their bound", std::vector<std::uint8_t>(screen_bytes),
                std::vector<std::uint8_t>(vga::dac_bytes)};
    for (auto& b : noise.video) b = static_cast<std::uint8_t>(random());
    // A DAC component has six bits, so the random byte is masked to 0 to 63: 200 becomes 8.
    for (auto& b : noise.dac) b = static_cast<std::uint8_t>(random() & 63);
    frames.push_back(noise);
    Frame bands{"bands of one colour, as the demo draws", std::vector<std::uint8_t>(screen_bytes),
                std::vector<std::uint8_t>(vga::dac_bytes)};
    // At 320 pixels to a row, 3200 bytes make ten rows: pixel 3199 still gets index 0, pixel 3200
    // starts band 1, and the last row lies in band 19.
    for (std::uint32_t i = 0; i < screen_bytes; ++i) bands.video[i] = static_cast<std::uint8_t>(i / 3200);
    for (std::uint32_t i = 0; i < vga::dac_bytes; ++i) bands.dac[i] = static_cast<std::uint8_t>(i % 64);
    frames.push_back(bands);
    frames.push_back(frames[0]);  // again after the others: nothing of them stays behind

    FramePngEncoder encoder;
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.reason);
        std::string error;
        const std::vector<std::uint8_t> bytes = encoder.encode(frame.video.data(), frame.dac.data(), error);
        ASSERT_FALSE(bytes.empty()) << error;
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) << image.message;
        EXPECT_EQ(image.width, 320u);
        EXPECT_EQ(image.height, 200u);
        EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
        // Set after begin, which fills in the file's own format, and before finish, which obeys
        // this one: one index byte per pixel, three bytes per palette entry.
        image.format = PNG_FORMAT_RGB_COLORMAP;
        std::vector<std::uint8_t> indices(screen_bytes), palette(3 * 256);
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, indices.data(), 0, palette.data())) << image.message;
        EXPECT_TRUE(indices == frame.video) << "the pixels are the frame's indices";
        std::vector<std::uint8_t> expanded(vga::dac_bytes);
        expand_dac(frame.dac.data(), expanded.data());
        // libpng may drop palette entries no pixel uses; those that are used must match.
        for (std::uint32_t i = 0; i < screen_bytes; i += 97) {
            const std::uint8_t index = indices[i];
            // The step of 97 shares no factor with 320, so the samples drift across the columns:
            // 0, 97, 194, 291, then column 68 of the next row.
            for (int c = 0; c < 3; ++c) ASSERT_EQ(palette[3 * index + c], expanded[3 * frame.video[i] + c]) << "pixel " << i;
        }
    }
}

}  // namespace
}  // namespace gloamwick::host
