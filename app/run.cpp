// The top-level loop that runs each named entry and the one it returns, and the close of
// everything on the way out.
#include "app/dialogs.h"
#include "app/entries.h"
#include "receive/receiveloop.h"
#include "state/terminalstate.h"
#include "transmit/transmitloop.h"

namespace {

// Without a default, a compiler can warn when a new Entry has no case here. Entry::end, or a value
// outside the list, ends the loop in runEntries.
Entry runEntry(TerminalState& t, Entry entry) {
    switch (entry) {
        case Entry::enterMenu: return enterMenu(t);
        case Entry::showMenu: return showMenu(t);
        case Entry::exitProgram: return exitProgram(t);
        case Entry::enterReceive: return enterReceive(t);
        case Entry::enterTransmit: return enterTransmit(t);
        case Entry::startReceive: return startReceive(t);
        case Entry::startTransmit: return startTransmit(t);
        case Entry::renameReceiveFile: return renameReceiveFile(t);
        case Entry::renameTransmitFile: return renameTransmitFile(t);
        case Entry::enterTempMessage: return enterTempMessage(t);
        case Entry::personalize: return personalize(t);
        case Entry::enterHeaderTrailer: return enterHeaderTrailer(t);
        case Entry::writeParmsFile: return writeParmsFile(t);
        case Entry::end: break;
    }
    return Entry::end;
}

}  // namespace

// Entries return their successor instead of calling it, so the stack does not grow however often
// modes change. Choosing 1 and then refusing runs showMenu, exitProgram, showMenu. If `first` is
// Entry::end, nothing runs.
void runEntries(TerminalState& t, Entry first) {
    for (Entry entry = first; entry != Entry::end;) entry = runEntry(t, entry);
}

// Results of the closes are ignored, so one failure does not keep the rest from being closed. The
// flags are cleared along with the devices, leaving no mode marked as open.
void closeEverything(TerminalState& t) {
    comShutdown(t.pc.com);
    t.lineOpen = false;
    printerClose(t.pc.printer);
    printerEndCommands(t.pc.printer);
    t.printerOn = false;
    fileCloseAll(t.pc.dos);
    t.captureOn = false;
}
