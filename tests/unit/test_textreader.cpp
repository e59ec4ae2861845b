#include "pc/textreader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Read with the full buffer and with buffers of a few bytes, whose edges fall everywhere:
// the text must read the same.
const std::size_t capacities[] = {textBufferSize, 1, 2, 3};

std::vector<std::string> allLines(std::string_view data, std::size_t capacity = textBufferSize,
                                  FullLine full = FullLine::EndsAnEmptyOne) {
    TextSource text = textFromMemory(data, capacity);
    std::vector<std::string> lines;
    std::string line;
    while (readTextLine(text, line, full)) lines.push_back(line);
    EXPECT_TRUE(line.empty());
    EXPECT_TRUE(textAtEnd(text));
    return lines;
}

std::vector<std::string> allItems(std::string_view data, std::size_t capacity = textBufferSize) {
    TextSource text = textFromMemory(data, capacity);
    std::vector<std::string> items;
    std::string item;
    while (readItem(text, item)) items.push_back(item);
    return items;
}

struct Case {
    std::string data;
    std::vector<std::string> expected;
};

const std::string x255(255, 'x');

TEST(TextReader, LinesFollowTheDosRule) {
    const Case cases[] = {
        {"", {}},
        {"CQ\r\nDE\r\n", {"CQ", "DE"}},
        {"CQ\rDE\r", {"CQ", "DE"}},
        {"last line without CR", {"last line without CR"}},
        {"\r\n\r\nA\r\n", {"", "", "A"}},
        {"a\nb\nc\r", {"a\nb\nc"}},              // LF alone stays inside the line
        {"a\n\rb\rc", {"a\n\rb", "c"}},          // so does a CR straight after such an LF
        {"a\n\r\rb", {"a\n\r", "b"}},            // a second CR ends the line
        {"\nx\r", {"\nx"}},
        {"a\0b\r\0\nc\0"s, {"ab", "c"}},         // NUL is dropped, even between CR and LF
        {"\0\0"s, {}},
        {"\r\r\n\n", {"", "", "\n"}},
        {"trailing   \r\n", {"trailing   "}},
        {"\"quoted, text\"\r\n", {"\"quoted, text\""}},
        {x255 + "\r\n" + "next", {x255, "", "next"}},  // 255 then CR: an extra empty line
        {x255 + "\r", {x255, ""}},
        {std::string(254, 'x') + "\r\nB", {std::string(254, 'x'), "B"}},
        {std::string(300, 'y') + "\r\nz\r\n", {std::string(255, 'y'), std::string(45, 'y'), "z"}},
        {std::string(255, '\0') + "ab\r", {"ab"}},   // NULs do not count toward 255
        {"CQ\r\n\x1aGARBAGE\r\n", {"CQ"}},           // the text ends at the first Ctrl-Z
        {"\x1a\r\n", {}},
    };
    for (const Case& c : cases)
        for (const std::size_t capacity : capacities)
            EXPECT_EQ(allLines(c.data, capacity), c.expected) << testing::PrintToString(c.data) << capacity;
}

// A file with no CR before its end comes from Linux: each LF ends a line. One CR anywhere
// before the end makes it a DOS file again.
TEST(TextReader, LinuxTextFilesEndLinesAtLf) {
    const Case cases[] = {
        {"a\nb\nc", {"a", "b", "c"}},
        {"CQ CQ\nKQZX\nUTC\n", {"CQ CQ", "KQZX", "UTC"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\0\nb"s, {"a", "b"}},
        {"a\nb\n\x1a\r\n", {"a", "b"}},                 // a CR after the Ctrl-Z is not in the text
        {x255 + "\nnext", {x255, "", "next"}},            // the 255 rule as for CR
        {"a\nb\r\n", {"a\nb"}},                            // also where the CR is in a later buffer
        {"\n\r", {"\n\r"}},
    };
    for (const Case& c : cases)
        for (const std::size_t capacity : capacities)
            EXPECT_EQ(allLines(c.data, capacity), c.expected) << testing::PrintToString(c.data) << capacity;
}

// The files the dialogs write: a line end right after 255 characters ends that line; all else
// reads as in a message file.
TEST(TextReader, AFullLineCanEndAtItsLineEnd) {
    const Case cases[] = {
        {x255 + "\r\n" + "next\r\n", {x255, "next"}},
        {x255 + "\r\r\n", {x255, ""}},
        {x255 + "\r", {x255}},
        {x255 + "\nnext", {x255, "next"}},              // a Linux text file
        {x255 + "\nnext\r", {x255, "\nnext"}},          // an LF that is text in a DOS file is not one
        {std::string(300, 'y') + "\r\nz", {std::string(255, 'y'), std::string(45, 'y'), "z"}},
        {std::string(510, 'y') + "\r\nz", {std::string(255, 'y'), std::string(255, 'y'), "z"}},
        {"\r\nCQ\r\n", {"", "CQ"}},
    };
    for (const Case& c : cases)
        for (const std::size_t capacity : capacities)
            EXPECT_EQ(allLines(c.data, capacity, FullLine::EndsIt), c.expected)
                << testing::PrintToString(c.data) << capacity;
}

TEST(TextReader, LineAtEndFailsWithEmptyLine) {
    TextSource text = textFromMemory("abc\r\n\0");
    std::string line = "stale";
    EXPECT_FALSE(textAtEnd(text));
    EXPECT_TRUE(readTextLine(text, line));
    EXPECT_TRUE(textAtEnd(text));
    line = "stale";
    EXPECT_FALSE(readTextLine(text, line));
    EXPECT_EQ(line, "");
}

TEST(TextReader, ItemsAreSeparatedByCommasAndLineEnds) {
    const Case cases[] = {
        {"", {}},
        {"110,M,7,2\r\n", {"110", "M", "7", "2"}},
        {",,,\r\n", {"", "", "", ""}},
        {"1200,N,8,1,X\r\n", {"1200", "N", "8", "1", "X"}},
        {"75\r\nN\r\n7\r\n2\r\n", {"75", "N", "7", "2"}},
        {"75\nN\r7\r\n2", {"75", "N", "7", "2"}},
        {"  1200  ,\tN\t, 8 ,1 \r\n", {"1200", "N", "8", "1"}},
        {"\" a,b \",c", {" a,b ", "c"}},           // quotes keep blanks and commas
        {"\"ab\" junk,c", {"ab", "c"}},            // what follows the quote is ignored
        {"\"open\r\nnext", {"open", "next"}},      // an unclosed quote ends at the line end
        {"a\"b\"c,d", {"a\"b\"c", "d"}},          // a quote inside an item is a character
        {"a,b,", {"a", "b"}},
        {"a,   ", {"a"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"1\0" "2,3"s, {"12", "3"}},
        {"a\t b ,c", {"a\t b", "c"}},
        {"110,M\x1a,7,2", {"110", "M"}},
        // An item keeps its first 255 characters, however long it is.
        {std::string(300, 'a') + ",b", {std::string(255, 'a'), "b"}},
        {"a" + std::string(300, ' ') + "b,c", {"a" + std::string(254, ' '), "c"}},
        {"a" + std::string(300, ' ') + ",c", {"a", "c"}},
        {"\"" + std::string(300, 'q') + "\",c", {std::string(255, 'q'), "c"}},
        {std::string(254, 'a') + "  b,c", {std::string(254, 'a') + " ", "c"}},
    };
    for (const Case& c : cases)
        for (const std::size_t capacity : capacities)
            EXPECT_EQ(allItems(c.data, capacity), c.expected) << testing::PrintToString(c.data) << capacity;
}

// Every short sequence of the interesting bytes, and long random ones that cross the line
// limit, must be read to the end within bounds, and the same through a buffer of 5 bytes.
TEST(TextReader, ReadersAlwaysProgressAndStayInBounds) {
    const char alphabet[] = {'\r', '\n', '\0', ',', '"', ' ', '\t', 'a'};
    constexpr std::size_t small = 5;
    std::minstd_rand random(1);
    std::string data;
    for (unsigned seed = 0; seed < 40000; ++seed) {
        data.clear();
        if (seed < 32768) {
            for (unsigned s = seed; s != 0; s /= 8) data += alphabet[s % 8];
        } else {
            const std::size_t length = random() % 700;
            const unsigned letters = random() % 2 == 0 ? 8 : 3;  // sometimes mostly line ends
            for (std::size_t i = 0; i < length; ++i) data += alphabet[random() % letters];
        }
        const std::vector<std::string> lines = allLines(data);
        const std::vector<std::string> items = allItems(data);
        ASSERT_LE(lines.size(), data.size());
        ASSERT_LE(items.size(), data.size() + 1);
        for (const std::string& line : lines) ASSERT_LE(line.size(), maxLineLength);
        for (const std::string& item : items) ASSERT_LE(item.size(), maxLineLength);
        ASSERT_EQ(allLines(data, small), lines) << testing::PrintToString(data);
        ASSERT_EQ(allItems(data, small), items) << testing::PrintToString(data);
    }
}

}  // namespace
