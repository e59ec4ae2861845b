// The texts on the bars: receive and transmit screens, mode labels, file names, legends and
// the four indicators with their colours.
#include <gtest/gtest.h>

#include "testscreen.h"

#include <string>

#include "screen/statuslines.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"

namespace {

// Black on light grey; the highlight is the same attribute with the blink bit 0x80 added.
constexpr std::uint8_t bar = 0x70, highlight = 0xF0;

struct StatusLines : TerminalTest {
    // The layout comes first because the status texts are written over its bars. Drawing a receive
    // or transmit screen is left to the tests.
    void SetUp() override {
        setStartUpDefaults(t);
        drawLayout(t);
    }

    // 1-based row and column, as the bars are laid out.
    const Cell& at(int row, int column) { return pageCell(pageWritten(t.pc.video), row - 1, column - 1); }
    std::string text(int row, int column, int length) {
        std::string s;
        for (int c = column; c < column + length; ++c) s += static_cast<char>(at(row, c).ch);
        return s;
    }
    // Returns the attribute shared by the whole run. 0 can stand for a mixed run because the tests
    // expect only 0x70 or 0xF0.
    std::uint8_t attrOf(int row, int column, int length) {
        const std::uint8_t first = at(row, column).attr;
        for (int c = column; c < column + length; ++c)
            if (at(row, c).attr != first) return 0;  // mixed
        return first;
    }
    // Returns a copy, so a picture taken before a call is not changed by it.
    CellArray cells() { return pageWritten(t.pc.video).cells; }
};

const std::string receiveLegend = std::string("  F1: <cr> on \\F2:prnt on \\F3:fil on \\F4:unshft on \\F9S:dmp\\F10:menu\\<") +
                                  '\x19' + ">:xmit  ";
// The code 0x18 is the up arrow. 72 characters stand before it, which puts it in column 73, and
// the legend ends in column 79.
const std::string transmitLegend =
    std::string("F1-F2:Msg1-2\\ F3:File\\ F4:CQ\\ F5:de\\ F6:Test\\ F7:dtg\\ F9:Bfr\\ F10:Menu\\ ") + '\x18' + ":Recv ";

TEST_F(StatusLines, ReceiveScreenAtStartUp) {
    drawReceiveScreen(t);
    EXPECT_EQ(text(1, 1, 20), std::string(20, ' '));
    EXPECT_EQ(text(1, 21, 12), "RECEIVE     ");
    EXPECT_EQ(text(1, 35, 1), "-");  // MM-DD-YYYY from column 33
    EXPECT_EQ(text(1, 43, 5), "     ");
    EXPECT_EQ(text(1, 50, 1), ":");  // HH:MM:SS from column 48
    EXPECT_EQ(text(1, 64, 14), "RECEIVE.TXT   ");
    EXPECT_EQ(attrOf(1, 1, 80), bar);
    EXPECT_EQ(text(19, 1, 60), " 100B " + std::string(54, ' '));
    // The legend with the start-up indicators written over its "on "s; column 80 untouched.
    std::string expected = receiveLegend;
    // Offsets 11, 23 and 34 are columns 12, 24 and 35, counted from 0. "on " and "off" are both
    // three characters, so nothing shifts. The fourth indicator keeps its "on " because
    // unshiftOnSpace starts out true.
    expected.replace(11, 3, "off").replace(23, 3, "off").replace(34, 3, "off");
    EXPECT_EQ(text(25, 1, 79), expected);
    EXPECT_EQ(at(25, 80), (Cell{' ', bar}));
    EXPECT_EQ(attrOf(25, 1, 80), bar) << "nothing blinks at start-up";
    EXPECT_EQ(t.pc.video.colour, bar);
}

TEST_F(StatusLines, TransmitScreen) {
    t.transmitFileName = "MSG3";
    // The receive screen is drawn first so that there is a title, a clock and a file name on the
    // top bar for the transmit screen to clear or keep.
    drawReceiveScreen(t);
    drawTransmitScreen(t);
    EXPECT_EQ(text(19, 1, 6), " 100B ");
    EXPECT_EQ(text(19, 7, 14), std::string(14, ' '));
    EXPECT_EQ(attrOf(19, 1, 6), bar);         // the label is written over the blinking blanks
    EXPECT_EQ(attrOf(19, 7, 27), highlight);  // ... which go on, with "TRANSMIT", to column 33
    EXPECT_EQ(text(19, 21, 13), "TRANSMIT     ");
    // The date and time stand one column further right than on the receive bar: the dash is in
    // column 36 instead of 35, the colon in 51 instead of 50.
    EXPECT_EQ(text(19, 36, 1), "-");
    EXPECT_EQ(text(19, 51, 1), ":");
    // 34 + 47 - 1 = 80, so the blinking stops at column 33 and the rest of the divider is plain.
    EXPECT_EQ(attrOf(19, 34, 47), bar);
    EXPECT_EQ(text(19, 64, 14), "MSG3          ");
    EXPECT_EQ(text(1, 1, 60), std::string(60, ' '));
    EXPECT_EQ(text(1, 64, 11), "RECEIVE.TXT") << "the receive file name stays";
    EXPECT_EQ(text(25, 1, 79), transmitLegend);
    EXPECT_EQ(at(25, 73).ch, 24);
    EXPECT_EQ(attrOf(25, 1, 80), bar);
    EXPECT_EQ(t.pc.video.colour, bar);
    // Back in receive mode the divider keeps the transmit file name.
    drawReceiveScreen(t);
    EXPECT_EQ(text(19, 1, 60), " 100B " + std::string(54, ' '));
    EXPECT_EQ(text(19, 64, 4), "MSG3");
}

TEST_F(StatusLines, ModeLabels) {
    struct Case {
        bool asciiMode;
        const char* speedLabel;
        const char* asciiParams;
        const char* label;
    } const cases[] = {
        {false, " 60B  ", " 300,M,7,1", " 60B  "},
        {false, " 75B  ", " 300,M,7,1", " 75B  "},
        {true, " 100B ", " 300,M,7,1", " 300A"},
        {true, " 100B ", " 110,M,7,2", " 110A"},
        {true, " 100B ", "1200,E,7,1", "1200A"},
    };
    // Outside ASCII mode the label is speedLabel as it stands. In ASCII mode it is the first four
    // characters of asciiParams and an "A", so "1200,E,7,1" gives "1200A".
    for (const Case& c : cases) {
        t.asciiMode = c.asciiMode;
        t.speedLabel = c.speedLabel;
        t.asciiParams = c.asciiParams;
        EXPECT_EQ(modeLabel(t), c.label);
        // A shorter label after a longer one leaves no stray character.
        t.speedLabel = " 100B ";
        // Puts the six-character " 100B " on the divider first. An ASCII label has five, so the
        // sixth column must be blanked: 5 characters and 55 spaces make up the 60 compared.
        t.asciiMode = false;
        drawReceiveScreen(t);
        t.asciiMode = c.asciiMode;
        t.speedLabel = c.speedLabel;
        drawReceiveScreen(t);
        EXPECT_EQ(text(19, 1, 60), std::string(c.label) + std::string(60 - std::string(c.label).size(), ' '));
    }
}

TEST_F(StatusLines, FileNamesBlankOnlyColumns64To77) {
    t.receiveFileName = "ABCDEFGHIJKLMNOPQ";  // 17 characters: up to column 80
    drawReceiveScreen(t);
    EXPECT_EQ(text(1, 64, 17), "ABCDEFGHIJKLMNOPQ");
    t.receiveFileName = "X.TXT";
    drawReceiveScreen(t);
    // The name field is blanked for 14 columns, 64 to 77, before the new name goes in. The last
    // three characters of the old name, in columns 78 to 80, therefore remain.
    EXPECT_EQ(text(1, 64, 17), "X.TXT         OPQ");
    // A longer name shows its first 17 characters and goes no further.
    t.receiveFileName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    drawReceiveScreen(t);
    EXPECT_EQ(text(1, 64, 17), "ABCDEFGHIJKLMNOPQ");
    // A name that ran past column 80 would show up at the start of this row.
    EXPECT_EQ(text(2, 1, 80), std::string(80, ' '));
}

// The pointer to member lets one loop set a different flag for each indicator before it calls the
// function that shows it.
struct IndicatorCase {
    void (*show)(TerminalState&);
    bool TerminalState::*flag;
    int column;
    bool value;
    const char* text;
    std::uint8_t attr;
};

TEST_F(StatusLines, Indicators) {
    // The blinking colour marks a value that differs from the start-up default, not the word "on".
    // The CR indicator reads the other way round from its flag: with ignoreCr true it says "off".
    const IndicatorCase cases[] = {
        {showCrIndicator, &TerminalState::ignoreCr, 12, true, "off", bar},
        {showCrIndicator, &TerminalState::ignoreCr, 12, false, "on ", highlight},
        {showPrinterIndicator, &TerminalState::printerOn, 24, false, "off", bar},
        {showPrinterIndicator, &TerminalState::printerOn, 24, true, "on ", highlight},
        {showCaptureIndicator, &TerminalState::captureOn, 35, false, "off", bar},
        {showCaptureIndicator, &TerminalState::captureOn, 35, true, "on ", highlight},
        {showUnshiftIndicator, &TerminalState::unshiftOnSpace, 49, true, "on ", bar},
        {showUnshiftIndicator, &TerminalState::unshiftOnSpace, 49, false, "off", highlight},
    };
    drawReceiveScreen(t);
    for (const IndicatorCase& c : cases) {
        SCOPED_TRACE(c.column);
        t.*c.flag = c.value;
        // A colour other than the bar's, so that finding the bar's colour afterwards proves that
        // the call set it.
        setColour(t.pc.video, 7, 0);
        const CellArray before = cells();
        c.show(t);
        EXPECT_EQ(text(25, c.column, 3), c.text);
        EXPECT_EQ(attrOf(25, c.column, 3), c.attr);
        EXPECT_EQ(t.pc.video.colour, bar);
        // Only its three cells change.
        const CellArray after = cells();
        // Row 25 starts at index 24 * 80 = 1920. For column 12 the indexes 1931 to 1933 may change
        // and all others must stay equal.
        for (int i = 0; i < screenCells; ++i)
            if (i < 24 * 80 + c.column - 1 || i >= 24 * 80 + c.column + 2) {
                ASSERT_EQ(after[i], before[i]) << i;
            }
    }
}

TEST_F(StatusLines, WindowsAreNotTouched) {
    // More characters than there are cells between the bars: 17 * 80 = 1360 above the divider and
    // 5 * 80 = 400 below it. Lower and upper case tell the two windows apart.
    for (int i = 0; i < 1500; ++i) {
        writeUpper(t, static_cast<std::uint8_t>('a' + i % 26));
        writeLower(t, static_cast<std::uint8_t>('A' + i % 26));
    }
    const CellArray before = cells();
    drawReceiveScreen(t);
    drawTransmitScreen(t);
    const CellArray after = cells();
    // Rows 1, 19 and 25 are the bars, which the two screens do change.
    for (int row = 2; row <= 24; ++row) {
        if (row == 19) continue;  // the divider
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(after[(row - 1) * 80 + column - 1], before[(row - 1) * 80 + column - 1]) << row << "," << column;
    }
}

}  // namespace
