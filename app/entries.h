// The top floor's entries (start-up, menu, the way out) and the loop that runs them. Each
// entry does its work and returns the one that runs next (state/entry.h names them all);
// runEntries() runs them one after another, so no mode change grows the stack and nothing
// of a left mode stays pending.
#pragma once

#include "state/entry.h"

struct TerminalState;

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
