// An output file that appears under its name only once it is complete: bytes go to a
// temporary file beside it, which is renamed over the name when every write has been
// checked. A path that already names something other than a regular file (a device such
// as /dev/stdout or /dev/full, a named pipe) is written in place.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace gloamwick::host {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an output never committed leaves nothing behind
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Each returns false with error() set to a sentence fragment such as
    // "cannot write out.raw: No space left on device".
    bool open(const std::string& path);
    bool write(const void* data, std::size_t bytes);
    bool commit();   // flushes, closes and renames the temporary over the name
    void discard();  // closes and removes the temporary

    bool is_open() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const char* what, int error_number);

    std::string path_;
    std::string temporary_path_;  // empty when written in place
    std::string error_;
    std::FILE* file_ = nullptr;
};

// A fresh temporary name beside `path` ("DIR/.NAME.PID-N.partial"), created empty with
// O_EXCL so that nothing else is overwritten; for programs that write the file themselves.
// Returns false with `error` set when the directory does not take a new file.
bool create_temporary_beside(const std::string& path, std::string& temporary, std::string& error);

// True when `path` exists and is not a regular file (then it is written in place).
bool names_special_file(const std::string& path);

}  // namespace gloamwick::host
