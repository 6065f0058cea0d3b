// Frames as PNG files without an allocation per frame: each worker keeps one encoder, whose
// deflate stream is reset for every frame and whose buffers are sized once for the largest
// frame. A frame is 320 x 200 indexed colour, the DAC's 256 entries its palette, each
// 6-bit component c stored as (c << 2) | (c >> 4), and every row unfiltered, as libpng
// writes an indexed image (only the compression level differs: png_encoder.cpp says why).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace gloamwick::host {

class FramePngEncoder {
public:
    FramePngEncoder();
    ~FramePngEncoder();
    FramePngEncoder(const FramePngEncoder&) = delete;
    FramePngEncoder& operator=(const FramePngEncoder&) = delete;

    // The frame's PNG bytes, valid until the next call; empty with `error` set on failure.
    const std::vector<std::uint8_t>& encode(const std::uint8_t* video_memory, const std::uint8_t* dac,
                                            std::string& error);
    // The frame as the file `path`, which appears complete or not at all (write_whole_file);
    // false with `error` set.
    bool write(const std::string& path, const std::uint8_t* video_memory, const std::uint8_t* dac,
               std::string& error);

private:
    z_stream stream_{};
    bool stream_ready_ = false;
    std::vector<std::uint8_t> rows_;     // each row behind its filter byte (0: none)
    std::vector<std::uint8_t> encoded_;  // the file's bytes
};

}  // namespace gloamwick::host
