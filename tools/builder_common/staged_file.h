// A builder's output file, written whole to a temporary beside its final name and renamed
// into place by commit(). A full disk, a write error or a builder that stops early leaves
// the file that was there before as it was, and no temporary behind.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gloamwick::tools {

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();  // removes the temporary unless committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Writes the bytes to a temporary next to `path` and flushes them to the disk. Returns
    // an empty string, or one sentence saying what went wrong (nothing is left behind then).
    std::string write(const std::string& path, const std::vector<std::uint8_t>& bytes);
    // Renames the temporary over `path`; the same kind of result as write().
    std::string commit();

private:
    std::string path_, temporary_;
};

// Writes several files all or nothing: every one is staged first, then all are renamed.
// Returns an empty string or the sentence of the first failure.
std::string write_files(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files);

}  // namespace gloamwick::tools
