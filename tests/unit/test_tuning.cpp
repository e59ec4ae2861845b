// Receive mode on a line of tones: the tuning indicator's cells on the status bar, Left and
// Right moving the tones; and on the serial line none of it.
#include <gtest/gtest.h>

#include "testfiles.h"
#include "testscreen.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/line.h"
#include "line/serialline.h"
#include "receive/receivekeys.h"
#include "screen/statuslines.h"
#include "screen/tuning.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"

namespace {

constexpr std::uint8_t bar = 0x70;
const std::string full(1, '\xDB');
const std::string threeQuarters(1, '\xB2');
const std::string half(1, '\xB1');
const std::string quarter(1, '\xB0');
const std::string lamp(1, '\xFE');

// A line of tones as the receive screen sees it: what it hears is set by the test, and the
// moves it is asked for are recorded (and move its mark tone, as a line with AFC off does).
struct FakeTones {
    LineTuning tuning;
    bool hears = true;
    std::vector<double> retunes;
};

LineBackend fakeLine(FakeTones& fake) {
    LineBackend line;
    line.self = &fake;
    line.tuning = [](const void* self, LineTuning& out) {
        const auto& f = *static_cast<const FakeTones*>(self);
        out = f.tuning;
        return f.hears;
    };
    line.retune = [](void* self, double hz) {
        auto& f = *static_cast<FakeTones*>(self);
        f.retunes.push_back(hz);
        f.tuning.markHz += hz;
        f.tuning.spaceHz += hz;
    };
    return line;
}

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

double dbfs(double db) { return std::pow(10.0, db / 20); }

TEST(TuningCells, LevelsOffsetAndLamp) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        LineTuning tuning;
        std::string levels;
    };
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
        {"AFC off: no offset to show", heard(1, 1, 0, false),
         " M" + full + full + full + full + " S" + full + full + full + full + "      " + lamp + " "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tuningLevelsText(c.tuning, true), c.levels) << c.what;
        EXPECT_EQ(tuningLevelsText(c.tuning, true).size(), std::size_t{tuningLevelsWidth}) << c.what;
    }
    EXPECT_EQ(tuningLevelsText(heard(1, 1, 30), false), " M     S" + std::string(12, ' ')) << "hears nothing yet";
}

TEST(TuningCells, MarkTone) {
    EXPECT_EQ(tuningToneText(heard(1, 1, 10.4), true), " 2135");
    EXPECT_EQ(tuningToneText(heard(1, 1, -2125.6), true), "    0");
    LineTuning high = heard(1, 1);
    high.markHz = 12000;
    EXPECT_EQ(tuningToneText(high, true), "12000");
    EXPECT_EQ(tuningToneText(heard(1, 1), false), "     ");
}

struct Tuning : TerminalTest {
    TempFolder folder{enterFolder};
    FakeTones fake;
    LineBackend serial;

    void SetUp() override {
        ASSERT_TRUE(folder.ready());
        setStartUpDefaults(t);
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
    CellArray cells() { return pageWritten(t.pc.video).cells; }
    void press(ScanCode scan) { handleReceiveKey(t, extendedKey(static_cast<std::uint8_t>(scan))); }
};

// Every cell but the indicator's is the serial line's receive screen, at every speed and in
// both codes.
TEST_F(Tuning, IndicatorTakesOnlyTheBlankColumnsOfRow1) {
    for (const SpeedSelection speed : {SpeedSelection::Baudot60, SpeedSelection::Baudot100, SpeedSelection::Ascii300}) {
        selectSpeed(t, speed);
        t.pc.com.line = serial;
        drawReceiveScreen(t);
        CellArray expected = cells();
        useTones();
        drawReceiveScreen(t);
        const std::string levels = tuningLevelsText(fake.tuning, true);
        for (int i = 0; i < tuningLevelsWidth; ++i)
            expected[static_cast<std::size_t>(tuningLevelsColumn - 1 + i)] = Cell{static_cast<std::uint8_t>(levels[i]), bar};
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
    EXPECT_EQ(text(1, 1, 60), std::string(60, ' '));
    drawReceiveScreen(t);  // and back: the blanked bar is drawn again in full
    EXPECT_EQ(text(1, 1, 20), tuningLevelsText(fake.tuning, true));
    EXPECT_EQ(text(1, 56, 5), " 2155");
}

TEST_F(Tuning, RedrawsOnlyWhatChanged) {
    useTones();
    drawReceiveScreen(t);
    pageWritten(t.pc.video).rowsChanged = 0;
    showTuningIndicator(t);
    EXPECT_EQ(pageWritten(t.pc.video).rowsChanged, RowSet{0}) << "nothing changed, nothing written";
    fake.tuning.signal = false;
    fake.tuning.spaceLevel = dbfs(-30);
    showTuningIndicator(t);
    EXPECT_EQ(text(1, 1, 20), tuningLevelsText(fake.tuning, true));
    EXPECT_EQ(t.pc.video.colour, bar);
    fake.hears = false;
    showTuningIndicator(t);
    EXPECT_EQ(text(1, 1, 20), " M     S" + std::string(12, ' '));
    EXPECT_EQ(text(1, 56, 5), "     ");
}

TEST_F(Tuning, LeftAndRightMoveTheTonesAndShowThem) {
    useTones();
    fake.tuning = heard(1, 1, 0, false);
    drawReceiveScreen(t);
    press(ScanCode::right);
    EXPECT_EQ(text(1, 56, 5), " 2135");
    press(ScanCode::left);
    press(ScanCode::left);
    EXPECT_EQ(text(1, 56, 5), " 2115");
    EXPECT_EQ(fake.retunes, (std::vector<double>{retuneStepHz, -retuneStepHz, -retuneStepHz}));
    EXPECT_EQ(t.pc.beeps, 0);
}

TEST_F(Tuning, SerialLineShowsNothingAndLeftAndRightDoNothing) {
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
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 1000 / tuningRefreshesPerSecond);
}

}  // namespace
