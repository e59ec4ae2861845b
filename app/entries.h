// The program's named entries. Each does its work and returns the entry that runs next;
// runEntries() runs them one after another, so no mode change grows the stack and nothing
// of a left mode stays pending.
#pragma once

struct TerminalState;

enum class Entry {
    enterMenu,
    showMenu,
    exitProgram,
    enterReceive,
    startReceive,
    enterTransmit,
    startTransmit,
    renameReceiveFile,
    renameTransmitFile,
    enterTempMessage,
    personalize,
    enterHeaderTrailer,
    writeParmsFile,
    end,  // back to the operating system
};

// Start-up: the defaults, the personal data, the layout; then the menu takes over.
void startUp(TerminalState& t);
void loadPersonalData(TerminalState& t);

Entry enterMenu(TerminalState& t);
Entry showMenu(TerminalState& t);
Entry exitProgram(TerminalState& t);
Entry enterReceive(TerminalState& t);
Entry enterTransmit(TerminalState& t);

// The screen switches around menu visits.
void leaveTerminalScreen(TerminalState& t);
void restoreTerminalScreen(TerminalState& t);

void runEntries(TerminalState& t, Entry first);

// Closes everything the program may hold open: the line (drained, RTS and DTR off), the
// printer and the files, each with its end-of-file mark. Ignores failures: it is the way out.
void closeEverything(TerminalState& t);
