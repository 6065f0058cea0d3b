#include "host/capture/png_encoder.h"

#include <cstring>

#include "hardware/hardware.h"
#include "host/capture/output_file.h"
#include "host/core/frame_image.h"

namespace gloamwick::host {
namespace {

constexpr std::size_t row_bytes = 1 + static_cast<std::size_t>(screen_width);  // the filter byte and the row
constexpr std::size_t rows_bytes = row_bytes * static_cast<std::size_t>(screen_height);
constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t chunk_overhead = 12;  // length, type, CRC
constexpr std::size_t header_bytes = 13;

void put32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 24);
    at[1] = static_cast<std::uint8_t>(value >> 16);
    at[2] = static_cast<std::uint8_t>(value >> 8);
    at[3] = static_cast<std::uint8_t>(value);
}

// Frames a chunk whose data (`length` bytes) already stands at `at` + 8; returns its end.
std::uint8_t* close_chunk(std::uint8_t* at, const char* type, std::size_t length) {
    put32(at, static_cast<std::uint32_t>(length));
    std::memcpy(at + 4, type, 4);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), at + 4, static_cast<uInt>(4 + length));
    put32(at + 8 + length, static_cast<std::uint32_t>(crc));
    return at + 8 + length + 4;
}

}  // namespace

FramePngEncoder::FramePngEncoder() : rows_(rows_bytes, 0) {
    // Level 3, the fastest of zlib's greedy levels: the frames' long runs of one colour
    // compress half as fast at the default level 6 for 8% smaller files (3.4 against 3.7 KB
    // of pixels a frame over the whole run), and the compression is most of a PNG run's time.
    stream_ready_ = deflateInit2(&stream_, 3, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    const std::size_t idat_most = stream_ready_ ? deflateBound(&stream_, rows_bytes) : 0;
    encoded_.reserve(sizeof signature + 4 * chunk_overhead + header_bytes + vga::dac_bytes + idat_most);
}

FramePngEncoder::~FramePngEncoder() {
    if (stream_ready_) deflateEnd(&stream_);
}

const std::vector<std::uint8_t>& FramePngEncoder::encode(const std::uint8_t* video_memory, const std::uint8_t* dac,
                                                         std::string& error) {
    encoded_.clear();
    if (!stream_ready_ || deflateReset(&stream_) != Z_OK) {
        error = "cannot start compressing a PNG frame";
        return encoded_;
    }
    for (int row = 0; row < screen_height; ++row)
        std::memcpy(&rows_[row_bytes * static_cast<std::size_t>(row) + 1],
                    video_memory + static_cast<std::size_t>(screen_width) * static_cast<std::size_t>(row),
                    static_cast<std::size_t>(screen_width));

    // Every size is known but the compressed one, which deflateBound() bounds: the buffer
    // reserved once holds the whole file.
    encoded_.resize(encoded_.capacity());
    std::uint8_t* out = encoded_.data();
    std::memcpy(out, signature, sizeof signature);
    out += sizeof signature;

    std::uint8_t* header = out + 8;
    put32(header, static_cast<std::uint32_t>(screen_width));
    put32(header + 4, static_cast<std::uint32_t>(screen_height));
    header[8] = 8;   // bits per index
    header[9] = 3;   // indexed colour
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering (each row says its filter)
    header[12] = 0;  // not interlaced
    out = close_chunk(out, "IHDR", header_bytes);

    expand_dac(dac, out + 8);
    out = close_chunk(out, "PLTE", vga::dac_bytes);

    std::uint8_t* data = out + 8;
    const std::size_t room = static_cast<std::size_t>(encoded_.data() + encoded_.size() - data) - 4 - chunk_overhead;
    stream_.next_in = rows_.data();
    stream_.avail_in = static_cast<uInt>(rows_bytes);
    stream_.next_out = data;
    stream_.avail_out = static_cast<uInt>(room);
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) {
        error = "cannot compress a PNG frame";
        encoded_.clear();
        return encoded_;
    }
    out = close_chunk(out, "IDAT", room - stream_.avail_out);
    out = close_chunk(out, "IEND", 0);
    encoded_.resize(static_cast<std::size_t>(out - encoded_.data()));
    return encoded_;
}

bool FramePngEncoder::write(const std::string& path, const std::uint8_t* video_memory, const std::uint8_t* dac,
                            std::string& error) {
    const std::vector<std::uint8_t>& bytes = encode(video_memory, dac, error);
    if (bytes.empty()) {
        error = error + " for " + path;
        return false;
    }
    return write_whole_file(path, bytes.data(), bytes.size(), error);
}

}  // namespace gloamwick::host
