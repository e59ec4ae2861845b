// The keys of receive mode: the type-ahead buffer and its invariants (also on a full buffer),
// Shift-F9, the toggles with their indicators, the speed keys, Alt-F10 and the keys that do
// nothing.
#include <gtest/gtest.h>

#include "testfiles.h"
#include "testscreen.h"

#include <random>
#include <string>

#include "state/terminalstate.h"
#include "receive/receivekeys.h"
#include "transmit/typeahead.h"
#include "receive/receiveloop.h"
#include "screen/statuslines.h"
#include "screen/windowwriter.h"

namespace {

using namespace std::string_literals;

KeyText key(char c) { return KeyText(1, c); }
KeyText ext(char scan) { return extendedKey(static_cast<std::uint8_t>(scan)); }

struct ReceiveKeys : TerminalTest {
    TempFolder folder{enterFolder};

    void SetUp() override {
        ASSERT_TRUE(folder.ready());
        reset();
    }
    // A fresh record on the receive screen.
    void reset() {
        *state = TerminalState{};
        setStartUpDefaults(t);
        drawLayout(t);
        drawReceiveScreen(t);
    }
    void TearDown() override {
        printerClose(t.pc.printer);
        fileCloseAll(t.pc.dos);
        ASSERT_TRUE(folder.remove());
    }

    ReceiveKeyResult press(const KeyText& k) { return handleReceiveKey(t, k); }
    void type(const std::string& text) {
        for (const char c : text) press(key(c));
    }
    // 1-based, as the screen is laid out.
    const Cell& at(int row, int column) { return pageCell(pageWritten(t.pc.video), row - 1, column - 1); }
    std::string rowText(int row) { return pageRow(pageWritten(t.pc.video), row - 1); }
    std::string indicator(int column) { return rowText(25).substr(static_cast<std::size_t>(column - 1), 3); }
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
TEST_F(ReceiveKeys, TypeAheadCases) {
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

TEST_F(ReceiveKeys, FullBufferBeepsAndDropsTheKey) {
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

TEST_F(ReceiveKeys, InvariantsHoldForAnyKeys) {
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

TEST_F(ReceiveKeys, ShiftF9DumpsUpToTheCurrentLine) {
    type("ONE\rTWO\rTHREE\rFOU");
    ASSERT_EQ(t.typeAheadIndex, 3);
    press(ext('\\'));
    for (int i = 0; i <= 3; ++i) EXPECT_TRUE(t.typeAhead[static_cast<std::size_t>(i)].empty()) << i;
    EXPECT_EQ(t.typeAheadIndex, 0);
    EXPECT_EQ(rowText(23), "FOU*** buffer dumped ***");
    EXPECT_EQ(t.lowerWindow.cursorRow, 23);
    EXPECT_EQ(t.lowerWindow.cursorColumn, 0);
}

TEST_F(ReceiveKeys, KeysOutsideTheTableDoNothing) {
    type("AB");
    const auto before = t.typeAhead;
    const CellArray screen = pageWritten(t.pc.video).cells;
    // F5 to F9, Up arrow, Alt-F8, Alt-F9, Left, Home, Shift-F1, Ctrl-F1.
    for (const char scan : {'?', '@', 'A', 'B', 'C', 'H', 'o', 'p', 'K', 'G', 'T', '^'}) press(ext(scan));
    EXPECT_EQ(t.typeAhead, before);
    EXPECT_EQ(pageWritten(t.pc.video).cells, screen);
    EXPECT_FALSE(t.menuRequested || t.transmitRequested || t.printerOn || t.captureOn);
    EXPECT_TRUE(t.ignoreCr && t.unshiftOnSpace);
    EXPECT_EQ(t.pc.beeps, 0);
}

TEST_F(ReceiveKeys, F10AndDownArrowOnlySetTheirFlags) {
    t.lineOpen = true;
    press(ext('D'));
    EXPECT_TRUE(t.menuRequested);
    EXPECT_FALSE(t.transmitRequested);
    press(ext('P'));
    EXPECT_TRUE(t.transmitRequested);
    EXPECT_TRUE(t.lineOpen);
}

TEST_F(ReceiveKeys, F1AndF4Toggle) {
    press(ext(';'));
    EXPECT_FALSE(t.ignoreCr);
    EXPECT_EQ(indicator(12), "on ");
    EXPECT_EQ(at(25, 12).attr, 0xF0);
    press(ext(';'));
    EXPECT_TRUE(t.ignoreCr);
    EXPECT_EQ(indicator(12), "off");
    EXPECT_EQ(at(25, 12).attr, 0x70);
    press(ext('>'));
    EXPECT_FALSE(t.unshiftOnSpace);
    EXPECT_EQ(indicator(49), "off");
    EXPECT_EQ(at(25, 49).attr, 0xF0);
    press(ext('>'));
    EXPECT_TRUE(t.unshiftOnSpace);
    EXPECT_EQ(indicator(49), "on ");
}

TEST_F(ReceiveKeys, SpeedKeysSetTheRowAndCloseTheLine) {
    struct Case {
        char scan;
        bool asciiMode;
        const char* speedLabel;
        const char* asciiParams;
    } const cases[] = {
        {'h', false, " 60B  ", " 110,N,7,2"}, {'i', false, " 75B  ", " 110,N,7,2"},
        {'j', false, " 100B ", " 110,N,7,2"}, {'k', true, " 100B ", " 110,M,7,2"},
        {'l', true, " 100B ", " 150,M,7,1"},  {'m', true, " 100B ", " 300,M,7,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan);
        setStartUpDefaults(t);
        t.asciiMode = !c.asciiMode;
        t.lineOpen = true;
        type("X");
        press(ext(c.scan));
        EXPECT_FALSE(t.lineOpen);
        EXPECT_EQ(t.asciiMode, c.asciiMode);
        EXPECT_EQ(t.speedLabel, c.speedLabel);
        if (c.asciiMode) {
            EXPECT_EQ(t.asciiParams, c.asciiParams);
        }
    }
    EXPECT_EQ(t.typeAhead[0], "XXXXXX") << "speed keys leave the buffer alone";
}

TEST_F(ReceiveKeys, AltF10ClearsTheScreensAndClosesTheLine) {
    type("TYPED\rAHEAD");
    for (const char c : "RECEIVED"s) writeUpper(t, static_cast<std::uint8_t>(c));
    t.lineOpen = true;
    const auto lines = t.typeAhead;
    press(ext('q'));
    EXPECT_FALSE(t.lineOpen);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(row), "") << row;
    EXPECT_EQ(at(1, 1).attr, 0x70);
    EXPECT_EQ(at(19, 80).attr, 0x70);
    EXPECT_EQ(at(25, 1).attr, 0x70);
    EXPECT_EQ(t.upperWindow.cursorRow, 1);
    EXPECT_EQ(t.upperWindow.cursorColumn, 0);
    EXPECT_EQ(t.lowerWindow.cursorRow, 19);
    EXPECT_EQ(t.typeAhead, lines);
    EXPECT_EQ(t.typeAheadIndex, 1);
}

TEST_F(ReceiveKeys, CaptureOnAndOffAppendsWithOneMark) {
    writeBytes(folder.file("RECEIVE.TXT"), "OLD\x1a");
    press(ext('='));
    EXPECT_TRUE(t.captureOn);
    EXPECT_EQ(indicator(35), "on ");
    EXPECT_EQ(at(25, 35).attr, 0xF0);
    outputReceived(t, 'A');
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "OLDA") << "written through at once";
    press(ext('='));
    EXPECT_FALSE(t.captureOn);
    EXPECT_EQ(indicator(35), "off");
    press(ext('='));
    outputReceived(t, 'B');
    press(ext('='));
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "OLDAB\x1a");
    EXPECT_EQ(t.pc.beeps, 0);
}

TEST_F(ReceiveKeys, CaptureThatCannotBeOpenedBeeps) {
    for (const char* name : {"no/such/folder/R.TXT", ""}) {
        SCOPED_TRACE(name);
        t.pc.beeps = 0;
        t.receiveFileName = name;
        const ReceiveKeyResult result = press(ext('='));
        EXPECT_FALSE(result.printerFailed);
        EXPECT_FALSE(t.captureOn);
        EXPECT_FALSE(fileIsOpen(t.pc.dos, captureFileNumber));
        EXPECT_EQ(t.pc.beeps, 1);
        EXPECT_EQ(indicator(35), "off");
        EXPECT_EQ(at(25, 35).attr, 0x70);
    }
}

TEST_F(ReceiveKeys, PrinterOnAndOff) {
    t.pc.printer.target = folder.file("printer.out");
    EXPECT_FALSE(press(ext('<')).printerFailed);
    EXPECT_TRUE(t.printerOn);
    EXPECT_EQ(indicator(24), "on ");
    EXPECT_EQ(at(25, 24).attr, 0xF0);
    press(ext('<'));
    EXPECT_FALSE(t.printerOn);
    EXPECT_FALSE(t.pc.printer.open);
    EXPECT_EQ(indicator(24), "off");
    EXPECT_EQ(readBytes("printer.out"), "\r\n");
}

TEST_F(ReceiveKeys, PrinterThatCannotBeOpenedIsReported) {
    t.pc.printer.target = "|/nonexistent/command";
    EXPECT_TRUE(press(ext('<')).printerFailed);
    EXPECT_FALSE(t.printerOn);
    EXPECT_EQ(indicator(24), "off");
    handlePrinterFailure(t);
    EXPECT_EQ(t.pc.beeps, 1);
    EXPECT_FALSE(t.pc.printer.open);
    EXPECT_EQ(indicator(24), "off");
}

}  // namespace
