// The keys of receive mode (typing ahead and Shift-F9 are in test_typeahead.cpp): the toggles with their indicators, the speed keys, Alt-F10 and the keys that do
// nothing.
#include <gtest/gtest.h>

#include "testfiles.h"
#include "testscreen.h"

#include <string>

#include "receive/receivekeys.h"
#include "receive/receiveloop.h"
#include "screen/statuslines.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"

namespace {

using namespace std::string_literals;

KeyText key(char c) { return KeyText(1, c); }
// The cast goes through an unsigned byte, so a scan code above 127 would not turn negative where
// char is signed. The tests write scan codes as characters: ';' is 59, F1.
KeyText ext(char scan) { return extendedKey(static_cast<std::uint8_t>(scan)); }

// Keys go straight to handleReceiveKey with no receive loop running, so a request flag set by a
// key stays set for the test to read.
struct ReceiveKeys : TerminalTest {
    TempFolder folder{enterFolder};

    void SetUp() override {
        ASSERT_TRUE(folder.ready());
        reset();
    }
    // A fresh record on the receive screen.
    void reset() {
        *state = TerminalState{};
        // The screen pages are part of the record just replaced, so the layout has to be drawn
        // again after every reset.
        setStartUpDefaults(t);
        drawLayout(t);
        drawReceiveScreen(t);
    }
    void TearDown() override {
        // The printer and capture files lie in the temporary folder, so both are closed before the
        // folder is removed.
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
    // Column 12 starts at index 11 of the row text. The status row must be drawn: on a row that
    // reads as empty, as after Alt-F10, substr would throw.
    std::string indicator(int column) { return rowText(25).substr(static_cast<std::size_t>(column - 1), 3); }
};

TEST_F(ReceiveKeys, KeysOutsideTheTableDoNothing) {
    // The buffer starts with text in it, so a key that cleared it would show up as well as one
    // that added to it.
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
    // Set by hand, with no port behind it, to show that neither key closes the line.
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
    // The indicator shows the opposite of the flag: "on " means CRs are acted on, that is,
    // ignoreCr is false.
    EXPECT_EQ(indicator(12), "on ");
    EXPECT_EQ(at(25, 12).attr, 0xF0);
    press(ext(';'));
    EXPECT_TRUE(t.ignoreCr);
    EXPECT_EQ(indicator(12), "off");
    EXPECT_EQ(at(25, 12).attr, 0x70);
    press(ext('>'));
    EXPECT_FALSE(t.unshiftOnSpace);
    EXPECT_EQ(indicator(49), "off");
    // The attribute 0xF0 marks a setting changed from its start-up value, not one that is on: F4
    // starts on, so here "off" is the marked state.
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
        // Starting from the opposite code means the key itself has to set the mode; a key that
        // left it alone would fail in every row.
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
    // One X is typed per case, so six are left after six speed keys. Neither the keys nor the
    // repeated start-up defaults clear the buffer.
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
    // The window cursor counts from 0, so row 1 is screen row 2, where received text begins.
    EXPECT_EQ(t.upperWindow.cursorRow, 1);
    EXPECT_EQ(t.upperWindow.cursorColumn, 0);
    EXPECT_EQ(t.lowerWindow.cursorRow, 19);
    EXPECT_EQ(t.typeAhead, lines);
    // The CR typed above moved the index on to the second line, and clearing the screens must not
    // move it back.
    EXPECT_EQ(t.typeAheadIndex, 1);
}

TEST_F(ReceiveKeys, CaptureOnAndOffAppendsWithOneMark) {
    // The old file ends in the end mark 0x1A. Appending has to replace that mark, or the new text
    // would stand behind it.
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
    // Two captures leave one mark: the one written when the first capture ended is gone once B has
    // been appended, and the second switch-off adds the last.
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "OLDAB\x1a");
    EXPECT_EQ(t.pc.beeps, 0);
}

TEST_F(ReceiveKeys, CaptureThatCannotBeOpenedBeeps) {
    for (const char* name : {"no/such/folder/R.TXT", ""}) {
        SCOPED_TRACE(name);
        t.pc.beeps = 0;
        t.receiveFileName = name;
        const ReceiveKeyResult result = press(ext('='));
        // The result speaks for the printer alone; a capture file that fails to open is told by
        // the beep and the indicator.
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
    // No character was printed, yet switching the copy on and off leaves one line end in the
    // output.
    EXPECT_EQ(readBytes("printer.out"), "\r\n");
}

TEST_F(ReceiveKeys, PrinterThatCannotBeOpenedIsReported) {
    t.pc.printer.target = "|/nonexistent/command";
    EXPECT_TRUE(press(ext('<')).printerFailed);
    EXPECT_FALSE(t.printerOn);
    EXPECT_EQ(indicator(24), "off");
    // The key handler just reports the failure, and its caller has to call this. The beep count of
    // 1 covers both steps.
    handlePrinterFailure(t);
    EXPECT_EQ(t.pc.beeps, 1);
    EXPECT_FALSE(t.pc.printer.open);
    EXPECT_EQ(indicator(24), "off");
}

}  // namespace
