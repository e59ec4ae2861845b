// The operator settings dialogs of menu options 2 to 6; each ends in showMenu.
#pragma once

#include "app/entries.h"

struct TerminalState;

Entry renameReceiveFile(TerminalState& t);
Entry renameTransmitFile(TerminalState& t);
Entry enterTempMessage(TerminalState& t);
Entry personalize(TerminalState& t);
Entry enterHeaderTrailer(TerminalState& t);
