// An output file that appears under its name only once it is complete: bytes go to a
// temporary file beside it, which is renamed over the name when every write has been
// checked. What is not a plain file is written in place and never replaced: "-" (standard
// output), a path that is or leads through links to a device, a pipe or a terminal, and a
// descriptor link such as /dev/stdout or /proc/self/fd/N (written through the descriptor
// itself, so a redirection to a file is honoured, appending included).
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace gloamwick::host {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an output never published leaves nothing behind
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Each returns false with error() set to a sentence fragment such as
    // "cannot write out.raw: No space left on device".
    bool open(const std::string& path);
    bool write(const void* data, std::size_t bytes);
    // Flushes and closes; the temporary stays until publish() or discard().
    bool finish();
    // Renames the finished temporary over the name (nothing to do when written in place).
    bool publish();
    bool commit() { return finish() && publish(); }
    void discard();  // closes and removes the temporary

    bool is_open() const { return file_ != nullptr; }
    bool in_place() const { return in_place_; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const char* what, int error_number);

    std::string path_;
    std::string temporary_path_;  // empty when written in place
    std::string error_;
    std::FILE* file_ = nullptr;
    bool in_place_ = false;
};

// How an output path is written.
enum class OutputKind {
    replaced,    // a new or regular file: written beside it and renamed over it
    in_place,    // a device, pipe or terminal (directly or through links): opened and written
    descriptor,  // "-" or a link to one of this process's descriptors: written through it
    directory,   // cannot take an output
};
struct OutputTarget {
    OutputKind kind = OutputKind::replaced;
    int descriptor = -1;  // for OutputKind::descriptor
};
OutputTarget classify_output(const std::string& path);

// A key naming the file a path writes, the same for every spelling of it ("x", "./x",
// "dir/../x", a link to it, "-" and /dev/stdout): for outputs that must not share one.
std::string output_identity(const std::string& path);

// A fresh temporary name beside `path` ("DIR/.NAME.PID-N.partial", or a shorter name when
// that would be too long), created empty with O_EXCL so that nothing else is overwritten;
// for programs that write the file themselves. Returns false with `error` set when the
// directory does not take a new file.
bool create_temporary_beside(const std::string& path, std::string& temporary, std::string& error);

// True when `path` exists and is not a regular file (then it is written in place).
bool names_special_file(const std::string& path);

}  // namespace gloamwick::host
