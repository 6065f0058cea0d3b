// The builders' shared reading: lines as every builder counts them, words, the fault's
// sentence, and the file reader's bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "source_text.h"

namespace gloamwick::tools {
namespace {

using namespace std::string_literals;

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    SourceLines reader(text);
    for (SourceLine line; reader.next(line);) {
        EXPECT_EQ(line.number, static_cast<int>(lines.size()) + 1);
        lines.emplace_back(line.text);
    }
    return lines;
}

TEST(SourceLines, SplitsAsEveryBuilderCountsLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
        int last;
        const char* why;
    };
    const Case cases[] = {
        {"", {}, 1, "an empty text: faults of the whole file go to line 1"},
        {"a", {"a"}, 1, "no line end after the last line"},
        {"a\n", {"a"}, 1, "a line end after the last line adds none"},
        {"a\nb", {"a", "b"}, 2, "two lines"},
        {"a\r\nb\r\n", {"a", "b"}, 2, "CR LF ends: the CR is dropped"},
        {"a\r\r\n", {"a\r"}, 1, "only the one CR before the LF"},
        {"\n\n", {"", ""}, 2, "empty lines count"},
        {"x\0y\n"s, {"x\0y"s}, 1, "a NUL stays in its line"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines_of(c.text), c.lines) << c.why;
        EXPECT_EQ(last_line_number(c.text), c.last) << c.why;
    }
}

TEST(SourceLines, PeekShowsTheNextLineWithoutTakingIt) {
    SourceLines reader("one\ntwo\n");
    SourceLine line;
    ASSERT_TRUE(reader.peek(line));
    EXPECT_EQ(line.number, 1);
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line.text, "one");
    ASSERT_TRUE(reader.peek(line));
    EXPECT_EQ(line.text, "two");
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line.number, 2);
    EXPECT_FALSE(reader.peek(line));
    EXPECT_FALSE(reader.next(line));
}

TEST(SplitWords, SplitsAtTheWhiteSpaceOfAStream) {
    EXPECT_EQ(split_words(" a\tb \r c\v\fd "), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(split_words(" \t ").empty());
}

TEST(SourceFault, IsOneLineNamingThePlace) {
    EXPECT_EQ((SourceFault{"f.txt", 3, "what"}).message(), "f.txt:3: what");
    EXPECT_EQ((SourceFault{"f.txt", 0, "cannot read: why"}).message(), "f.txt: cannot read: why");
    EXPECT_EQ((SourceFault{"", 0, "part: what"}).message(), "part: what");
    EXPECT_EQ((SourceFault{"f\n.txt", 1, "a\x1b[2J"}).message(), "f\\x0A.txt:1: a\\x1B[2J");
}

TEST(ReadSourceFile, ReadsUpToItsBoundAndRefusesOneByteMore) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("gloamwick-source-" + std::to_string(getpid()));
    std::ofstream(path, std::ios::binary) << "12345678";
    EXPECT_EQ(read_source_file(path.string(), 8), "12345678");
    try {
        read_source_file(path.string(), 7);
        ADD_FAILURE() << "read past its bound";
    } catch (const SourceFault& fault) {
        EXPECT_EQ(fault.message(), path.string() + ": cannot read: it holds more than 7 bytes, the most a source may hold");
    }
    std::filesystem::remove(path);
    try {
        read_source_file(path.string());
        ADD_FAILURE() << "read a missing file";
    } catch (const SourceFault& fault) {
        EXPECT_EQ(fault.message(), path.string() + ": cannot read: No such file or directory");
    }
}

}  // namespace
}  // namespace gloamwick::tools
