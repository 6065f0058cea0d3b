// The port trace as a text file, one line per access in the order they happen:
// "CLOCK DIR PORT VALUE", e.g. "23863 out8 0020 20" or "0 out16 0243 1f00".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/capture/output_file.h"
#include "pc/port_bus.h"

namespace gloamwick::host {

class TraceWriter {
public:
    bool open(const std::string& path) { return file_.open(path); }
    // Called by the port bus for every access; a write failure is kept for ok() to report.
    void record(const pc::PortAccess& access);
    // Lines made by format(), after those recorded so far.
    void write_lines(const char* lines, std::size_t bytes);
    // False once a write has failed (error() says why).
    bool ok() const { return file_.error().empty(); }
    // Writes what is buffered and closes; publish() gives the file its name.
    bool finish();
    bool publish() { return file_.publish(); }
    bool commit() { return finish() && publish(); }
    const std::string& error() const { return file_.error(); }

    // One line for an access, with its newline; returns its length.
    static std::size_t format(const pc::PortAccess& access, char* line);

private:
    void flush();

    OutputFile file_;
    static constexpr std::size_t buffer_bytes = 1 << 20;
    static constexpr std::size_t longest_line = 20 + 1 + 5 + 1 + 4 + 1 + 4 + 1;
    char buffer_[buffer_bytes];
    std::size_t used_ = 0;
};

}  // namespace gloamwick::host
