// Words and numbers put into a character buffer, for the test builds' files and the lines
// they print (the program has no C library).
#pragma once
#include <cstdint>

namespace gloamwick::dos {

// Each puts its text at `at` and returns the position after it.
inline char* put_text(char* at, const char* text) {
    while (*text != 0) *at++ = *text++;
    return at;
}

inline char* put_decimal(char* at, std::uint32_t value) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) *at++ = digits[--count];
    return at;
}

}  // namespace gloamwick::dos
