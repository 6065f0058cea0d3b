#include "host/capture/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamwick::host {
namespace {

std::string temporary_name(const std::string& path, unsigned serial) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return directory + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(serial) + ".partial";
}

// Opens a new temporary beside path; returns the descriptor or -1 with errno set.
int open_temporary(const std::string& path, std::string& temporary) {
    // Outputs of one run with the same name (or a leftover of an earlier run) take the
    // next free number.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        temporary = temporary_name(path, attempt);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool names_special_file(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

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
    if (error_.empty()) error_ = std::string(what) + " " + path_ + ": " + std::strerror(error_number);
    return false;
}

bool OutputFile::open(const std::string& path) {
    discard();
    path_ = path;
    error_.clear();
    int fd = -1;
    if (names_special_file(path)) {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return fail("cannot write", EISDIR);
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
        fd = open_temporary(path, temporary_path_);
        if (fd < 0) temporary_path_.clear();
    }
    if (fd < 0) return fail("cannot write", errno);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int error_number = errno;
        ::close(fd);
        discard();
        return fail("cannot write", error_number);
    }
    return true;
}

bool OutputFile::write(const void* data, std::size_t bytes) {
    if (!file_) return false;
    if (bytes != 0 && std::fwrite(data, 1, bytes, file_) != bytes) return fail("cannot write", errno);
    return true;
}

bool OutputFile::commit() {
    if (!file_) return false;
    std::FILE* file = file_;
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
