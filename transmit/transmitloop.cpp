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
#include "transmit/contactkeys.h"
#include "transmit/macros.h"
#include "transmit/typeahead.h"

namespace {

constexpr int idleLength = 8;
constexpr int clockRow = 19, clockColumn = 49;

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

// Echoed into the lower window, and kept for the history as what the over sent.
void echo(TerminalState& t, std::uint8_t c) {
    writeLower(t, c);
    if (c == BS) {
        if (!t.overSent.empty() && t.overSent.back() != '\n') t.overSent.pop_back();
    } else {
        t.overSent += c == CR || c == LF ? '\n' : static_cast<char>(c);
    }
}

// The over is done: what it sent goes into the history, under its time.
void endOver(TerminalState& t) {
    if (!t.overSent.empty()) keepSentOver(t, t.overSent, t.overStartedUtc);
    t.overSent.clear();
}

// Shift-F9, or Esc in Baudot: nothing more goes out, what is queued is discarded, RTS
// drops at once, and receive mode follows without the trailer. A stop the line made itself
// (the transmit time-out) says why here, in the window of the transmission.
Entry emergencyStop(TerminalState& t) {
    showLineMessage(t, ReportWindow::lower);
    comAbort(t.pc.com);
    endOver(t);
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
    wantMouse(t.pc, true);
    cancelContactEdit(t);
    t.overSent.clear();
    t.overStartedUtc = utcHoursMinutes(utcSeconds());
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
        showKeyedTime(t);
        if (handleContactKey(t, key, true)) continue;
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
        echo(t, CR);
        return;
    }
    echo(t, c);
    writeLine(t, std::string(1, static_cast<char>(c)));
}

void sendBaudotChar(TerminalState& t, std::uint8_t c) {
    const std::vector<std::uint8_t> codes = encodeBaudot(c, t.txFigures);
    if (codes.empty()) return;
    // A character the stop kept from the line is not echoed: the window ends with what went out.
    if (!writeLine(t, std::string(codes.begin(), codes.end())) && stopRequested(t)) return;
    if (c == CR)
        for (const char f : t.lineFeed) echo(t, static_cast<std::uint8_t>(f));
    else
        echo(t, c);
}

void sendText(TerminalState& t, std::string_view text) {
    for (const char c : text) {
        stayResponsive(t.pc);
        if (stopRequested(t)) return;
        sendChar(t, static_cast<std::uint8_t>(c));
    }
}

void sendTaggedText(TerminalState& t, std::string_view text) {
    if (!holdsTag(text)) {
        sendText(t, text);
        return;
    }
    const ExpandedText expanded = expandTags(text, contactTagValues(t));
    if (expanded.emptyTags > 0) beep(t.pc);
    const std::string_view out = expanded.text;
    std::size_t from = 0;
    for (const std::size_t at : expanded.logAt) {
        sendText(t, out.substr(from, at - from));
        if (stopRequested(t)) return;  // what was not sent is not logged either
        logTheContact(t, true);
        from = at;
    }
    sendText(t, out.substr(from));
}

void sendHeader(TerminalState& t) { sendTaggedText(t, t.headerMessage); }
void sendTrailer(TerminalState& t) { sendTaggedText(t, t.trailerMessage); }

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
    endOver(t);
    useColour(t.pc.video, normalColour);
    return destination == TransmitDestination::menu ? Entry::enterMenu : Entry::startReceive;
}
