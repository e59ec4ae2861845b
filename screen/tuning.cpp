// The tuning indicator: its cells from what the line hears, and their paced redraw.
#include "screen/tuning.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "base/line.h"
#include "pc/clock.h"
#include "screen/colours.h"
#include "screen/statuslines.h"
#include "screen/waterfall.h"
#include "state/terminalstate.h"

namespace {

// A cell's quarters, none to all, in the PC character set: blank, the three shades, the
// full block.
constexpr char quarterGlyphs[] = {' ', '\xB0', '\xB1', '\xB2', '\xDB'};
constexpr char squelchOpenGlyph = '\xFE';  // a small square: the lamp
constexpr int stepsPerCell = 4;
constexpr int maxOffsetShown = 999;

// Quarter steps of a 0-to-1 amplitude on the bar's dB scale.
int levelSteps(double level) {
    if (!(level > 0)) return 0;  // silence, and no number at all
    const double db = 20 * std::log10(std::min(level, 1.0));
    const double perStep = static_cast<double>(levelBarSpanDb) / (levelBarCells * stepsPerCell);
    return std::clamp(static_cast<int>(std::lround((db + levelBarSpanDb) / perStep)), 0, levelBarCells * stepsPerCell);
}

std::string levelBar(double level) {
    const int steps = levelSteps(level);
    std::string bar;
    for (int cell = 0; cell < levelBarCells; ++cell)
        bar += quarterGlyphs[std::clamp(steps - cell * stepsPerCell, 0, stepsPerCell)];
    return bar;
}

std::string offsetText(double hz) {
    const long shown = std::clamp(std::lround(hz), -long{maxOffsetShown}, long{maxOffsetShown});
    char text[8];
    std::snprintf(text, sizeof text, "%+4ld", shown);
    return text;
}

// Quarter seconds of the day: the refresh's pace, from the clock the program already reads.
int quarterOfDay(const ClockReading& clock) {
    return ((clock.hour * 60 + clock.minute) * 60 + clock.second) * tuningRefreshesPerSecond +
           clock.hundredths * tuningRefreshesPerSecond / 100;
}

void writeChanged(TerminalState& t, int column, const std::string& text, std::string& shown) {
    writeChangedCells(t.pc.video, 1, column, text, shown);
    shown = text;
}

}  // namespace

// " M" bar " S" bar, the offset in four columns, the squelch's lamp, a blank each side.
std::string tuningLevelsText(const LineTuning& tuning, bool hears) {
    if (!hears) return " M" + std::string(levelBarCells, ' ') + " S" + std::string(tuningLevelsWidth - 4 - levelBarCells, ' ');
    // R: mark above space (Alt-R, --reverse); "off" for the offset: the AFC is off (Alt-A).
    std::string text = (tuning.markHz > tuning.spaceHz ? "RM" : " M") + levelBar(tuning.markLevel) + " S" +
                       levelBar(tuning.spaceLevel) + ' ';
    text += tuning.afc ? offsetText(tuning.offsetHz) : std::string(" off");
    text += ' ';
    text += tuning.signal ? squelchOpenGlyph : ' ';
    text += ' ';
    return text;
}

// The mark tone in whole Hz, right-aligned: a blank after the clock unless it needs five digits.
std::string tuningToneText(const LineTuning& tuning, bool hears) {
    if (!hears) return std::string(tuningToneWidth, ' ');
    char text[16];
    std::snprintf(text, sizeof text, "%5ld", std::clamp(std::lround(tuning.markHz), 0L, 99999L));
    return text;
}

void showTuningIndicator(TerminalState& t) {
    if (!comHasTones(t.pc.com)) return;
    LineTuning tuning;
    const bool hears = comTuning(t.pc.com, tuning);
    useColour(t.pc.video, barColour);
    writeChanged(t, tuningLevelsColumn, tuningLevelsText(tuning, hears), t.tuningLevelsShown);
    writeChanged(t, tuningToneColumn, tuningToneText(tuning, hears), t.tuningToneShown);
}

void forgetTuningIndicator(TerminalState& t) {
    t.tuningLevelsShown.clear();
    t.tuningToneShown.clear();
    t.radioShown.clear();
    t.tuningQuarter = -1;
}

std::string radioText(double signalHz) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f kHz", std::clamp(signalHz, 0.0, 9.99e9) / 1000);
    std::string shown = text;
    shown.resize(radioWidth, ' ');
    return shown;
}

void showRadioFrequency(TerminalState& t) {
    double dialHz = 0, signalHz = 0;
    if (!comRadio(t.pc.com, dialHz, signalHz)) return;
    const std::string text = radioText(signalHz);
    useColour(t.pc.video, barColour);
    writeChangedCells(t.pc.video, 19, radioColumn, text, t.radioShown);
    t.radioShown = text;
}

void refreshTuningIndicator(TerminalState& t) {
    if (!comHasTones(t.pc.com)) return;
    const int quarter = quarterOfDay(readClock());
    if (quarter == t.tuningQuarter) return;
    t.tuningQuarter = quarter;
    showTuningIndicator(t);
    showRadioFrequency(t);
    showSpectrum(t);
}

int tuningWaitMs(const TerminalState& t) {
    if (!comHasTones(t.pc.com)) return -1;
    const int quarterMs = 1000 / tuningRefreshesPerSecond;
    const int intoQuarter = readClock().hundredths * 10 % quarterMs;
    return std::min(quarterMs - intoQuarter, millisecondsToNextShownSecond());
}
