// Staged writing: open a new temporary (never an existing file), write it all, fsync it,
// keep the mode of the file it replaces, then rename.
#include "staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace gloamwick::tools {

namespace {

// Takes the error as a value, since a cleanup call made before the message is built may change
// errno.
std::string failure(const std::string& what, const std::string& path, int error) {
    return "cannot " + what + " " + path + ": " + std::strerror(error);
}

// "DIR/.NAME.PID.tmp": beside the target, so that the rename stays on one file system.
std::string temporary_for(const std::string& path) {
    // "out/a.bin" in process 12 gives "out/.a.bin.12.tmp"; a path without a slash gives a name in
    // the current folder.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(getpid()) + ".tmp";
}

}  // namespace

StagedFile::~StagedFile() {
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

std::string StagedFile::write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temporary = temporary_for(path);
    unlink(temporary.c_str());  // a leftover of an earlier run killed in the middle
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return failure("write", path, errno);
    // Set only once open() has succeeded, so the destructor can't remove a file that this object
    // did not create.
    temporary_ = temporary;
    path_ = path;

    struct stat old{};
    // fchmod() is not subject to the umask, so the old mode is kept exactly. Without an old
    // regular file, the new one keeps 0666 less the umask.
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);

    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno and would loop forever if retried, so it is reported as a
        // full disk.
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Must come before the rename, or a crash could leave the final name on data that never
    // reached the disk.
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlink(temporary_.c_str());
        temporary_.clear();
        return failure("write", path, error);
    }
    return {};
}

std::string StagedFile::commit() {
    if (temporary_.empty()) return "nothing was written for " + path_;
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        // Saved before unlink(), which may overwrite it.
        const int error = errno;
        unlink(temporary_.c_str());
        temporary_.clear();
        return failure("replace", path_, error);
    }
    // The temporary name is gone after the rename; clearing it leaves the destructor nothing to
    // remove.
    temporary_.clear();
    return {};
}

std::string write_files(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
    std::vector<std::unique_ptr<StagedFile>> staged;
    for (const auto& [path, bytes] : files) {
        staged.push_back(std::make_unique<StagedFile>());
        // Returning here destroys `staged`, whose destructors remove the temporaries made so far;
        // no target has been renamed over yet.
        if (std::string problem = staged.back()->write(path, bytes); !problem.empty()) return problem;
    }
    for (auto& file : staged) {
        if (std::string problem = file->commit(); !problem.empty()) return problem;
    }
    return {};
}

}  // namespace gloamwick::tools
