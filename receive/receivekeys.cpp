// Receive mode's keys: the extended-key table and its actions; ordinary keys go to the
// type-ahead buffer, PgUp, PgDn, Home and End to the history view.
#include "receive/receivekeys.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "base/failure.h"
#include "line/serialline.h"
#include "receive/receiveloop.h"
#include "screen/history.h"
#include "screen/linereport.h"
#include "screen/statuslines.h"
#include "screen/tuning.h"
#include "screen/waterfall.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"
#include "transmit/contactkeys.h"
#include "transmit/typeahead.h"

namespace {

// The actions of receiveKeyTable, position by position.
enum class ReceiveAction {
    toggleCr, togglePrinter, toggleCapture, requestMenu, requestTransmit, toggleUnshift,
    baudot60, baudot75, baudot100, ascii110, ascii150, ascii300, asciiSpecial, clearScreens,
};

constexpr ReceiveAction receiveActions[] = {
    ReceiveAction::toggleCr,         // F1
    ReceiveAction::togglePrinter,    // F2
    ReceiveAction::toggleCapture,    // F3
    ReceiveAction::requestMenu,      // F10
    ReceiveAction::requestTransmit,  // Down arrow
    ReceiveAction::toggleUnshift,    // F4
    ReceiveAction::baudot60,         // Alt-F1
    ReceiveAction::baudot75,         // Alt-F2
    ReceiveAction::baudot100,        // Alt-F3
    ReceiveAction::ascii110,         // Alt-F4
    ReceiveAction::ascii150,         // Alt-F5
    ReceiveAction::ascii300,         // Alt-F6
    ReceiveAction::asciiSpecial,     // Alt-F7
    ReceiveAction::clearScreens,     // Alt-F10
};
static_assert(std::size(receiveActions) == receiveKeyTable.size());

void toggleCr(TerminalState& t) {
    t.ignoreCr = !t.ignoreCr;
    showCrIndicator(t);
}

void toggleUnshift(TerminalState& t) {
    t.unshiftOnSpace = !t.unshiftOnSpace;
    showUnshiftIndicator(t);
}

// False when the printer could not be opened.
bool togglePrinter(TerminalState& t) {
    Printer& printer = t.pc.printer;
    if (!t.printerOn) {
        // The copy goes off at once, with a beep as ever: the reason is shown once, since
        // nothing else would say why (a command that is not installed, a device refused).
        if (const Failure err = printerOpen(printer); err != 0) {
            showWindowMessage(t, ReportWindow::upper, "Printer " + printer.target + ": " + failureText(err));
            return false;
        }
        t.printerOn = true;
    } else {
        // The queue goes out before the command is ended; a printer that takes none of it
        // for its stuck limit has failed.
        if (const int err = printerWrite(printer, "\r"); err != 0) failUnguarded(printerName(printer), err);
        if (const int err = flushPrinter(t.pc); err != 0) failUnguarded(printerName(printer), err);
        if (const int err = printerClose(printer); err != 0) failUnguarded(printerName(printer), err);
        t.printerOn = false;
    }
    showPrinterIndicator(t);
    return true;
}

void toggleCapture(TerminalState& t) {
    DosFiles& dos = t.pc.dos;
    int err = 0;
    if (!t.captureOn) {
        err = fileOpen(dos, captureFileNumber, t.receiveFileName, FileMode::Append);
        t.captureOn = err == 0;
    } else {
        t.captureOn = false;
        err = fileClose(dos, captureFileNumber);
    }
    if (err != 0) {
        beep(t.pc);
        fileClose(dos, captureFileNumber);
    }
    showCaptureIndicator(t);
}

void clearScreens(TerminalState& t) {
    closeLine(t);
    t.lineOpen = false;
    keepUpperWindow(t);
    drawLayout(t);
}

// Left and Right on a line of tones: the indicator shows the new tones at once. On another
// line they do nothing, as every key outside the table.
void retune(TerminalState& t, ScanCode scan) {
    if (comRetune(t.pc.com, scan == ScanCode::left ? -retuneStepHz : retuneStepHz)) showTuningIndicator(t);
}

// The wheel moves the tones as Left and Right do, wherever it turns; a click on the waterfall
// sets the mark tone there (on the trace clicked, or the pair around the click), and the AFC
// holds it from there. False for a click anywhere else.
bool tuneByMouse(TerminalState& t, const KeyText& key) {
    if (!isMouseKey(key) || !comHasTones(t.pc.com)) return false;
    const MouseEvent e = mouseEventOf(key);
    if (e.button != MouseButton::left) {
        retune(t, e.button == MouseButton::wheelUp ? ScanCode::right : ScanCode::left);
        return true;
    }
    if (e.row < screenRows || e.row >= screenRows + pcRowsBelow(t.pc) - 1 || e.column >= screenColumns) return false;
    LineTuning tuning;
    if (!comTuning(t.pc.com, tuning)) return true;
    const std::optional<double> mark =
        waterfallMarkAt(t.waterfall, e.column, std::abs(tuning.spaceHz - tuning.markHz), tuning.markHz > tuning.spaceHz);
    if (mark && comRetune(t.pc.com, *mark - (tuning.markHz - tuning.offsetHz))) showTuningIndicator(t);
    return true;
}

// Alt-R and Alt-A on a line of tones: mark and space the other way round, the AFC on or off.
bool switchTones(TerminalState& t, ScanCode scan) {
    LineTuning tuning;
    if ((scan != ScanCode::altR && scan != ScanCode::altA) || !comTuning(t.pc.com, tuning)) return false;
    const bool reversed = tuning.markHz > tuning.spaceHz;
    if (comSetTones(t.pc.com, scan == ScanCode::altR ? !reversed : reversed, scan == ScanCode::altA ? !tuning.afc : tuning.afc))
        showTuningIndicator(t);
    return true;
}

// Alt-F1 to Alt-F6 are the first six rows of the speed table, in the same order.
constexpr SpeedSelection speedOf(ReceiveAction action) {
    return static_cast<SpeedSelection>(static_cast<int>(action) - static_cast<int>(ReceiveAction::baudot60));
}
static_assert(speedOf(ReceiveAction::asciiSpecial) == SpeedSelection::AsciiSpecial);

// False when the printer could not be opened.
bool runAction(TerminalState& t, ReceiveAction action) {
    switch (action) {
        case ReceiveAction::toggleCr: toggleCr(t); break;
        case ReceiveAction::togglePrinter: return togglePrinter(t);
        case ReceiveAction::toggleCapture: toggleCapture(t); break;
        case ReceiveAction::requestMenu: t.menuRequested = true; break;
        case ReceiveAction::requestTransmit: t.transmitRequested = true; break;
        case ReceiveAction::toggleUnshift: toggleUnshift(t); break;
        case ReceiveAction::baudot60:
        case ReceiveAction::baudot75:
        case ReceiveAction::baudot100:
        case ReceiveAction::ascii110:
        case ReceiveAction::ascii150:
        case ReceiveAction::ascii300:
        case ReceiveAction::asciiSpecial: selectSpeed(t, speedOf(action)); break;
        case ReceiveAction::clearScreens: clearScreens(t); break;
    }
    return true;
}

}  // namespace

ReceiveKeyResult handleReceiveKey(TerminalState& t, const KeyText& key) {
    if (historyKey(t.history, t.pc.video, t.upperWindow, key)) return {};
    if (tuneByMouse(t, key)) return {};
    if (handleContactKey(t, key, false)) return {};  // a click on the history view keeps it
    historyEndView(t.history, t.pc.video);  // every other key acts on the live screen, as if no view had been shown
    if (key.size() == 1) {
        typeAheadKey(t, key[0]);
        return {};
    }
    const ScanCode scan = extendedScanCode(key);
    if (scan == ScanCode::shiftF9) {
        dumpTypeAhead(t);
        return {};
    }
    if (scan == ScanCode::left || scan == ScanCode::right) {
        retune(t, scan);
        return {};
    }
    if (switchTones(t, scan)) return {};
    const auto* found = std::find(receiveKeyTable.begin(), receiveKeyTable.end(), scan);
    if (found == receiveKeyTable.end()) return {};
    return ReceiveKeyResult{!runAction(t, receiveActions[static_cast<std::size_t>(found - receiveKeyTable.begin())])};
}
