// Transmit mode's entry, loop, senders in both codes, the stop and the way out.
#include "transmit/transmitloop.h"

#include <string>

#include "base/chars.h"
#include "line/baudot.h"
#include "line/serialline.h"
#include "pc/clock.h"
#include "screen/colours.h"
#include "screen/linereport.h"
#include "screen/statuslines.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"
#include "transmit/macros.h"
#include "transmit/typeahead.h"

namespace {

constexpr int idleLength = 8;
constexpr int clockRow = 19, clockColumn = 49;

void writeLowerText(TerminalState& t, std::string_view text) {
    for (const char c : text) writeLower(t, static_cast<std::uint8_t>(c));
}

// False when the bytes did not all go to the line (the port failed, or the stop came).
bool writeLine(TerminalState& t, std::string_view bytes) {
    if (lineWrite(t.pc, bytes)) return true;
    showLineMessage(t, ReportWindow::lower);
    return false;
}

// A line that failed during a macro: the report again after the text echoed since, which
// a long file would otherwise have scrolled out of the window.
void reportFailureAfterMacro(TerminalState& t) {
    comRepeatFailure(t.pc.com);
    showLineMessage(t, ReportWindow::lower);
}

bool stopRequested(const TerminalState& t) { return t.pc.keyboard.stopRequested; }

// Shift-F9, or Esc in Baudot: nothing more goes out, what is queued is discarded, RTS
// drops at once, and receive mode follows without the trailer. A stop the line made itself
// (the transmit time-out) says why here, in the window of the transmission.
Entry emergencyStop(TerminalState& t) {
    showLineMessage(t, ReportWindow::lower);
    comAbort(t.pc.com);
    keyboardDisarmStop(t.pc.keyboard);
    useColour(t.pc.video, normalColour);
    return Entry::startReceive;
}

void showClock(TerminalState& t) {
    Video& video = t.pc.video;
    consoleShowCursor(video, false);
    consoleLocate(video, clockRow, clockColumn);
    consoleWrite(video, timeText() + "   ");
}

}  // namespace

Entry startTransmit(TerminalState& t) {
    closeTypeAheadLine(t);
    closeLine(t);
    t.lineOpen = false;
    drawTransmitScreen(t);
    openTransmitLine(t);
    keyboardArmStop(t.pc.keyboard, !t.asciiMode);
    showLineMessage(t, ReportWindow::lower);
    sendIdle(t);
    if (t.headerEnabled) sendHeader(t);
    return transmitLoop(t);
}

Entry transmitLoop(TerminalState& t) {
    for (;;) {
        if (stopRequested(t)) return emergencyStop(t);
        const KeyText key = readKey(t.pc);
        if (stopRequested(t)) {
            if (!key.empty()) t.pc.keyboard.buffer.push_front(key);  // typed after the stop
            return emergencyStop(t);
        }
        showLineMessage(t, ReportWindow::lower);  // a port that went while nothing was sent
        showClock(t);
        if (key.size() == 1) {
            sendChar(t, static_cast<std::uint8_t>(key[0]));
        } else if (extendedScanCode(key) != ScanCode::none) {
            const bool lineUp = comUsable(t.pc.com);
            if (const std::optional<Entry> next = runTransmitMacro(t, key)) return *next;
            if (lineUp && !comUsable(t.pc.com)) reportFailureAfterMacro(t);
        }
    }
}

void sendChar(TerminalState& t, std::uint8_t c) {
    if (t.asciiMode)
        sendAsciiChar(t, c);
    else
        sendBaudotChar(t, c);
}

void sendAsciiChar(TerminalState& t, std::uint8_t c) {
    if (c == CR) {
        writeLine(t, std::string{static_cast<char>(CR), static_cast<char>(LF)});
        writeLower(t, CR);
        return;
    }
    writeLower(t, c);
    writeLine(t, std::string(1, static_cast<char>(c)));
}

void sendBaudotChar(TerminalState& t, std::uint8_t c) {
    const std::vector<std::uint8_t> codes = encodeBaudot(c, t.txFigures);
    if (codes.empty()) return;
    // A character the stop kept from the line is not echoed: the window ends with what went out.
    if (!writeLine(t, std::string(codes.begin(), codes.end())) && stopRequested(t)) return;
    if (c == CR)
        writeLowerText(t, t.lineFeed);
    else
        writeLower(t, c);
}

void sendText(TerminalState& t, std::string_view text) {
    for (const char c : text) {
        stayResponsive(t.pc);
        if (stopRequested(t)) return;
        sendChar(t, static_cast<std::uint8_t>(c));
    }
}

void sendHeader(TerminalState& t) { sendText(t, t.headerMessage); }
void sendTrailer(TerminalState& t) { sendText(t, t.trailerMessage); }

void sendIdle(TerminalState& t) {
    if (t.asciiMode) {
        writeLine(t, std::string(idleLength, static_cast<char>(DEL)));
        return;
    }
    writeLine(t, std::string(idleLength, static_cast<char>(LTRS)));
    t.txFigures = false;
}

Entry leaveTransmit(TerminalState& t, TransmitDestination destination) {
    if (t.trailerEnabled) sendTrailer(t);
    if (stopRequested(t)) return emergencyStop(t);
    keyboardDisarmStop(t.pc.keyboard);
    closeLine(t);
    useColour(t.pc.video, normalColour);
    return destination == TransmitDestination::menu ? Entry::enterMenu : Entry::startReceive;
}
