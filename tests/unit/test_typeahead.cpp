// The type-ahead buffer as receive mode fills it, key by key: the lines and the echo, a full
// buffer, Shift-F9, and the invariants under any keys. Transmit mode's side (the line
// closed at entry, F9) is tested with transmit mode in test_transmit.cpp.
#include <gtest/gtest.h>

#include "testscreen.h"

#include <random>
#include <string>

#include "receive/receivekeys.h"
#include "screen/statuslines.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"
#include "transmit/typeahead.h"

namespace {

using namespace std::string_literals;

KeyText key(char c) { return KeyText(1, c); }
KeyText ext(char scan) { return extendedKey(static_cast<std::uint8_t>(scan)); }

// Keys go in as receive mode takes them, on the receive screen of a fresh record.
struct TypeAhead : TerminalTest {
    void SetUp() override { reset(); }
    void reset() {
        *state = TerminalState{};
        setStartUpDefaults(t);
        drawLayout(t);
        drawReceiveScreen(t);
    }

    void press(const KeyText& k) { handleReceiveKey(t, k); }
    void type(const std::string& text) {
        for (const char c : text) press(key(c));
    }
    // 1-based, as the screen is laid out.
    std::string rowText(int row) { return pageRow(pageWritten(t.pc.video), row - 1); }
    // The invariants of the buffer, and that the index never leaves it.
    void expectInvariants() {
        ASSERT_GE(t.typeAheadIndex, 0);
        ASSERT_LE(t.typeAheadIndex, typeAheadLines - 1);
        for (int i = 0; i < typeAheadLines; ++i) {
            const std::string& line = t.typeAhead[static_cast<std::size_t>(i)];
            if (i < t.typeAheadIndex) {
                ASSERT_FALSE(line.empty()) << i;
                ASSERT_EQ(line.back(), '\r') << i;
                ASSERT_EQ(line.find('\r'), line.size() - 1) << i;
                ASSERT_LE(line.size(), 80u) << i;
            } else if (i == t.typeAheadIndex) {
                ASSERT_EQ(line.find('\r'), std::string::npos) << i;
                ASSERT_LT(line.size(), 79u) << i;
            } else {
                ASSERT_TRUE(line.empty()) << i;
            }
        }
    }
};

// Lower window rows are 20 to 24 (1-based).
TEST_F(TypeAhead, TypingCases) {
    struct Case {
        const char* name;
        std::string typed;
        std::string line0, line1;
        int index;
        std::string lowerRow20, lowerRow21;
    } const cases[] = {
        {"HI and Enter", "HI\r", "HI\r", "", 1, "HI", "\x0f"},
        {"two lines", "AB\rCD\r", "AB\r", "CD\r", 2, "AB", "CD"},
        {"backspace", "AB\b", "A", "", 0, "A\x0f", ""},
        {"backspace on an empty line stays", "\b", "\b", "", 0, "\x0f", ""},
        {"second backspace empties it", "\b\b", "", "", 0, "\x0f", ""},
        {"backspace after the lone one", "\bX\b", "\b", "", 0, "\x0f", ""},
        {"LF is stored and the line goes on", "A\nB", "A\nB", "", 0, "A", "B\x0f"},
        {"79 characters complete the line", std::string(79, 'x'), std::string(79, 'x') + "\r", "", 1,
         std::string(79, 'x'), "\x0f"},
        {"the 80th is the next line's first", std::string(80, 'x'), std::string(79, 'x') + "\r", "x", 1,
         std::string(79, 'x'), "x\x0f"},
        {"control characters are typed like others", "\x01\x1b\t", "\x01\x1b\t", "", 0, "\x01\x1b\t\x0f", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        type(c.typed);
        EXPECT_EQ(t.typeAhead[0], c.line0);
        EXPECT_EQ(t.typeAhead[1], c.line1);
        EXPECT_EQ(t.typeAheadIndex, c.index);
        EXPECT_EQ(rowText(20), c.lowerRow20);
        EXPECT_EQ(rowText(21), c.lowerRow21);
        EXPECT_EQ(t.pc.beeps, 0);
        expectInvariants();
    }
}

TEST_F(TypeAhead, FullBufferBeepsAndDropsTheKey) {
    for (int i = 0; i < typeAheadLines - 2; ++i) type("L" + std::to_string(i) + "\r");
    type(std::string(79, 'z'));  // line 49 completed by the 79th character
    ASSERT_EQ(t.typeAheadIndex, 50);
    EXPECT_EQ(t.typeAhead[49], std::string(79, 'z') + "\r");
    expectInvariants();
    const auto lines = t.typeAhead;
    const CellArray screen = pageWritten(t.pc.video).cells;
    for (const char c : "a\r\b\n"s) {
        press(key(c));
        expectInvariants();
    }
    EXPECT_EQ(t.pc.beeps, 4);
    EXPECT_EQ(t.typeAhead, lines);
    EXPECT_EQ(t.typeAheadIndex, 50);
    EXPECT_EQ(pageWritten(t.pc.video).cells, screen) << "nothing echoed";
    // Transmit mode's start has nothing to close: line 50 is empty.
    EXPECT_TRUE(t.typeAhead[50].empty());
    // Shift-F9 empties all of it and typing goes on.
    press(ext('\\'));
    for (const std::string& line : t.typeAhead) EXPECT_TRUE(line.empty());
    type("ok");
    EXPECT_EQ(t.typeAhead[0], "ok");
    EXPECT_EQ(t.pc.beeps, 4);
}

TEST_F(TypeAhead, InvariantsHoldForAnyKeys) {
    const KeyText keys[] = {key('a'), key('\r'), key('\b'), key('\n'), key('\0'), ext('\\'), ext('C'), ext('?')};
    std::mt19937 random(7);
    // Mostly letters, so that long lines and a full buffer occur.
    std::discrete_distribution<int> pick({60, 6, 8, 2, 1, 0.05, 1, 1});
    for (int i = 0; i < 60000; ++i) {
        press(keys[pick(random)]);
        expectInvariants();
        if (HasFatalFailure()) FAIL() << "after key " << i;
    }
}

TEST_F(TypeAhead, ShiftF9DumpsUpToTheCurrentLine) {
    type("ONE\rTWO\rTHREE\rFOU");
    ASSERT_EQ(t.typeAheadIndex, 3);
    press(ext('\\'));
    for (int i = 0; i <= 3; ++i) EXPECT_TRUE(t.typeAhead[static_cast<std::size_t>(i)].empty()) << i;
    EXPECT_EQ(t.typeAheadIndex, 0);
    EXPECT_EQ(rowText(23), "FOU*** buffer dumped ***");
    EXPECT_EQ(t.lowerWindow.cursorRow, 23);
    EXPECT_EQ(t.lowerWindow.cursorColumn, 0);
}

}  // namespace
