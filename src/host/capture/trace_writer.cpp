/*
 * Turns port accesses into text lines gathered in a buffer, which goes to the file when the
 * longest line might not fit, before ready-made lines, and at the end.
 */
#include "host/capture/trace_writer.h"

#include <cstring>

namespace gloamwick::host {
namespace {

char* put_decimal(char* out, std::uint64_t value) {
    // Digits come lowest first and are copied out reversed; 20 hold the largest 64-bit value.
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}

// Pads with zeros to `digits`: 0x20 in 4 gives "0020".
char* put_hex(char* out, std::uint32_t value, int digits) {
    static constexpr char hex[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *out++ = hex[(value >> shift) & 0xF];
    return out;
}

}  // namespace

std::size_t TraceWriter::format(const pc::PortAccess& access, char* line) {
    char* out = put_decimal(line, access.clock);
    const char* direction = access.direction == pc::PortDirection::in8    ? " in8 "
                            : access.direction == pc::PortDirection::out8 ? " out8 "
                                                                          : " out16 ";
    const std::size_t length = std::strlen(direction);
    std::memcpy(out, direction, length);
    out += length;
    out = put_hex(out, access.port, 4);
    *out++ = ' ';
    out = put_hex(out, access.value, access.direction == pc::PortDirection::out16 ? 4 : 2);
    *out++ = '\n';
    return static_cast<std::size_t>(out - line);
}

void TraceWriter::record(const pc::PortAccess& access) {
    // format() checks no bounds, so 37 free bytes must be there first.
    if (buffer_bytes - used_ < longest_line) flush();
    used_ += format(access, buffer_ + used_);
}

void TraceWriter::write_lines(const char* lines, std::size_t bytes) {
    // Lines recorded earlier must reach the file before these, which bypass the buffer.
    flush();
    if (ok()) file_.write(lines, bytes);
}

void TraceWriter::flush() {
    if (used_ != 0 && ok()) file_.write(buffer_, used_);
    // Emptied even after a failed write, so record() still has room.
    used_ = 0;
}

bool TraceWriter::finish() {
    flush();
    return ok() && file_.finish();
}

}  // namespace gloamwick::host
