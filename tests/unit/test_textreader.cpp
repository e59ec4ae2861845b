#include "pc/textreader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<std::string> allLines(std::string_view data) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    std::string line;
    while (readTextLine(data, pos, line)) lines.push_back(line);
    EXPECT_TRUE(line.empty());
    return lines;
}

std::vector<std::string> allItems(std::string_view data) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    std::string item;
    while (readItem(data, pos, item)) items.push_back(item);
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
        {"a\nb\nc", {"a\nb\nc"}},                // LF alone stays inside the line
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
    };
    for (const Case& c : cases) EXPECT_EQ(allLines(c.data), c.expected) << testing::PrintToString(c.data);
}

TEST(TextReader, LineAtEndFailsWithEmptyLine) {
    std::string line = "stale";
    std::size_t pos = 0;
    EXPECT_FALSE(readTextLine("", pos, line));
    EXPECT_EQ(line, "");
    pos = 99;  // beyond the data
    line = "stale";
    EXPECT_FALSE(readTextLine("abc", pos, line));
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
    };
    for (const Case& c : cases) EXPECT_EQ(allItems(c.data), c.expected) << testing::PrintToString(c.data);
}

// Every short sequence of the interesting bytes, and long random ones that cross the line
// limit, must be read to the end within bounds.
TEST(TextReader, ReadersAlwaysProgressAndStayInBounds) {
    const char alphabet[] = {'\r', '\n', '\0', ',', '"', ' ', '\t', 'a'};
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
        for (int reader = 0; reader < 2; ++reader) {
            std::size_t pos = 0;
            std::string out;
            int reads = 0;
            while (reader == 0 ? readTextLine(data, pos, out) : readItem(data, pos, out)) {
                ASSERT_LE(pos, data.size());
                ASSERT_LE(++reads, static_cast<int>(data.size()));
                ASSERT_LE(out.size(), reader == 0 ? maxLineLength : data.size());
            }
        }
    }
}

}  // namespace
