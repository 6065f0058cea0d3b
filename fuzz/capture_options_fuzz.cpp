// The capture tool's command line: the input is split at NUL bytes into arguments. Any
// command line is read without a crash, and a refusal is one sentence on one line. The
// paths are only looked at (stat, realpath), never opened or written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/capture/capture_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"gloamwick-capture"};
    std::string argument;
    for (std::size_t i = 0; i < size && arguments.size() < 64; ++i) {
        if (data[i] == 0) {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument += static_cast<char>(data[i]);
        }
    }
    if (!argument.empty()) arguments.push_back(argument);
    gloamwick::host::CaptureOptions options;
    const std::string problem = gloamwick::host::parse_capture_options(arguments, options);
    for (const char c : problem) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            std::fprintf(stderr, "a refusal that is not one printable line: \"%s\"\n", problem.c_str());
            std::abort();
        }
    }
    return 0;
}
