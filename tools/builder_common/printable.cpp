/*
 * Copies text byte by byte, writing control characters as \x and two hex digits: a tab becomes
 * \x09. Bytes from 0x80 up pass unchanged.
 */
#include "printable.h"

namespace gloamwick::tools {

std::string printable(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace gloamwick::tools
