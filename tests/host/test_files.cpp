/*
 * Wraps plain POSIX and stream calls so that tests can make a scratch directory, fill it and look
 * at what a program left there. Failures are reported through return values such as an empty path,
 * -1 or an empty list, not by exceptions. The directory's destructor relies on this: it lists each
 * entry as if it were a directory and gets nothing back for a file.
 */
#include "test_files.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace gloamwick::test {

TemporaryDirectory::TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/gloamwick-host-test-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern is the real name only after success. On
    // failure the path stays empty and the destructor leaves the disk alone.
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    if (path_.empty()) return;
    // Two levels are all the tests make (a PNG directory inside the test's own).
    for (const std::string& name : directory_entries(path_)) {
        const std::string inner = path_ + "/" + name;
        // Leaves go first because rmdir refuses a directory that still has entries. Of the two
        // calls that follow, rmdir removes a directory and unlink a file.
        for (const std::string& leaf : directory_entries(inner)) ::unlink((inner + "/" + leaf).c_str());
        ::rmdir(inner.c_str());
        ::unlink(inner.c_str());
    }
    ::rmdir(path_.c_str());
}

bool file_exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

long long file_size(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void write_file(const std::string& path, const std::string& contents, bool executable) {
    // The unnamed stream is closed at the end of this statement, so the contents are written out
    // before the mode changes or a caller runs the file.
    std::ofstream(path, std::ios::binary) << contents;
    if (executable) ::chmod(path.c_str(), 0755);
}

std::vector<std::string> directory_entries(const std::string& path) {
    std::vector<std::string> names;
    DIR* directory = ::opendir(path.c_str());
    if (!directory) return names;
    while (dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(directory);
    // readdir promises no order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace gloamwick::test
