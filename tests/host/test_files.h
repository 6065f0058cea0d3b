// Small file helpers for the host tests: a fresh directory per test, whole-file reads,
// and a look for leftovers of unfinished outputs.
#pragma once
#include <string>
#include <vector>

namespace gloamwick::test {

class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool file_exists(const std::string& path);
long long file_size(const std::string& path);  // -1 when there is no such file
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents, bool executable = false);
// Names in a directory, sorted, without "." and "..".
std::vector<std::string> directory_entries(const std::string& path);

}  // namespace gloamwick::test
