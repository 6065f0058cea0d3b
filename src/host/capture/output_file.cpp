#include "host/capture/output_file.h"

#include "host/capture/interrupt_signal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// This process's descriptor behind a name in /proc/self/fd, /proc/PID/fd or one of its
// threads' /proc/PID/task/TID/fd (our own PID), or -1. The name need not exist: a
// descriptor that is not open has no link there.
int own_descriptor(const std::string& canonical_folder, const std::string& name) {
    const std::string own = "/proc/" + std::to_string(::getpid());
    bool ours = canonical_folder == own + "/fd" || canonical_folder == "/proc/self/fd";
    if (!ours && canonical_folder.rfind(own + "/task/", 0) == 0) {
        const std::string rest = canonical_folder.substr(own.size() + 6);
        const std::size_t slash = rest.find('/');
        ours = slash != std::string::npos && all_digits(rest.substr(0, slash)) && rest.substr(slash) == "/fd";
    }
    if (!ours || !all_digits(name) || name.size() > 9) return -1;
    return std::atoi(name.c_str());
}

bool in_system_folder(const std::string& canonical_folder) {
    for (const char* system : {"/dev", "/proc"}) {
        const std::size_t length = std::strlen(system);
        if (canonical_folder.compare(0, length, system) == 0 &&
            (canonical_folder.size() == length || canonical_folder[length] == '/'))
            return true;
    }
    return false;
}

// "/dev" or "/proc" where an absolute link target names a place in it as written, or "".
// The text counts, not where it resolves: /proc/self/cwd/x and /proc/self/root/... lead
// elsewhere for every other process that reads the link, as /dev/stdout does.
std::string system_folder_named(const std::string& target) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= target.size();) {
        const std::size_t slash = std::min(target.find('/', start), target.size());
        const std::string part = target.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    if (target.empty() || target[0] != '/' || parts.empty()) return {};
    return parts.front() == "dev" || parts.front() == "proc" ? "/" + parts.front() : std::string();
}

OutputTarget refused(const std::string& path, const std::string& why) {
    return {OutputKind::refused, -1, "cannot write " + path + ": " + why};
}

OutputTarget descriptor_target(const std::string& path, int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    const char* why = flags < 0 ? "not open" : (flags & O_ACCMODE) == O_RDONLY ? "open for reading only" : nullptr;
    if (!why) return {OutputKind::descriptor, fd, {}};
    if (path == "-") return {OutputKind::refused, -1, std::string("cannot write to standard output: it is ") + why};
    return refused(path, "it leads to descriptor " + std::to_string(fd) + " of this program, which is " + why);
}

}  // namespace

OutputTarget classify_output(const std::string& path) {
    if (path == "-") return descriptor_target(path, STDOUT_FILENO);
    // Follow the path's links one at a time: one into our own descriptors is written
    // through the descriptor, open or not; one elsewhere in /proc is another process's.
    const std::string named_folder = canonical_folder(path);
    std::string at = path;
    bool through_link = false, through_proc = false;
    std::string system_target;  // the first link target written into /dev or /proc
    for (int hop = 0; hop < 40; ++hop) {
        const std::string folder = canonical_folder(at);
        if (const int fd = own_descriptor(folder, name_of(at)); fd >= 0) return descriptor_target(path, fd);
        struct stat status {};
        if (::lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        through_link = true;
        through_proc = through_proc || folder.rfind("/proc/", 0) == 0;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(at.c_str(), target, sizeof target - 1);
        if (length <= 0) break;
        target[length] = '\0';
        if (system_target.empty() && !system_folder_named(target).empty()) system_target = target;
        at = target[0] == '/' ? std::string(target) : folder_of(at) + target;
    }
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) return {OutputKind::directory, -1, {}};
    if (exists && !S_ISREG(status.st_mode)) return {OutputKind::in_place, -1, {}};
    if (!through_link) return {OutputKind::replaced, -1, {}};
    // Another process's descriptor would be opened again from the file's start, over
    // what it holds; a link to a file elsewhere would lose the link, not write the file.
    if (through_proc)
        return refused(path, "it leads through /proc to another process's file, which this program would "
                             "write over from its start; name the file itself");
    const std::string final_folder = canonical_folder(at);
    if (in_system_folder(final_folder))
        return refused(path, "it is a link into " + std::string(final_folder.rfind("/dev", 0) == 0 ? "/dev" : "/proc") +
                                 " (to " + at + "), which an output never replaces; name a file of its own");
    if (!system_target.empty())
        return refused(path, "it is a link into " + system_folder_named(system_target) + " (to " + system_target +
                                 "), which an output never replaces; name a file of its own");
    if (final_folder != named_folder)
        return refused(path, "it is a link to " + at + ", outside its folder, which an output never replaces; "
                             "name the file itself");
    return {OutputKind::replaced, -1, {}};
}

std::string output_path_problem(const std::string& path) {
    const OutputTarget target = classify_output(path);
    if (target.kind == OutputKind::refused) return target.problem;
    if (target.kind == OutputKind::directory) return "cannot write " + path + ": " + std::strerror(EISDIR);
    if (target.kind != OutputKind::replaced) return {};
    if (name_of(path).size() > NAME_MAX || path.size() >= PATH_MAX)
        return "cannot write " + path + ": " + std::strerror(ENAMETOOLONG);
    // The sticky bit lets only the file's owner, the folder's owner (or root) replace it.
    struct stat file {}, folder {};
    const std::string folder_name = folder_of(path);
    const uid_t user = ::geteuid();
    if (::lstat(path.c_str(), &file) == 0 && ::stat(folder_name.empty() ? "." : folder_name.c_str(), &folder) == 0 &&
        (folder.st_mode & S_ISVTX) && user != 0 && file.st_uid != user && folder.st_uid != user)
        return "cannot write " + path + ": it belongs to another user, in a folder where only a file's owner may " +
               "replace it (" + std::strerror(EPERM) + ")";
    return {};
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

bool write_whole_file(const std::string& path, const void* data, std::size_t bytes, std::string& error) {
    const std::string folder = folder_of(path);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        const char* from = static_cast<const char*>(data);
        std::size_t left = bytes;
        while (left != 0) {
            const ssize_t n = ::write(fd, from, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            from += n;
            left -= static_cast<std::size_t>(n);
        }
        // Linked through its /proc entry, which any user may (AT_EMPTY_PATH takes a privilege).
        char unnamed[40];
        std::snprintf(unnamed, sizeof unnamed, "/proc/self/fd/%d", fd);
        const bool linked = left == 0 && ::linkat(AT_FDCWD, unnamed, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (::close(fd) != 0 && linked) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        if (linked) return true;
        // What failed is tried again the usual way, which says why in its own words.
    }
    OutputFile file;
    if (!file.open(path) || !file.write(data, bytes) || !file.commit()) {
        error = file.error();
        return false;
    }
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
        case OutputKind::refused:
            error_ = target.problem;
            return false;
        case OutputKind::descriptor:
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
    fd_ = fd;
    buffer_.reserve(buffer_bytes);
    return true;
}

// Every byte, through writes that a pipe or a signal may cut short; Ctrl+C ends it even
// inside a write that would wait for a slow reader.
bool OutputFile::write_all(const char* data, std::size_t bytes) {
    while (bytes != 0) {
        const ssize_t n = ::write(fd_, data, bytes);
        if (n < 0 && errno == EINTR && !interrupt_requested()) continue;
        if (n < 0) return fail("cannot write", errno);
        if (interrupt_requested()) return fail("cannot write", EINTR);
        data += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::write(const void* data, std::size_t bytes) {
    if (fd_ < 0 || !error_.empty()) return false;
    const char* bytes_in = static_cast<const char*>(data);
    if (buffer_.size() + bytes <= buffer_bytes) {
        buffer_.insert(buffer_.end(), bytes_in, bytes_in + bytes);
        return true;
    }
    if (!write_all(buffer_.data(), buffer_.size())) return false;
    buffer_.clear();
    if (bytes >= buffer_bytes) return write_all(bytes_in, bytes);
    buffer_.insert(buffer_.end(), bytes_in, bytes_in + bytes);
    return true;
}

bool OutputFile::write_at(std::uint64_t offset, const void* data, std::size_t bytes) {
    if (fd_ < 0 || !error_.empty()) return false;
    if (in_place_) return fail("cannot write", ESPIPE);
    const char* from = static_cast<const char*>(data);
    while (bytes != 0) {
        const ssize_t n = ::pwrite(fd_, from, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("cannot write", errno);
        from += n;
        offset += static_cast<std::uint64_t>(n);
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::set_length(std::uint64_t bytes) {
    if (fd_ < 0 || !error_.empty()) return false;
    if (in_place_) return fail("cannot write", ESPIPE);
    if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return fail("cannot write", errno);
    return true;
}

bool OutputFile::reserve(std::uint64_t bytes) {
    if (fd_ < 0 || !error_.empty()) return false;
    if (in_place_) return fail("cannot write", ESPIPE);
    // Not posix_fallocate(), which writes the room full of zeros where the file system has
    // no fallocate.
    if (::fallocate(fd_, 0, 0, static_cast<off_t>(bytes)) == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return true;
    return fail("cannot write", errno);
}

bool OutputFile::finish() {
    if (fd_ < 0) return false;
    const bool flushed = error_.empty() && write_all(buffer_.data(), buffer_.size());
    buffer_.clear();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && flushed) fail("cannot write", errno);
    if (!error_.empty()) {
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

void OutputFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
    if (!temporary_path_.empty()) {
        ::unlink(temporary_path_.c_str());
        temporary_path_.clear();
    }
}

}  // namespace gloamwick::host
