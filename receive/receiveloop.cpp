// Receive mode's set-up and passes: characters in, converted and copied; keys and the clock
// between them.
#include "receive/receiveloop.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/chars.h"
#include "base/failure.h"
#include "line/baudot.h"
#include "line/serialline.h"
#include "pc/clock.h"
#include "receive/receivekeys.h"
#include "screen/colours.h"
#include "screen/linereport.h"
#include "screen/waterfall.h"
#include "screen/statuslines.h"
#include "screen/tuning.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"
#include "transmit/contactkeys.h"

namespace {

constexpr std::uint8_t lastAsciiShown = 126;
constexpr int clockRow = 1, clockColumn = 48;

void captureWrite(TerminalState& t, std::string_view bytes) {
    if (const int err = fileWrite(t.pc.dos, captureFileNumber, bytes); err != 0)
        failUnguarded(t.receiveFileName, err);
}

// A failure found while the printer's queue was handed on, taken like a failed write.
bool takePrinterFailure(TerminalState& t) {
    if (!t.printerOn || printerFailure(t.pc.printer) == 0) return false;
    handlePrinterFailure(t);
    return true;
}

// A pass that found a character waiting: read, convert, output. Receive errors are ignored; a
// port that has gone leaves nothing waiting, so the next pass is an idle one.
void receiveCharacter(TerminalState& t) {
    std::uint8_t b = 0;
    if (lineRead(t.pc, b) != ComRead::Char) return;
    const std::string text = convertReceived(t, b);
    if (text.empty()) return;
    outputReceived(t, static_cast<std::uint8_t>(text[0]));
}

void writeClock(TerminalState& t) {
    Video& video = t.pc.video;
    consoleLocate(video, clockRow, clockColumn);
    consoleShowCursor(video, false);
    consoleWrite(video, timeText());
}

// One pass of the loop: the entry to pass control to, or nothing to go on with the next pass.
std::optional<Entry> receivePass(TerminalState& t) {
    if (takePrinterFailure(t)) return std::nullopt;
    if (t.menuRequested) {
        t.menuRequested = false;
        useColour(t.pc.video, normalColour);
        return Entry::enterMenu;
    }
    if (t.transmitRequested) {
        t.transmitRequested = false;
        useColour(t.pc.video, normalColour);
        return Entry::startTransmit;
    }
    if (lineWaiting(t.pc)) {
        // Pass after pass while characters wait: nothing but a key can ask for the menu or
        // for transmit mode, and keys are handled only when none is waiting.
        do receiveCharacter(t);
        while (lineWaiting(t.pc));
        return std::nullopt;
    }
    showLineMessage(t, ReportWindow::upper);
    refreshTuningIndicator(t);
    writeClock(t);
    const KeyText key = readKey(t.pc, tuningWaitMs(t));
    if (key.empty()) return std::nullopt;
    takePrinterFailure(t);  // found while waiting for the key: before the key acts on the printer
    if (handleReceiveKey(t, key).printerFailed) {
        handlePrinterFailure(t);
        return std::nullopt;
    }
    if (!t.lineOpen) return Entry::startReceive;
    return std::nullopt;
}

Entry receiveLoop(TerminalState& t) {
    for (;;) {
        const std::optional<Entry> next = receivePass(t);
        if (!next) continue;
        if (*next != Entry::startReceive) hideSpectrum(t);  // the spectrum is receive mode's
        return *next;
    }
}

}  // namespace

Entry startReceive(TerminalState& t) {
    wantMouse(t.pc, true);
    cancelContactEdit(t);
    drawReceiveScreen(t);
    if (!t.lineOpen) {
        // A port that cannot be opened counts as open all the same: the loop would otherwise
        // retry it after every key. A speed key or Alt-F10 tries again.
        openReceiveLine(t);
        t.lineOpen = true;
        t.rxFigures = 0;
    }
    showLineMessage(t, ReportWindow::upper);
    useColour(t.pc.video, barColour);
    return receiveLoop(t);
}

void handlePrinterFailure(TerminalState& t) {
    beep(t.pc);
    printerClose(t.pc.printer);
    t.printerOn = false;
    showPrinterIndicator(t);
}

std::string convertReceived(TerminalState& t, std::uint8_t b) {
    if (!t.asciiMode) return decodeBaudot(b, t.rxFigures, t.unshiftOnSpace);
    if (b > lastAsciiShown) return {};
    return std::string(1, static_cast<char>(b));
}

// The capture file has the character whatever the printer does; a printer failure is handled
// once the character is written everywhere else.
bool outputReceived(TerminalState& t, std::uint8_t c) {
    int printerErr = 0;
    if ((c == CR || c == LF) && t.ignoreCr) {
        if (c == CR) return true;
        writeUpper(t, LF);
        if (t.captureOn) captureWrite(t, "\r\n");
        if (t.printerOn) printerErr = printerWrite(t.pc.printer, "\r");  // the printer adds the LF
    } else {
        const std::string_view byte(reinterpret_cast<const char*>(&c), 1);
        writeUpper(t, c);
        if (t.printerOn) printerErr = printerWrite(t.pc.printer, byte);
        if (t.captureOn) captureWrite(t, byte);
    }
    if (printerErr == 0) return true;
    handlePrinterFailure(t);
    return false;
}
