// The bars of both terminal screens and the indicators on the bottom one.
#include "screen/statuslines.h"

#include "pc/clock.h"
#include "screen/colours.h"
#include "screen/contactbar.h"
#include "screen/tuning.h"
#include "state/terminalstate.h"

namespace {

// The four "on " fields start at columns 12, 24, 35 and 49, where the indicators are written over
// them: changing any text before a field means changing its column below. The legend is 79
// characters long, so column 80 is left alone.
const std::string receiveLegend =
    std::string("  F1: <cr> on \\F2:prnt on \\F3:fil on \\F4:unshft on \\F9S:dmp\\F10:menu\\<") + '\x19' + ">:xmit  ";
const std::string transmitLegend =
    std::string("F1-F2:Msg1-2\\ F3:File\\ F4:CQ\\ F5:de\\ F6:Test\\ F7:dtg\\ F9:Bfr\\ F10:Menu\\ ") + '\x18' + ":Recv ";

constexpr int fileNameColumn = 64;
constexpr int fileNameBlanks = 14;
// From column 64 only 17 columns remain; a longer name shows its first 17 characters.
constexpr std::size_t fileNameRoom = 17;

void writeAt(Video& video, int row, int column, const std::string& text) {
    consoleLocate(video, row, column);
    consoleWrite(video, text);
}

void writeFileName(Video& video, int row, const std::string& name) {
    writeAt(video, row, fileNameColumn, std::string(fileNameBlanks, ' '));
    writeAt(video, row, fileNameColumn, name.substr(0, fileNameRoom));
}

// "on " in one colour, "off" in the other; the state that differs from start-up blinks.
void showIndicator(Video& video, int column, bool showsOn, bool onHighlighted) {
    consoleLocate(video, 25, column);
    // With onHighlighted true "on " gets the highlight, with false "off" does. Both words are
    // three cells wide, so either one fully covers the other.
    if (showsOn == onHighlighted)
        useColour(video, highlightColour);
    else
        useColour(video, barColour);
    consoleWrite(video, showsOn ? "on " : "off");
    useColour(video, barColour);
}

}  // namespace

std::string modeLabel(const TerminalState& t) {
    if (!t.asciiMode) return t.speedLabel;
    return t.asciiParams.substr(0, 4) + "A";
}

void drawReceiveScreen(TerminalState& t) {
    Video& video = t.pc.video;
    consoleLocate(video, 1, 1);
    useColour(video, barColour);
    consoleWrite(video, std::string(20, ' ') + "RECEIVE" + std::string(5, ' ') + dateText() + std::string(5, ' ') + timeText());
    // The row was just rewritten, so what the indicator remembers having drawn no longer holds;
    // unless it is forgotten first, cells taken for unchanged would be skipped.
    forgetTuningIndicator(t);
    showTuningIndicator(t);
    // Clears the title, date and time that transmit mode leaves on this bar, and the radio
    // frequency in columns 41-55 with them.
    writeAt(video, 19, 1, std::string(60, ' '));
    writeAt(video, 19, 1, modeLabel(t));
    writeFileName(video, 1, t.receiveFileName);
    consoleLocate(video, 25, 1);
    useColour(video, barColour);
    consoleWrite(video, receiveLegend);
    useColour(video, normalColour);
    // The legend shows "on " in all four fields whatever the state, so the indicators have to come
    // after it.
    showCrIndicator(t);
    showPrinterIndicator(t);
    showCaptureIndicator(t);
    showUnshiftIndicator(t);
    forgetContactBar(t);
    showContactBar(t, false);
}

void drawTransmitScreen(TerminalState& t) {
    Video& video = t.pc.video;
    consoleLocate(video, 19, 1);
    useColour(video, highlightColour);
    consoleWrite(video, std::string(20, ' ') + "TRANSMIT" + std::string(5, ' '));
    useColour(video, barColour);
    consoleWrite(video, dateText() + std::string(5, ' ') + timeText());
    writeAt(video, 1, 1, std::string(60, ' '));
    // Row 1 is blank now; with the old text still remembered, showKeyedTime would leave out the
    // cells that seem unchanged.
    t.keyedShown.clear();
    writeAt(video, 19, 1, modeLabel(t));
    writeFileName(video, 19, t.transmitFileName);
    useColour(video, barColour);
    writeAt(video, 25, 1, transmitLegend);
    forgetContactBar(t);
    showContactBar(t, true);
}

namespace {

std::string minutesText(int seconds) {
    char text[16];
    // 65 seconds give "1:05". Minutes wrap at 1000, so 60000 seconds give "0:00" and the text
    // stays short enough for the buffer.
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60 % 1000, seconds % 60);
    return text;
}

}  // namespace

void writeChangedCells(Video& video, int row, int column, std::string_view text, std::string_view shown) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Going from "1:04" to "1:05" writes one cell. Cells past the end of `shown` are always
        // written, but those of a longer `shown` past the end of `text` are not erased: the caller
        // pads `text` for that.
        if (i < shown.size() && shown[i] == text[i]) continue;
        consoleLocate(video, row, column + static_cast<int>(i));
        consoleWrite(video, text.substr(i, 1));
    }
}

void showKeyedTime(TerminalState& t) {
    int seconds = 0, timeout = 0;
    if (!comKeyedTime(t.pc.com, seconds, timeout)) return;
    std::string text = "KEYED " + minutesText(seconds) + (timeout > 0 ? " of " + minutesText(timeout) : "");
    // Blanks up to the old length wipe what a shorter text would leave: "KEYED 0:05" after "KEYED
    // 10:00" gets one blank, over the last 0.
    text.resize(std::max(text.size(), t.keyedShown.size()), ' ');
    useColour(t.pc.video, barColour);
    writeChangedCells(t.pc.video, 1, 1, text, t.keyedShown);
    t.keyedShown = text;
}

// The flag is turned round: ignoreCr set shows "off" in the bar colour, clear shows "on "
// highlighted.
void showCrIndicator(TerminalState& t) { showIndicator(t.pc.video, 12, !t.ignoreCr, true); }
void showPrinterIndicator(TerminalState& t) { showIndicator(t.pc.video, 24, t.printerOn, true); }
void showCaptureIndicator(TerminalState& t) { showIndicator(t.pc.video, 35, t.captureOn, true); }
void showUnshiftIndicator(TerminalState& t) { showIndicator(t.pc.video, 49, t.unshiftOnSpace, false); }
