#include "app/entries.h"
#include "app/terminalstate.h"

namespace {

Entry runEntry(TerminalState& t, Entry entry) {
    switch (entry) {
        case Entry::enterMenu: return enterMenu(t);
        case Entry::showMenu: return showMenu(t);
        case Entry::exitProgram: return exitProgram(t);
        case Entry::enterReceive: return enterReceive(t);
        case Entry::enterTransmit: return enterTransmit(t);
        // Dialogs and the modes not built yet lead back to the menu.
        case Entry::startReceive:
        case Entry::startTransmit: return Entry::enterMenu;
        case Entry::renameReceiveFile:
        case Entry::renameTransmitFile:
        case Entry::enterTempMessage:
        case Entry::personalize:
        case Entry::enterHeaderTrailer:
        case Entry::writeParmsFile: return Entry::showMenu;
        case Entry::end: break;
    }
    return Entry::end;
}

}  // namespace

void runEntries(TerminalState& t, Entry first) {
    for (Entry entry = first; entry != Entry::end;) entry = runEntry(t, entry);
}

void closeEverything(TerminalState& t) {
    comShutdown(t.pc.com);
    t.lineOpen = false;
    printerClose(t.pc.printer);
    t.printerOn = false;
    fileCloseAll(t.pc.dos);
    t.captureOn = false;
}
