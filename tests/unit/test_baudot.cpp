// The Baudot tables and shift rules, over a shift state of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line/baudot.h"

namespace {

using Codes = std::vector<std::uint8_t>;

// The characters decoded from `codes`, one text per code, from letters shift.
std::vector<std::string> decodeAll(const Codes& codes, bool unshiftOnSpace) {
    // One shift variable serves the whole sequence, because decodeBaudot updates it in place:
    // after 27, code 10 gives "4", and after a later 31 the same code gives "R".
    std::int16_t rxFigures = lettersColumn;
    std::vector<std::string> texts;
    for (const std::uint8_t code : codes) texts.push_back(decodeBaudot(code, rxFigures, unshiftOnSpace));
    return texts;
}

struct DecodeCase {
    // Must not be empty: the failure message reads codes[0].
    Codes codes;
    bool unshiftOnSpace;
    std::vector<std::string> texts;
};

// Cutting codes down to five bits would show in the row with 255: 255 & 31 is 31, which would
// bring back letters shift and turn the final "3" into "E". Likewise 200 & 31 is 8, a "\r".
const DecodeCase decodeCases[] = {
    {{1}, true, {"E"}},
    {{27, 1, 10, 31, 10}, true, {"", "3", "4", "", "R"}},  // figures shift persists
    {{27, 4, 1}, true, {"", " ", "E"}},                   // a space unshifts
    {{27, 4, 1}, false, {"", " ", "3"}},
    {{27, 2, 1}, true, {"", "\n", "E"}},                  // so does LF
    {{27, 2, 1}, false, {"", "\n", "3"}},
    {{5, 27, 5}, false, {"S", "", "\a"}},
    {{17, 27, 17}, false, {"Z", "", "\""}},
    {{8, 27, 8}, false, {"\r", "", "\r"}},
    {{0, 1, 27, 0, 1}, false, {"", "E", "", "", "3"}},    // code 0: nothing, shift kept
    {{27, 32, 200, 255, 1}, false, {"", "", "", "", "3"}},  // above 31: nothing, shift kept
    {{32, 31 + 128, 1}, false, {"", "", "E"}},
};

TEST(BaudotDecode, SequencesFollowTheShifts) {
    for (const DecodeCase& c : decodeCases)
        EXPECT_EQ(decodeAll(c.codes, c.unshiftOnSpace), c.texts) << "first code " << int{c.codes[0]};
}

struct EncodeCase {
    std::string text;
    bool startInFigures;
    // A shift code is listed with the character that needed it: in "34 " the 3 carries the 27, the
    // 4 needs none, and the space carries the 31.
    std::vector<Codes> codes;  // per character
    bool endInFigures;
};

const EncodeCase encodeCases[] = {
    {"A", false, {{3}}, false},
    {"a", false, {{3}}, false},
    {"34 ", false, {{27, 1}, {10}, {31, 4}}, false},
    {"3", true, {{1}}, true},
    {"\\", false, {{27, 5}}, true},
    {"\\", true, {{5}}, true},
    {"\a", false, {{27, 5}}, true},
    {"\a", true, {{5}}, true},
    {"\x7f", false, {{31}}, false},
    {"\x7f", true, {{31, 31}}, false},
    {"\r", false, {{2, 8, 31}}, false},
    {"\r", true, {{2, 8, 31}}, false},
    {"E3E", false, {{1}, {27, 1}, {31, 1}}, false},
};

TEST(BaudotEncode, SequencesFollowTheShift) {
    for (const EncodeCase& c : encodeCases) {
        // Carried through the whole text, so a shift is sent on a change, not before every figure.
        bool txFigures = c.startInFigures;
        std::vector<Codes> codes;
        for (const char ch : c.text) codes.push_back(encodeBaudot(static_cast<std::uint8_t>(ch), txFigures));
        EXPECT_EQ(codes, c.codes) << c.text;
        EXPECT_EQ(txFigures, c.endInFigures) << c.text;
    }
}

TEST(BaudotEncode, UnsendableCharactersGiveNothingAndKeepTheShift) {
    // '\n' is here although code 2 decodes to it: on sending, code 2 goes out as part of '\r'. The
    // values are ints because a plain char may be signed and could not then hold 128 to 255.
    std::vector<int> unsendable = {'\n', '\t', '*', '%', '~', '+', '<', '=', '>', '@', '[', ']', '^',
                                   '_', '`', '{', '|', '}', 0};
    for (int ch = 128; ch <= 255; ++ch) unsendable.push_back(ch);
    for (const bool figures : {false, true}) {
        for (const int ch : unsendable) {
            // A fresh copy for each character, so one that wrongly changed the shift cannot affect
            // the next.
            bool txFigures = figures;
            EXPECT_TRUE(encodeBaudot(static_cast<std::uint8_t>(ch), txFigures).empty()) << ch;
            EXPECT_EQ(txFigures, figures) << ch;
        }
    }
}

// Checks the two tables against each other: every sendable printing character comes back
// as itself (upper case), except the backslash, which goes out as the bell.
TEST(BaudotTables, SendableCharactersComeBackAsSent) {
    // Counted because the loop skips characters without codes; a table entry lost by mistake would
    // otherwise pass unnoticed.
    int sendable = 0;
    for (int ch = 32; ch <= 126; ++ch) {
        bool txFigures = false;
        // Sender and receiver both start in letters for each character, so '3' travels as 27, 1
        // and comes back as "" followed by "3".
        std::int16_t rxFigures = lettersColumn;
        const Codes codes = encodeBaudot(static_cast<std::uint8_t>(ch), txFigures);
        if (codes.empty()) continue;
        ++sendable;
        std::string back;
        for (const std::uint8_t code : codes) back += decodeBaudot(code, rxFigures, false);
        const char expected = ch == '\\' ? '\a' : (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32)
                                                                         : static_cast<char>(ch);
        EXPECT_EQ(back, std::string(1, expected)) << "character " << ch;
    }
    // 79 of the 95 characters from 32 to 126; the other 16 are in the unsendable list above.
    EXPECT_EQ(sendable, 1 + 26 + 26 + 10 + 16);  // space, letters in both cases, digits, punctuation
    EXPECT_EQ(asciiToBaudot[128], 0);
}

TEST(BaudotTables, ShiftRowsHoldTheirMarkers) {
    // Decoding does not pass these markers on: the cases above expect empty text for 27 and 31.
    EXPECT_EQ(baudotToAscii[FIGS][0], "f");
    EXPECT_EQ(baudotToAscii[FIGS][1], "f");
    EXPECT_EQ(baudotToAscii[LTRS][0], "~");
    EXPECT_EQ(baudotToAscii[LTRS][1], "~");
}

}  // namespace
