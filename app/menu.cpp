// The main menu, the screen switches around it and the entries into the modes and out.
#include <string>

#include "app/entries.h"
#include "base/failure.h"
#include "pc/clock.h"
#include "screen/colours.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"

namespace {

// These pages are used on a colour adapter only. There the terminal's text stays on page 0 while
// the menu writes to page 1; with one monochrome screen, saveMonoScreen and restoreMonoScreen take
// the place of the switch.
constexpr int terminalPage = 0;
constexpr int menuPage = 1;

// The digits and arrows shown here are matched by hand in dispatchMenuKey, so a choice changed in
// one must be changed in the other. Bytes 0x18 and 0x19 are the up and down arrows of the PC
// character set.
const std::string menuLines[] = {
    "     ZEP BY KQZX - VERSION 3.7",
    "     ~~~~~~~~~~~~~~~~~~~~~~~~~",
    "      *** Function Menu ***",
    "",
    "Speeds are 60, 75 and 100 wpm Baudot,",
    "110, 150, 300 and `special' baud ASCII.",
    "Select in receive mode with keys alt-F1 thru alt-F7",
    "alt-F10 from receive mode clears the screens",
    "",
    "<1> Exit to DOS.",
    "",
    "<2> Name the receive file",
    "<3> Name the transmit file",
    "<4> Load the temporary message",
    "<5> Personalize",
    "<6> Load header and trailer",
    "<7> Special ASCII (PARMS.ARF)",
    "",
    std::string("<") + '\x18' + "> Receive",
    "",
    std::string("<") + '\x19' + "> Transmit",
    "",
};

std::string offAtLine(const std::string& gap) { return "Off at " + dateText() + gap + timeText(); }

// The next entry for one key, or showMenu's redraw for a key that selects nothing.
Entry dispatchMenuKey(const KeyText& key) {
    // Extended keys go first because their text begins with NUL, which the digit test below would
    // turn into 0.
    if (const ScanCode scan = extendedScanCode(key); scan != ScanCode::none) {
        if (scan == ScanCode::down) return Entry::enterTransmit;
        if (scan == ScanCode::up) return Entry::enterReceive;
        return Entry::showMenu;
    }
    // Key "5" gives '5' - '0' = 5, personalize. A letter, "0" or an empty text gives 0 and, like 8
    // and 9, falls to the default.
    const int value = (key[0] >= '0' && key[0] <= '9') ? key[0] - '0' : 0;
    switch (value) {
        case 1: return Entry::exitProgram;
        case 2: return Entry::renameReceiveFile;
        case 3: return Entry::renameTransmitFile;
        case 4: return Entry::enterTempMessage;
        case 5: return Entry::personalize;
        case 6: return Entry::enterHeaderTrailer;
        case 7: return Entry::writeParmsFile;
        default: return Entry::showMenu;
    }
}

// Closing can fail too (the end-of-file mark on a full disk): that is reported, not ignored.
void closeFilesAtExit(TerminalState& t) {
    constexpr int captureFile = 4;
    if (t.printerOn) {
        // The flag drops before the close because failUnguarded throws: the state then no longer
        // claims an open printer. The throw also skips the rest of this function.
        t.printerOn = false;
        if (const int err = printerClose(t.pc.printer); err != 0) failUnguarded(printerName(t.pc.printer), err);
    }
    if (t.captureOn) {
        t.captureOn = false;
        if (const int err = fileClose(t.pc.dos, captureFile); err != 0) failUnguarded(t.receiveFileName, err);
    }
    // This comes last because it discards the results of its closes; an error on the printer or
    // capture file must be caught above.
    closeEverything(t);
}

}  // namespace

void leaveTerminalScreen(TerminalState& t) {
    if (t.monochrome)
        saveMonoScreen(t);
    else
        selectPage(t.pc.video, menuPage);
}

void restoreTerminalScreen(TerminalState& t) {
    if (t.monochrome)
        restoreMonoScreen(t);
    else
        selectPage(t.pc.video, terminalPage);
}

// The screen is put aside here and not in showMenu, since exitProgram goes back to showMenu when
// the answer is no. Doing it again there would take the menu for the terminal's screen.
Entry enterMenu(TerminalState& t) {
    wantMouse(t.pc, false);  // the menu and its dialogs have nothing to click
    leaveTerminalScreen(t);
    return Entry::showMenu;
}

Entry showMenu(TerminalState& t) {
    Video& video = t.pc.video;
    useColour(video, normalColour);
    consoleClear(video);
    for (;;) {
        for (const std::string& line : menuLines) consoleWriteLine(video, line);
        // Flushed on each pass, so that a key typed ahead cannot answer a prompt the operator has
        // not yet seen.
        flushKeyboard(t.pc);
        setCapsLock(t.pc, true);
        t.pc.keyboard.insertOn = false;
        beep(t.pc);
        consoleWriteLine(video, "Enter Choice: ");
        const KeyText key = waitKey(t.pc);
        // F12 at the prompt toggled it unseen: what follows starts with capitals as ever.
        setCapsLock(t.pc, true);
        consoleClear(video);
        const Entry next = dispatchMenuKey(key);
        // A key that selects nothing stays in this loop and gets the menu drawn again; any other
        // result goes back to runEntries.
        if (next != Entry::showMenu) return next;
    }
}

Entry exitProgram(TerminalState& t) {
    Video& video = t.pc.video;
    consoleNewLine(video);
    consoleNewLine(video);
    consoleWriteLine(video, offAtLine("    "));
    consoleNewLine(video);
    consoleNewLine(video);
    consoleWriteLine(video, "Are you SURE?????  <y/n>");
    if (!answeredYes(t.pc)) return Entry::showMenu;

    if (t.printerOn) {
        // The date and time are read again, so the printed time is that of the confirmed exit, not
        // of the question. The flush runs only after a good write, which keeps the first error for
        // the report.
        int err = printerWrite(t.pc.printer, "\r" + offAtLine("     ") + "\r");
        if (err == 0) err = flushPrinter(t.pc);
        if (err != 0) failUnguarded(printerName(t.pc.printer), err);
    }
    // Must follow the printed line, as it closes the printer.
    closeFilesAtExit(t);
    return Entry::end;
}

Entry enterReceive(TerminalState& t) {
    restoreTerminalScreen(t);
    return Entry::startReceive;
}

Entry enterTransmit(TerminalState& t) {
    restoreTerminalScreen(t);
    return Entry::startTransmit;
}
