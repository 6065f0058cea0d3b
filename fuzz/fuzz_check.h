// What every fuzz target asks of a refusal: one line, "ORIGIN:LINE: what is wrong", with
// no control characters. Anything else is a finding, and stops the run where it happened.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

namespace gloamwick::fuzz {

inline void check_refusal(const std::string& message, const std::string& origin) {
    bool good = message.rfind(origin + ":", 0) == 0;
    std::size_t at = origin.size() + 1;
    std::size_t digits = 0;
    while (good && at < message.size() && message[at] >= '0' && message[at] <= '9') ++at, ++digits;
    good = good && digits > 0 && message.compare(at, 2, ": ") == 0 && message.size() > at + 2;
    for (const char c : message) good = good && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    if (!good) {
        std::fprintf(stderr, "a refusal that is not one line naming the file and line: \"%s\"\n", message.c_str());
        std::abort();
    }
}

}  // namespace gloamwick::fuzz
