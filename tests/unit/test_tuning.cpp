// Receive mode on a line of tones: the tuning indicator's cells on the status bar, Left and
// Right moving the tones; and on the serial line none of it.
#include <gtest/gtest.h>

#include "testfiles.h"
#include "testpty.h"
#include "testscreen.h"

#include <cmath>
#include <pty.h>
#include <sys/ioctl.h>
#include <limits>
#include <string>
#include <vector>

#include "base/line.h"
#include "host/terminal.h"
#include "line/serialline.h"
#include "receive/receivekeys.h"
#include "screen/waterfall.h"
#include "screen/statuslines.h"
#include "screen/tuning.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"

namespace {

// Black on light grey: the attribute of the status bar's cells, and the current colour expected
// after the indicator has drawn.
constexpr std::uint8_t bar = 0x70;
// Code page 437 blocks fill a bar cell by quarters. A quarter is 3 dB, so the four cells of a bar
// span 48 dB: -42 dB is two steps, one half block, and -45 dB is one quarter.
const std::string full(1, '\xDB');
const std::string threeQuarters(1, '\xB2');
const std::string half(1, '\xB1');
const std::string quarter(1, '\xB0');
const std::string lamp(1, '\xFE');

// A line of tones as the receive screen sees it: what it hears is set by the test, and the
// moves it is asked for are recorded (and move its mark tone, as a line with AFC off does).
struct FakeTones {
    LineTuning tuning;
    // Returned by the tuning callback. While it is false the labels stay on the bar, and the
    // levels, offset, lamp and tone go blank.
    bool hears = true;
    // Requested moves in Hz, in call order; a positive one goes up in frequency.
    std::vector<double> retunes;
};

// The backend holds a plain pointer to the fake, which therefore has to outlive it. The callbacks
// capture nothing and reach the fake through self.
LineBackend fakeLine(FakeTones& fake) {
    LineBackend line;
    line.self = &fake;
    line.tuning = [](const void* self, LineTuning& out) {
        const auto& f = *static_cast<const FakeTones*>(self);
        // Filled in even when nothing is heard, so a caller has to go by the return value and not
        // by the contents.
        out = f.tuning;
        return f.hears;
    };
    line.retune = [](void* self, double hz) {
        auto& f = *static_cast<FakeTones*>(self);
        f.retunes.push_back(hz);
        // Both tones move by the same amount, which keeps their distance; offsetHz stays as the
        // test set it.
        f.tuning.markHz += hz;
        f.tuning.spaceHz += hz;
    };
    return line;
}

// Tones 170 Hz apart, both moved by the offset: 30 gives 2155 and 2325 Hz. The levels are linear
// amplitudes with 1 as full scale, not decibels.
LineTuning heard(double mark, double space, double offset = 0, bool afc = true, bool signal = true) {
    LineTuning tuning;
    tuning.markHz = 2125 + offset;
    tuning.spaceHz = 2295 + offset;
    tuning.offsetHz = offset;
    tuning.afc = afc;
    tuning.markLevel = mark;
    tuning.spaceLevel = space;
    tuning.signal = signal;
    return tuning;
}

// Converts decibels below full scale to the linear amplitude that LineTuning carries: -24 dB
// becomes about 0.063.
double dbfs(double db) { return std::pow(10.0, db / 20); }

// Swaps only the frequencies; the levels stay with their tones. The argument is a copy, so the
// caller's tuning is untouched.
LineTuning reversed(LineTuning tuning) {
    std::swap(tuning.markHz, tuning.spaceHz);
    return tuning;
}

TEST(TuningCells, LevelsOffsetAndLamp) {
    // A level that is not a number has to draw an empty bar, just as silence does.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        LineTuning tuning;
        std::string levels;
    };
    // Each text is 20 cells: R or a blank, M and four bar cells, a blank, S and four more, then
    // the offset right-aligned in five, a blank, the lamp and a blank. The offset is rounded, so
    // 0.4 shows as +0, and held to three digits, so -5000 shows as -999. A level of 2 fills the
    // bar and goes no further.
    const Case cases[] = {
        {"full scale, centred, squelch open", heard(1, 1),
         " M" + full + full + full + full + " S" + full + full + full + full + "   +0 " + lamp + " "},
        // 3 dB a quarter: -24 dB is half the bar, -27 dB a quarter less.
        {"space 3 dB below mark", heard(dbfs(-24), dbfs(-27), 30),
         " M" + full + full + "   S" + full + threeQuarters + "    +30 " + lamp + " "},
        {"one step and none", heard(dbfs(-45), dbfs(-60), -100, true, false),
         " M" + quarter + "    S     -100   "},
        {"silence, no number, a level above full scale", heard(0, nan, 0.4),
         " M     S       +0 " + lamp + " "},
        {"an offset past the field", heard(dbfs(-42), 2, -5000),
         " M" + half + "    S" + full + full + full + full + " -999 " + lamp + " "},
        {"AFC off: said where the offset stands", heard(1, 1, 0, false),
         " M" + full + full + full + full + " S" + full + full + full + full + "  off " + lamp + " "},
        {"mark above space: R", reversed(heard(1, 1, 5)),
         "RM" + full + full + full + full + " S" + full + full + full + full + "   +5 " + lamp + " "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tuningLevelsText(c.tuning, true), c.levels) << c.what;
        // The width is fixed whatever the values: the text is laid over a set number of columns,
        // and the screen test below indexes it by that width.
        EXPECT_EQ(tuningLevelsText(c.tuning, true).size(), std::size_t{tuningLevelsWidth}) << c.what;
    }
    EXPECT_EQ(tuningLevelsText(heard(1, 1, 30), false), " M     S" + std::string(12, ' ')) << "hears nothing yet";
}

// The mark frequency is rounded and right-aligned in five columns: 2135.4 becomes 2135. A
// frequency below zero, here -0.6, shows as 0 and not as a negative number, and 12000 fills the
// field without a leading blank.
TEST(TuningCells, MarkTone) {
    EXPECT_EQ(tuningToneText(heard(1, 1, 10.4), true), " 2135");
    EXPECT_EQ(tuningToneText(heard(1, 1, -2125.6), true), "    0");
    LineTuning high = heard(1, 1);
    high.markHz = 12000;
    EXPECT_EQ(tuningToneText(high, true), "12000");
    EXPECT_EQ(tuningToneText(heard(1, 1), false), "     ");
}

// Starts each test on the serial line; a test that wants tones calls useTones and then draws,
// since changing the backend alone puts nothing on the screen.
struct Tuning : TerminalTest {
    TempFolder folder{enterFolder};
    FakeTones fake;
    // The backend as it was before useTones replaced it, kept so that a test can go back to the
    // serial line.
    LineBackend serial;

    void SetUp() override {
        ASSERT_TRUE(folder.ready());
        setStartUpDefaults(t);
        // Mark at full scale, space half way up its bar and an offset of 30 Hz, so the tone field
        // reads 2155.
        fake.tuning = heard(1, dbfs(-24), 30);
        drawLayout(t);
        serial = t.pc.com.line;
    }
    void TearDown() override { ASSERT_TRUE(folder.remove()); }
    void useTones() { t.pc.com.line = fakeLine(fake); }

    // 1-based, as the bars are laid out.
    const Cell& at(int row, int column) { return pageCell(pageWritten(t.pc.video), row - 1, column - 1); }
    std::string text(int row, int column, int length) {
        std::string s;
        for (int c = column; c < column + length; ++c) s += static_cast<char>(at(row, c).ch);
        return s;
    }
    // Returns a copy, so a snapshot stays as it was while the screen is drawn again.
    CellArray cells() { return pageWritten(t.pc.video).cells; }
    void press(ScanCode scan) { handleReceiveKey(t, extendedKey(static_cast<std::uint8_t>(scan))); }
};

// Every cell but the indicator's is the serial line's receive screen, at every speed and in
// both codes.
TEST_F(Tuning, IndicatorTakesOnlyTheBlankColumnsOfRow1) {
    // The serial line's screen is drawn first and copied. Only the indicator's cells are then
    // replaced in the copy, so a stray write anywhere else on the page shows up as a difference.
    for (const SpeedSelection speed : {SpeedSelection::Baudot60, SpeedSelection::Baudot100, SpeedSelection::Ascii300}) {
        selectSpeed(t, speed);
        t.pc.com.line = serial;
        drawReceiveScreen(t);
        CellArray expected = cells();
        useTones();
        drawReceiveScreen(t);
        const std::string levels = tuningLevelsText(fake.tuning, true);
        // Columns count from 1 and the cell array from 0. The bar is the page's first row, so
        // column minus one is the index.
        for (int i = 0; i < tuningLevelsWidth; ++i)
            expected[static_cast<std::size_t>(tuningLevelsColumn - 1 + i)] = Cell{static_cast<std::uint8_t>(levels[i]), bar};
        // The mark tone is 2125 Hz plus the fixture's offset of 30.
        for (int i = 0; i < tuningToneWidth; ++i)
            expected[static_cast<std::size_t>(tuningToneColumn - 1 + i)] = Cell{static_cast<std::uint8_t>(" 2155"[i]), bar};
        EXPECT_EQ(cells(), expected);
        EXPECT_EQ(text(1, 1, 20), levels);
    }
}

TEST_F(Tuning, TransmitModeLeavesNoneOfIt) {
    useTones();
    drawReceiveScreen(t);
    drawTransmitScreen(t);
    // Sixty columns reach over both fields: the levels in 1 to 20 and the tone in 56 to 60.
    EXPECT_EQ(text(1, 1, 60), std::string(60, ' '));
    drawReceiveScreen(t);  // and back: the blanked bar is drawn again in full
    EXPECT_EQ(text(1, 1, 20), tuningLevelsText(fake.tuning, true));
    EXPECT_EQ(text(1, 56, 5), " 2155");
}

TEST_F(Tuning, RedrawsOnlyWhatChanged) {
    useTones();
    drawReceiveScreen(t);
    // Clearing the marks by hand makes the next check see only what the repeated call writes.
    pageWritten(t.pc.video).rowsChanged = 0;
    showTuningIndicator(t);
    EXPECT_EQ(pageWritten(t.pc.video).rowsChanged, RowSet{0}) << "nothing changed, nothing written";
    // The lamp goes out and the space bar drops from eight steps to six, which is one full cell
    // and a half one.
    fake.tuning.signal = false;
    fake.tuning.spaceLevel = dbfs(-30);
    showTuningIndicator(t);
    EXPECT_EQ(text(1, 1, 20), tuningLevelsText(fake.tuning, true));
    // The indicator leaves the bar's attribute as the current colour.
    EXPECT_EQ(t.pc.video.colour, bar);
    fake.hears = false;
    showTuningIndicator(t);
    EXPECT_EQ(text(1, 1, 20), " M     S" + std::string(12, ' '));
    EXPECT_EQ(text(1, 56, 5), "     ");
}

TEST_F(Tuning, LeftAndRightMoveTheTonesAndShowThem) {
    useTones();
    // AFC is off and the mark starts at 2125 Hz. One step right gives 2135, and two left from
    // there give 2115, so a step is 10 Hz.
    fake.tuning = heard(1, 1, 0, false);
    drawReceiveScreen(t);
    press(ScanCode::right);
    // No draw call comes between the key and this check: the key handler itself has to refresh the
    // tone field.
    EXPECT_EQ(text(1, 56, 5), " 2135");
    press(ScanCode::left);
    press(ScanCode::left);
    EXPECT_EQ(text(1, 56, 5), " 2115");
    // The moves reach the line as signed steps in the order of the keys.
    EXPECT_EQ(fake.retunes, (std::vector<double>{retuneStepHz, -retuneStepHz, -retuneStepHz}));
    EXPECT_EQ(t.pc.beeps, 0);
}

TEST_F(Tuning, SerialLineShowsNothingAndLeftAndRightDoNothing) {
    // SetUp leaves the serial backend in place, so neither the direct calls nor the keys have any
    // tones to act on.
    drawReceiveScreen(t);
    const CellArray before = cells();
    showTuningIndicator(t);
    refreshTuningIndicator(t);
    press(ScanCode::left);
    press(ScanCode::right);
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(text(1, 1, 20), std::string(20, ' '));
    EXPECT_EQ(t.pc.beeps, 0);
    EXPECT_EQ(tuningWaitMs(t), -1) << "the receive loop waits for the clock alone";
}

TEST_F(Tuning, WaitEndsByTheNextRefresh) {
    useTones();
    const int wait = tuningWaitMs(t);
    // A wait of zero would make the receive loop spin, and one longer than a refresh period would
    // let the indicator fall behind.
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 1000 / tuningRefreshesPerSecond);
}

// --- the spectrum below the PC screen --------------------------------------------------------

const LineTuning tones = heard(1, 1);

// 1725 to 2695 Hz in 98 bins of 10 Hz, all at the floor but for the two tones' bins.
LineSpectrum band(float markDb, float spaceDb) {
    LineSpectrum band;
    // Bin i stands at 1725 + 10 i Hz, so the last, bin 97, is at 2695. Bin 40 is then the mark and
    // bin 57 the space.
    band.bins = 98;
    band.lowHz = 1725;
    band.highHz = 2695;
    band.db.fill(-120);
    band.db[40] = markDb;   // 2125 Hz
    band.db[57] = spaceDb;  // 2295 Hz
    return band;
}

// Keeps trailing blanks, so a text is always as long as the row and its positions are columns.
// Rows count from 0 at the top of the waterfall, not of the page.
std::string rowText(const std::vector<Cell>& cells, int row) {
    std::string text;
    for (int column = 0; column < screenColumns; ++column)
        text += static_cast<char>(cells[static_cast<std::size_t>(row * screenColumns + column)].ch);
    return text;
}

Cell cellAt(const std::vector<Cell>& cells, int row, int column) {
    return cells[static_cast<std::size_t>(row * screenColumns + column)];
}

TEST(Waterfall, NewestRowOnTopTheTonesMarkedOnTheScaleInEachKindOfColour) {
    Waterfall w;
    ASSERT_EQ(waterfallAdd(w, band(-10, -120), 4), WaterfallChange::reframed) << "the first row makes the frame";
    EXPECT_EQ(waterfallAdd(w, band(-120, -10), 4), WaterfallChange::moved) << "the same frame: the rows move down";
    EXPECT_EQ(waterfallAdd(w, band(-120, -10), 4), WaterfallChange::none) << "nothing new measured: no row";
    // 970 Hz over 80 columns is 12.125 Hz each. The mark lies 400 Hz up, 32.99 columns, and the
    // space 570 Hz up, 47.01; the fraction is dropped.
    const int mark = 32, space = 47;  // 2125 and 2295 Hz, 12.125 Hz a column from 1725
    // A column stands for the frequency at its middle, hence the half.
    EXPECT_NEAR(waterfallHz(w, mark).value_or(0), 1725 + 32.5 * 12.125, 1e-9);

    // Five rows are four of spectrum with the scale at the bottom, in row 4.
    const std::vector<Cell> dots = waterfallCells(w, tones, BelowColours::characters, 5);
    ASSERT_EQ(dots.size(), std::size_t{5 * screenColumns});
    EXPECT_EQ(cellAt(dots, 0, space).ch, '@') << "the newest row: space only";
    EXPECT_EQ(cellAt(dots, 0, mark).ch, ' ');
    EXPECT_EQ(cellAt(dots, 1, mark).ch, '@') << "the row before";
    EXPECT_EQ(cellAt(dots, 2, mark).ch, ' ') << "no third row yet";
    EXPECT_EQ(cellAt(dots, 4, mark), (Cell{'M', bar}));
    EXPECT_EQ(cellAt(dots, 4, space), (Cell{'S', bar}));
    // 1800 Hz is 75 Hz above the low edge, 6.19 columns, so its tick stands in column 6.
    EXPECT_EQ(rowText(dots, 4).substr(6, 5), "|1800") << "the hundreds of Hz named where they stand";
    EXPECT_EQ(cellAt(dots, 4, screenColumns - 1).ch, ' ') << "the last cell is left alone";

    const std::vector<Cell> many = waterfallCells(w, tones, BelowColours::many, 5);
    EXPECT_EQ(cellAt(many, 0, space), shadeCell(shadeLevels));
    // Column 10 lies well away from both tones, so it shows the floor.
    EXPECT_EQ(cellAt(many, 0, 10), shadeCell(1)) << "the floor, darkest";
    const std::vector<Cell> eight = waterfallCells(w, tones, BelowColours::eight, 5);
    // The shade is in the background, the attribute's upper four bits: 7 is the brightest here and
    // 0 black.
    EXPECT_EQ(cellAt(eight, 0, space).attr >> 4, 7);
    EXPECT_EQ(cellAt(eight, 0, 10).attr >> 4, 0);
    EXPECT_TRUE(waterfallCells(w, tones, BelowColours::many, 1).empty()) << "no room for a row and the scale";
    EXPECT_TRUE(waterfallCells(Waterfall{}, tones, BelowColours::many, 5).empty());
}

TEST(Waterfall, RowsKeepTheirFrequenciesWhenTheTonesMove) {
    Waterfall w;
    waterfallAdd(w, band(-10, -120), 4);
    LineSpectrum moved = band(-120, -120);
    moved.lowHz += 36.375;  // three columns up: the band follows the tones
    moved.highHz += 36.375;
    EXPECT_EQ(waterfallAdd(w, moved, 4), WaterfallChange::reframed) << "every row drawn anew";
    const std::vector<Cell> cells = waterfallCells(w, tones, BelowColours::characters, 4);
    // 36.375 Hz is three columns of 12.125, so a trace that was in column 32 belongs in column 29.
    // It is in row 1 because the moved band, all floor, took row 0.
    EXPECT_EQ(cellAt(cells, 1, 32 - 3).ch, '@') << "the old mark trace, three columns down";
}

TEST(Waterfall, AClickTakesTheTraceOrThePairAroundIt) {
    Waterfall w;
    // Each spectrum differs from the one before it, since a repeated one adds no row.
    for (const float db : {-10.0f, -11.0f, -12.0f, -10.0f}) waterfallAdd(w, band(db, db), 10);
    const double markHz = *waterfallHz(w, 32);
    EXPECT_EQ(waterfallMarkAt(w, 33, 170), markHz) << "next to the mark's trace";
    EXPECT_EQ(waterfallMarkAt(w, 46, 170), *waterfallHz(w, 47)) << "on the space's trace: the mark goes there";
    // Column 39 is on neither trace, seven columns from one and eight from the other. The 170 Hz
    // shift passed in matches their distance, so the click means the pair and gives its mark.
    EXPECT_EQ(waterfallMarkAt(w, 39, 170), markHz) << "between the two: the pair";
    EXPECT_EQ(waterfallMarkAt(w, 70, 170), *waterfallHz(w, 70)) << "nothing there: where clicked";
    EXPECT_FALSE(waterfallMarkAt(Waterfall{}, 10, 170));
}

// The terminal's side: the rows below the page on a pseudo-terminal of `rows` rows.
struct BelowThePage : ::testing::Test {
    // Stay -1 until openpty succeeds, which is how TearDown knows whether there is anything to
    // close.
    int master = -1, slave = -1;
    TerminalHost host;
    long long seen = 0;  // of host.bytesWritten, read at the master
    CellArray page{};

    void start(unsigned short rows) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        winsize size{rows, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        ASSERT_EQ(terminalStart(host, slave, slave), 0);
        // Discards the start-up output, so the tests see only the bytes of their own draws.
        drained();
    }
    void TearDown() override {
        // The host is stopped while its descriptors are still open.
        terminalStop(host, 0, 0);
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    std::string drained() { return readWritten(master, host.bytesWritten, seen); }
    // The page stays blank throughout, so once it has been drawn, further output comes from the
    // rows below it or from a full redraw.
    std::string drawn() {
        terminalDraw(host, page, 0, 0, false);
        return drained();
    }
    void resize(unsigned short rows) {
        winsize size{rows, 80, 0, 0};
        ioctl(master, TIOCSWINSZ, &size);
        // Called directly, so the test does not depend on a signal being delivered.
        terminalResized(host);
    }
};

std::vector<Cell> belowRow(char ch) { return std::vector<Cell>(screenColumns, Cell{static_cast<std::uint8_t>(ch), 0x07}); }

TEST_F(BelowThePage, NothingOnExactly25Rows) {
    start(25);
    drawn();
    EXPECT_EQ(terminalRowsBelow(host), 0);
    terminalSetBelow(host, belowRow('x'));
    // With no row below the page the cells count as shown already; otherwise a caller would go on
    // drawing for nothing.
    EXPECT_TRUE(terminalShows(host, page, 0, 0, false));
    EXPECT_EQ(drawn(), "");
}

TEST_F(BelowThePage, DrawnOnceAndOnlyWhatChanged) {
    start(30);
    drawn();
    EXPECT_EQ(terminalRowsBelow(host), 5);
    std::vector<Cell> cells = belowRow('x');
    terminalSetBelow(host, cells);
    EXPECT_FALSE(terminalShows(host, page, 0, 0, false));
    // Terminal rows count from 1, so the first row below the 25 of the page is 26.
    EXPECT_EQ(drawn(), "\x1b[26;1H" + std::string(80, 'x'));
    EXPECT_EQ(drawn(), "");
    // Index 7 is column 8 on the terminal, and that one cell is all that gets sent.
    cells[7].ch = 'y';
    terminalSetBelow(host, cells);
    EXPECT_EQ(drawn(), "\x1b[26;8Hy");
    terminalSetBelow(host, {});
    // The cursor is still in row 26 after the y, so a carriage return is enough to reach its
    // start. The sequences then select ASCII and reset the colours before the blanks.
    EXPECT_EQ(drawn(), "\r\x1b(B\x1b[m" + std::string(80, ' ')) << "the terminal's own blank, from the row's start";
}

TEST_F(BelowThePage, ARedrawDrawsThemAgainAndAShrunkTerminalHasNone) {
    start(30);
    terminalSetBelow(host, belowRow('x'));
    drawn();
    resize(25);
    EXPECT_EQ(drawn().find(std::string(80, 'x')), std::string::npos);
    // The cells are not set again: the host has kept them through the smaller size and draws them
    // after clearing the screen.
    resize(30);
    const std::string again = drawn();
    EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(again.find("\x1b[26;1H" + std::string(80, 'x')), std::string::npos);
}

TEST_F(BelowThePage, LeavingBlanksThemForTheShell) {
    start(30);
    terminalSetBelow(host, belowRow('x'));
    drawn();
    terminalFinish(host, page);
    // Read before TearDown stops the host, so the blanks come from terminalFinish itself.
    const std::string left = drained();
    EXPECT_NE(left.find(std::string(80, ' ')), std::string::npos) << left;
}

}  // namespace
