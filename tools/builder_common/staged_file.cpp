// Staged writing: new temporaries (never an existing file) written whole and flushed, then
// exchanged with their files one by one, and exchanged back if any step fails.
#include "staged_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "source_text.h"

namespace gloamwick::tools {

namespace {

int system_rename(const char* from, const char* to, unsigned int flags) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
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

struct Staged {
    std::string path, temporary;
    bool existed = false;    // there was a file (or link) at `path`
    bool exchanged = false;  // in place, the old file under `temporary`
    bool renamed = false;    // in place, the old file gone (no exchange on this file system)
    bool keep = false;       // the temporary holds an old file that could not be put back
};

[[noreturn]] void cannot_write(const std::string& path, int error) {
    throw SourceFault{path, 0, std::string("cannot write: ") + std::strerror(error)};
}

// Writes the temporary of one file; on failure nothing of it is left.
void stage(Staged& file, const std::vector<std::uint8_t>& bytes) {
    struct stat old{};
    if (lstat(file.path.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) throw SourceFault{file.path, 0, "cannot write: a folder stands in its place"};
        file.existed = true;
    }
    unlink(file.temporary.c_str());  // a leftover of an earlier run killed in the middle
    const int fd = open(file.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) cannot_write(file.path, errno);
    if (stat(file.path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);

    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlink(file.temporary.c_str());
        cannot_write(file.path, error);
    }
}

// Puts one staged file in place; returns 0 or the errno of the failed step.
int place(Staged& file, RenameStep rename_step) {
    if (file.existed) {
        if (rename_step(file.temporary.c_str(), file.path.c_str(), RENAME_EXCHANGE) == 0) {
            file.exchanged = true;
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    }
    if (rename_step(file.temporary.c_str(), file.path.c_str(), 0) != 0) return errno;
    file.renamed = true;
    return 0;
}

// Undoes place(); false where the old file cannot be brought back.
bool take_back(const Staged& file, RenameStep rename_step) {
    if (file.exchanged) return rename_step(file.temporary.c_str(), file.path.c_str(), RENAME_EXCHANGE) == 0;
    if (file.renamed && !file.existed) return unlink(file.path.c_str()) == 0;
    return !file.renamed;
}

}  // namespace

void write_files(const OutputFiles& files, RenameStep rename_step) {
    if (rename_step == nullptr) rename_step = system_rename;
    std::vector<Staged> staged;
    staged.reserve(files.size());
    // Every temporary is removed on the way out; after the exchanges they hold the old files.
    struct Cleaner {
        std::vector<Staged>& staged;
        ~Cleaner() {
            for (const Staged& file : staged)
                if (!file.keep) unlink(file.temporary.c_str());
        }
    } cleaner{staged};

    for (const auto& [path, bytes] : files) {
        Staged file{path, temporary_for(path)};
        stage(file, bytes);
        staged.push_back(file);
    }
    for (std::size_t k = 0; k < staged.size(); ++k) {
        const int error = place(staged[k], rename_step);
        if (error == 0) continue;
        std::string kept;
        for (std::size_t j = 0; j < k; ++j) {
            if (take_back(staged[j], rename_step)) continue;
            kept += "; " + staged[j].path + " is replaced all the same";
            if (staged[j].exchanged) {
                staged[j].keep = true;
                kept += ", its old content kept as " + staged[j].temporary;
            }
        }
        throw SourceFault{staged[k].path, 0, std::string("cannot write: ") + std::strerror(error) + kept};
    }
}

}  // namespace gloamwick::tools
