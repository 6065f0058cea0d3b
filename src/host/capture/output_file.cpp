/*
 * Works out from the file system how a path can be written, then carries the bytes there.
 * classify_output() picks the route, and open() turns it into a stdio stream on a temporary, on
 * the existing object or on a copy of a descriptor. The calls run open(), write(), finish(),
 * publish(). The first failure stays in error_ and blocks publish(), and a temporary_path_ that is
 * not empty means discard() still has a file to remove.
 */
#include "host/capture/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamwick::host {
namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For "out/a.raw", process 4120 and serial 0 this gives "out/.a.raw.4120-0.partial". The temporary
// shares the output's folder because rename() cannot move a file between file systems.
std::string temporary_name(const std::string& path, unsigned serial) {
    std::string tail = ".";
    tail += std::to_string(::getpid());
    tail += '-';
    tail += std::to_string(serial);
    tail += ".partial";
    std::string name = folder_of(path);
    const std::string own_name = name_of(path);
    // A name near the longest a directory takes gets a temporary of a fixed short form.
    name += '.';
    name += 1 + own_name.size() + tail.size() > NAME_MAX ? std::string("gloamwick") : own_name;
    name += tail;
    return name;
}

// Opens a new temporary beside path; returns the descriptor or -1 with errno set.
int open_temporary(const std::string& path, std::string& temporary) {
    // Outputs of one run with the same name (or a leftover of an earlier run) take the
    // next free number.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        temporary = temporary_name(path, attempt);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another number; any other error ends the search. After the
        // last try errno is still EEXIST for the caller's message.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The folder a path lies in, with every link and ".." resolved, or "" if it does not exist.
std::string canonical_folder(const std::string& path) {
    const std::string folder = folder_of(path);
    char resolved[PATH_MAX];
    if (!::realpath(folder.empty() ? "." : folder.c_str(), resolved)) return {};
    return resolved;
}

// This process's descriptor behind a link in /proc/self/fd or /proc/PID/fd (our own PID),
// or -1.
int own_descriptor(const std::string& canonical_folder, const std::string& name) {
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd";
    if (canonical_folder != own && canonical_folder != "/proc/self/fd") return -1;
    // At most six digits, so atoi() cannot overflow.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 6) return -1;
    return std::atoi(name.c_str());
}

}  // namespace

OutputTarget classify_output(const std::string& path) {
    if (path == "-") return {OutputKind::descriptor, STDOUT_FILENO};
    // Follow the path's links one at a time: one into /proc is a descriptor link.
    std::string at = path;
    // On Linux /dev/stdout links to /proc/self/fd/1: the first hop reads that target, the second
    // finds our own descriptor folder and returns 1. The limit ends a loop of links.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status {};
        if (::lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        const std::string folder = canonical_folder(at);
        if (const int fd = own_descriptor(folder, name_of(at)); fd >= 0) return {OutputKind::descriptor, fd};
        // The text of such a link need not be a path (a pipe reads like "pipe:[123]"), so it is
        // not followed by name.
        if (folder.rfind("/proc/", 0) == 0) return {OutputKind::in_place, -1};
        char target[PATH_MAX];
        const ssize_t length = ::readlink(at.c_str(), target, sizeof target - 1);
        if (length <= 0) break;
        target[length] = '\0';
        // A relative target counts from the link's folder, not from the working directory.
        at = target[0] == '/' ? std::string(target) : folder_of(at) + target;
    }
    struct stat status {};
    // A path that does not exist yet, or whose links lead nowhere, counts as a new file.
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return {OutputKind::replaced, -1};
    if (S_ISDIR(status.st_mode)) return {OutputKind::directory, -1};
    return {OutputKind::in_place, -1};
}

std::string output_identity(const std::string& path) {
    struct stat status {};
    const OutputTarget target = classify_output(path);
    std::string identity;
    // With standard output redirected to out.raw, "-" and "out.raw" both give that file's device
    // and inode numbers.
    if ((target.kind == OutputKind::descriptor && ::fstat(target.descriptor, &status) == 0) ||
        ::stat(path.c_str(), &status) == 0) {
        identity = "file ";
        identity += std::to_string(status.st_dev);
        identity += ':';
        identity += std::to_string(status.st_ino);
        return identity;
    }
    // With no file to look up, the resolved folder and the name form the key: in /tmp/a both "x"
    // and "./x" give "name /tmp/a/x". Creating the file changes its key to the "file" form, so
    // compare keys taken before any output is created.
    const std::string folder = canonical_folder(path);
    identity = "name ";
    identity += folder.empty() ? folder_of(path) : folder + "/";
    identity += name_of(path);
    return identity;
}

bool names_special_file(const std::string& path) { return classify_output(path).kind != OutputKind::replaced; }

bool create_temporary_beside(const std::string& path, std::string& temporary, std::string& error) {
    const int fd = open_temporary(path, temporary);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        temporary.clear();
        return false;
    }
    ::close(fd);
    return true;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(const char* what, int error_number) {
    // Later failures do not replace the first one; open() clears it for the next file.
    if (error_.empty()) error_ = std::string(what) + " " + path_ + ": " + std::strerror(error_number);
    return false;
}

bool OutputFile::open(const std::string& path) {
    discard();
    path_ = path;
    error_.clear();
    in_place_ = false;
    int fd = -1;
    const OutputTarget target = classify_output(path);
    switch (target.kind) {
        case OutputKind::directory:
            return fail("cannot write", EISDIR);
        case OutputKind::descriptor:
            // A copy, so that closing file_ leaves the original descriptor open. Both share one
            // file offset and the append flag.
            fd = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
            in_place_ = true;
            break;
        case OutputKind::in_place:
            fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            in_place_ = true;
            break;
        case OutputKind::replaced: {
            fd = open_temporary(path, temporary_path_);
            if (fd < 0) {
                // The name tried last may belong to another file, which discard() would otherwise
                // unlink.
                temporary_path_.clear();
                break;
            }
            // The file it replaces keeps its permissions.
            struct stat old {};
            if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
            break;
        }
    }
    if (fd < 0) return fail("cannot write", errno);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        // Without a stream, fd is still ours to close. errno is saved first because the cleanup
        // can change it.
        const int error_number = errno;
        ::close(fd);
        discard();
        return fail("cannot write", error_number);
    }
    return true;
}

bool OutputFile::write(const void* data, std::size_t bytes) {
    if (!file_) return false;
    // stdio buffers the bytes, so a full disk may show only in finish().
    if (bytes != 0 && std::fwrite(data, 1, bytes, file_) != bytes) return fail("cannot write", errno);
    return true;
}

bool OutputFile::finish() {
    if (!file_) return false;
    std::FILE* file = file_;
    // Cleared first so that discard() cannot close the stream a second time.
    file_ = nullptr;
    const bool flushed = std::fflush(file) == 0;
    const int flush_error = errno;
    const bool closed = std::fclose(file) == 0;
    const int close_error = errno;
    if (!flushed || !closed) {
        fail("cannot write", !flushed ? flush_error : close_error);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::publish() {
    // finish() can succeed after a failed write(), so the kept error is what stops an incomplete
    // file from taking the name.
    if (!error_.empty()) return false;
    if (!temporary_path_.empty()) {
        if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
            fail("cannot write", errno);
            discard();
            return false;
        }
        temporary_path_.clear();
    }
    return true;
}

// May be called repeatedly. It leaves error_ alone, so the reason outlives the cleanup; bytes
// already written in place stay.
void OutputFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_path_.empty()) {
        ::unlink(temporary_path_.c_str());
        temporary_path_.clear();
    }
}

}  // namespace gloamwick::host
