// write_files with the step that puts each temporary in place made to fail where a case
// chooses: the files that were there before stand as they were, and nothing is left over.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "source_text.h"
#include "staged_file.h"

namespace fs = std::filesystem;
using gloamwick::tools::OutputFiles;
using gloamwick::tools::SourceFault;
using gloamwick::tools::write_files;

namespace {

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The step's behaviour for the case at hand: the target it refuses, and whether the file
// system can exchange at all.
const char* refused_target = nullptr;
bool exchange_unsupported = false;

int step(const char* from, const char* to, unsigned int flags) {
    if (refused_target && std::strstr(to, refused_target)) {
        errno = EIO;
        return -1;
    }
    if (exchange_unsupported && (flags & RENAME_EXCHANGE)) {
        errno = EINVAL;
        return -1;
    }
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

class StagedFiles : public testing::Test {
protected:
    StagedFiles() {
        folder_ = fs::temp_directory_path() / ("gloamwick-staged-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        refused_target = nullptr;
        exchange_unsupported = false;
    }
    ~StagedFiles() override { fs::remove_all(folder_); }

    std::string path(const char* name) const { return (folder_ / name).string(); }
    void put(const char* name, const std::string& text) const { std::ofstream(folder_ / name, std::ios::binary) << text; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // The sentence write_files refuses with, or "" if it writes.
    std::string write(const OutputFiles& files) const {
        try {
            write_files(files, step);
        } catch (const SourceFault& fault) {
            return fault.message();
        }
        return "";
    }

    fs::path folder_;
};

TEST_F(StagedFiles, ReplacesEveryFile) {
    put("a.bin", "old a");
    put("b.bin", "old b");
    EXPECT_EQ(write({{path("a.bin"), bytes("new a")}, {path("b.bin"), bytes("new b")}}), "");
    EXPECT_EQ(read(folder_ / "a.bin"), "new a");
    EXPECT_EQ(read(folder_ / "b.bin"), "new b");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST_F(StagedFiles, PutsTheFirstBackWhenTheSecondCannotBePlaced) {
    put("a.bin", "old a");
    put("b.bin", "old b");
    refused_target = "b.bin";
    EXPECT_EQ(write({{path("a.bin"), bytes("new a")}, {path("b.bin"), bytes("new b")}}),
              path("b.bin") + ": cannot write: " + std::strerror(EIO));
    EXPECT_EQ(read(folder_ / "a.bin"), "old a");
    EXPECT_EQ(read(folder_ / "b.bin"), "old b");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST_F(StagedFiles, RemovesAFirstThatWasNotThereWhenTheSecondCannotBePlaced) {
    put("b.bin", "old b");
    refused_target = "b.bin";
    EXPECT_NE(write({{path("a.bin"), bytes("new a")}, {path("b.bin"), bytes("new b")}}), "");
    EXPECT_EQ(read(folder_ / "b.bin"), "old b");
    EXPECT_EQ(names(), (std::vector<std::string>{"b.bin"}));
}

TEST_F(StagedFiles, RenamesWhereTheFileSystemCannotExchange) {
    put("a.bin", "old a");
    exchange_unsupported = true;
    EXPECT_EQ(write({{path("a.bin"), bytes("new a")}, {path("b.bin"), bytes("new b")}}), "");
    EXPECT_EQ(read(folder_ / "a.bin"), "new a");
    EXPECT_EQ(read(folder_ / "b.bin"), "new b");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST_F(StagedFiles, SaysWhatCannotBeTakenBackWhereTheFileSystemCannotExchange) {
    put("a.bin", "old a");
    put("b.bin", "old b");
    exchange_unsupported = true;
    refused_target = "b.bin";
    EXPECT_EQ(write({{path("a.bin"), bytes("new a")}, {path("b.bin"), bytes("new b")}}),
              path("b.bin") + ": cannot write: " + std::strerror(EIO) + "; " + path("a.bin") + " is replaced all the same");
    EXPECT_EQ(read(folder_ / "b.bin"), "old b");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST_F(StagedFiles, RefusesAFolderInAFilesPlaceBeforeReplacingAnything) {
    put("a.bin", "old a");
    fs::create_directories(folder_ / "b.bin" / "inside");
    EXPECT_EQ(write({{path("a.bin"), bytes("new a")}, {path("b.bin"), bytes("new b")}}),
              path("b.bin") + ": cannot write: a folder stands in its place");
    EXPECT_EQ(read(folder_ / "a.bin"), "old a");
    EXPECT_TRUE(fs::is_directory(folder_ / "b.bin" / "inside"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

}  // namespace
