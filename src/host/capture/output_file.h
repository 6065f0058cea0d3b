// An output file that appears under its name only once it is complete: bytes go to a
// temporary file beside it, which is renamed over the name when every write has been
// checked. What is not a plain file is written in place and never replaced: "-" (standard
// output), a path that is or leads through links to a device, a pipe or a terminal, and a
// descriptor link such as /dev/stdout or /proc/self/fd/N (written through the descriptor
// itself, so a redirection to a file is honoured, appending included).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gloamwick::host {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an output never published leaves nothing behind
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Each returns false with error() set to a sentence fragment such as
    // "cannot write out.raw: No space left on device". Writes are gathered 64 KiB at a
    // time and go out through the descriptor itself; Ctrl+C breaks one off.
    bool open(const std::string& path);
    bool write(const void* data, std::size_t bytes);
    // For a file whose parts are made out of order, one written beside its name (not in
    // place): bytes at `offset` from its start, apart from what write() gathers, and the
    // file's length set at the end. From one thread at a time.
    bool write_at(std::uint64_t offset, const void* data, std::size_t bytes);
    bool set_length(std::uint64_t bytes);
    // Takes the room for `bytes` from its start at once, where the file system can: the
    // writes then find it taken (ext4 spent a tenth of a run's system time reserving room
    // for each page written), and a disk too small fails before the run.
    bool reserve(std::uint64_t bytes);
    // Flushes and closes; the temporary stays until publish() or discard().
    bool finish();
    // Renames the finished temporary over the name (nothing to do when written in place).
    bool publish();
    bool commit() { return finish() && publish(); }
    void discard();  // closes and removes the temporary

    bool is_open() const { return fd_ >= 0; }
    bool in_place() const { return in_place_; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const char* what, int error_number);
    bool write_all(const char* data, std::size_t bytes);

    static constexpr std::size_t buffer_bytes = std::size_t{64} << 10;

    std::string path_;
    std::string temporary_path_;  // empty when written in place
    std::string error_;
    int fd_ = -1;
    std::vector<char> buffer_;  // small writes gathered into one
    bool in_place_ = false;
};

// How an output path is written.
enum class OutputKind {
    replaced,    // a new or regular file: written beside it and renamed over it
    in_place,    // a device, pipe or terminal (directly or through links): opened and written
    descriptor,  // "-" or a link to one of this process's descriptors: written through it
    directory,   // cannot take an output
    refused,     // must not take one: a descriptor not open for writing, a link that leads
                 // out of its folder or into /proc or /dev (`problem` says which)
};
struct OutputTarget {
    OutputKind kind = OutputKind::replaced;
    int descriptor = -1;   // for OutputKind::descriptor
    std::string problem;   // for OutputKind::refused: "cannot write PATH: why"
};
OutputTarget classify_output(const std::string& path);

// Why an output cannot take `path`, known before the run (one sentence), or "": what
// classify_output() refuses, a directory, and a replaced file whose final rename could
// only fail (a name too long for its folder; another user's file in a folder with the
// sticky bit, such as /tmp, where only a file's owner may replace it).
std::string output_path_problem(const std::string& path);

// A key naming the file a path writes, the same for every spelling of it ("x", "./x",
// "dir/../x", a link to it, "-" and /dev/stdout): for outputs that must not share one.
std::string output_identity(const std::string& path);

// A fresh temporary name beside `path` ("DIR/.NAME.PID-N.partial", or a shorter name when
// that would be too long), created empty with O_EXCL so that nothing else is overwritten;
// for programs that write the file themselves. Returns false with `error` set when the
// directory does not take a new file.
bool create_temporary_beside(const std::string& path, std::string& temporary, std::string& error);

// A small file written whole, which appears under its name complete or not at all, as an
// OutputFile does: for outputs of thousands of files in one folder (PNG frames). Where the name
// is free it is made as an unnamed file in its folder (O_TMPFILE) and linked under its name
// once written, one change to the folder where a temporary's creation and its rename make two:
// the folder takes one change at a time, and a run of frames waits on it. Otherwise (a name
// taken, a folder that takes no unnamed file) through an OutputFile, with its checks and words.
bool write_whole_file(const std::string& path, const void* data, std::size_t bytes, std::string& error);

// True when `path` exists and is not a regular file (then it is written in place).
bool names_special_file(const std::string& path);

}  // namespace gloamwick::host
