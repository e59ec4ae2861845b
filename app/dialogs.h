// The operator settings dialogs of menu options 2 to 7; each ends in showMenu.
#pragma once

#include "state/entry.h"

struct TerminalState;

Entry renameReceiveFile(TerminalState& t);
Entry renameTransmitFile(TerminalState& t);
Entry enterTempMessage(TerminalState& t);
Entry personalize(TerminalState& t);
Entry enterHeaderTrailer(TerminalState& t);
// Writes PARMS.ARF, which Alt-F7 loads (line/parmsfile.h); it does not change the line.
Entry writeParmsFile(TerminalState& t);
