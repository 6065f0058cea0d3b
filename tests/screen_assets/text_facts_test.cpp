// data/credit_lines.bin and data/closing_lines.bin: exact sizes and line counts, the texts
// given word for word, the invented names in their places and orders, and every line
// fitting where the scene script draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "asset_file.h"

namespace gloamwick::facts {
namespace {

// Splits a list of TextLines; fails the test unless they fill the file exactly.
std::vector<std::string> split_lines(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < bytes.size()) {
        const std::size_t n = bytes[p];
        EXPECT_LE(p + 1 + n, bytes.size()) << "a line runs past the end of the file";
        if (p + 1 + n > bytes.size()) break;
        lines.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(p + 1), bytes.begin() + static_cast<std::ptrdiff_t>(p + 1 + n));
        p += n + 1;
    }
    return lines;
}

// Pixels a line covers: 8 a letter, 4 for I, 9 a space (spaces only in the flame).
int width(const std::string& text) {
    int w = 0;
    for (char c : text) w += c == ' ' ? 9 : c == 'I' ? 4 : 8;
    return w;
}

bool letters_only(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool words(const std::string& text) {
    if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string::npos) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= 'A' && c <= 'Z'); });
}

TEST(CreditLines, TwelveLinesInSeventyNineBytes) {
    const auto bytes = read_asset("credit_lines.bin");
    ASSERT_EQ(bytes.size(), 79u);
    const auto lines = split_lines(bytes);
    struct Row {
        const char* text;
        std::size_t letters;
        int width;
    };
    const Row table[] = {
        {"MORVANTS", 8, 64}, {"BY", 2, 16},      {"CODE", 4, 32},    {"TARVEK", 6, 48},
        {"LOGO", 4, 32},     {"ZOMALT", 6, 48},  {"MUSIC", 5, 36},   {"RUNDALF", 7, 56},
        {"DESIGN", 6, 44},   {"OBJECTS", 7, 56}, {"DETAIN", 6, 44},  {"MOTION", 6, 44},
    };
    ASSERT_EQ(lines.size(), std::size(table));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], table[i].text) << "line " << i + 1;
        EXPECT_EQ(lines[i].size(), table[i].letters) << "line " << i + 1;
        EXPECT_EQ(width(lines[i]), table[i].width) << "line " << i + 1;
        EXPECT_TRUE(letters_only(lines[i])) << "line " << i + 1;
    }
}

// The credit screens centre each line on column 160; the overlays sit in the top right
// corner. Every line lies inside the shown rows 10-189 and the screen's 320 columns, and
// the credit screens keep to rows 110-170 and columns 128-191.
TEST(CreditLines, EveryLineFitsWhereItIsDrawn) {
    const auto lines = split_lines(read_asset("credit_lines.bin"));
    ASSERT_EQ(lines.size(), 12u);
    struct Place {
        int line, x, y;
        bool centred;
    };
    const Place places[] = {
        {1, 128, 140, true}, {2, 152, 110, true}, {2, 152, 130, true}, {3, 144, 110, true},
        {4, 136, 155, true}, {5, 144, 110, true}, {6, 136, 155, true}, {7, 142, 110, true},
        {8, 132, 155, true}, {9, 138, 110, true}, {10, 132, 110, true},
        {11, 270, 21, false}, {12, 270, 37, false},
    };
    for (const Place& p : places) {
        const std::string& text = lines[static_cast<std::size_t>(p.line - 1)];
        const int w = width(text);
        if (p.centred) {
            EXPECT_EQ(p.x, 160 - w / 2) << text << " is not centred";
            EXPECT_GE(p.x, 128) << text;
            EXPECT_LE(p.x + w - 1, 191) << text;
            EXPECT_GE(p.y, 110) << text;
            EXPECT_LE(p.y + 15, 170) << text;
        }
        EXPECT_LE(p.x + w, 320) << text << " runs off the screen";
        EXPECT_GE(p.y, 10) << text;
        EXPECT_LE(p.y + 15, 189) << text;
    }
}

class ClosingLines : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lines = split_lines(read_asset("closing_lines.bin")); }
    static const std::string& line(int n) { return lines[static_cast<std::size_t>(n - 1)]; }
    static inline std::vector<std::string> lines;
};

TEST_F(ClosingLines, SixtySevenLinesInFiveHundredNineBytes) {
    EXPECT_EQ(read_asset("closing_lines.bin").size(), 509u);
    ASSERT_EQ(lines.size(), 67u);
    for (int n = 1; n <= 67; ++n) {
        EXPECT_GE(line(n).size(), 1u) << "line " << n;
        EXPECT_LE(line(n).size(), 13u) << "line " << n;
        EXPECT_TRUE(line(n) == " " || words(line(n))) << "line " << n << " \"" << line(n) << "\"";
    }
}

TEST_F(ClosingLines, FixedTextsAndBlankLines) {
    ASSERT_EQ(lines.size(), 67u);
    const std::pair<int, const char*> fixed[] = {
        {1, "MORVANTS"},    {2, "GREETS"},      {3, "THE"},       {4, "FOLLOWING"},   {5, "GROUPS"},
        {32, "MORVANTS"},   {33, "WOULD LIKE"}, {34, "TO"},       {35, "PERSONALLY"}, {36, "GREET THE"},
        {37, "UPCOMING"},   {38, "CORPSES"},    {49, "THAT WAS"}, {50, "GLOAMWICK"},  {51, "BY MORVANTS"},
        {52, "RELEASED"},   {53, "AT"},         {56, "CALL THE"}, {57, "MORVANTS"},   {58, "DISTRO SITE"},
        {59, "IN"},         {62, "THANX"},      {63, "FOR"},      {64, "WATCHING"},   {65, "AND"},
        {67, "GOOD NIGHT"},
    };
    for (const auto& [n, text] : fixed) EXPECT_EQ(line(n), text) << "line " << n;
    for (int n : {6, 31, 39, 48, 55, 61, 66}) EXPECT_EQ(line(n), " ") << "line " << n << " is a blank line";
}

// Names of our own invention: 24 groups and 8 persons in alphabetical order, some with a
// space; the event (11 characters) and the board (9), each with one space.
TEST_F(ClosingLines, GreetingsEventAndBoard) {
    ASSERT_EQ(lines.size(), 67u);
    struct Block {
        int first, last;
        std::size_t shortest, longest;
        const char* what;
    };
    for (const Block& b : {Block{7, 30, 3, 13, "group"}, Block{40, 47, 3, 9, "person"}}) {
        bool some_space = false;
        for (int n = b.first; n <= b.last; ++n) {
            EXPECT_TRUE(words(line(n))) << b.what << " line " << n;
            EXPECT_GE(line(n).size(), b.shortest) << b.what << " line " << n;
            EXPECT_LE(line(n).size(), b.longest) << b.what << " line " << n;
            if (n > b.first) {
                EXPECT_LT(line(n - 1), line(n)) << b.what << "s out of alphabetical order at line " << n;
            }
            some_space |= line(n).find(' ') != std::string::npos;
        }
        EXPECT_TRUE(some_space) << "some " << b.what << " names hold a space";
    }
    for (const auto& [n, length] : {std::pair{54, 11u}, std::pair{60, 9u}}) {
        EXPECT_EQ(line(n).size(), length) << "line " << n;
        EXPECT_EQ(std::count(line(n).begin(), line(n).end(), ' '), 1) << "line " << n;
        EXPECT_TRUE(words(line(n))) << "line " << n;
    }
}

// The flame draws line k (from 0) at FlameTextPositions[k & 3]; every line ends at column
// 126 or before at every one of the four positions, and its 16 rows stay within rows 1-63.
TEST_F(ClosingLines, EveryLineFitsTheFlameAtEveryPosition) {
    const int positions[] = {2580, 3228, 2839, 2970};
    for (int n = 1; n <= static_cast<int>(lines.size()); ++n)
        for (int target : positions) {
            const int row = target / 128, column = target % 128;
            EXPECT_LE(column + width(line(n)) - 1, 126) << "line " << n << " \"" << line(n) << "\" at offset " << target;
            EXPECT_GE(row - 15, 1) << target;
            EXPECT_LE(row, 63) << target;
        }
    EXPECT_EQ(width("BY MORVANTS"), 89);
}

}  // namespace
}  // namespace gloamwick::facts
