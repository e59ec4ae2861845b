// Placeholder until the dialogs are built.
#include "app/dialogs.h"

Entry renameReceiveFile(TerminalState&) { return Entry::showMenu; }
Entry renameTransmitFile(TerminalState&) { return Entry::showMenu; }
Entry enterTempMessage(TerminalState&) { return Entry::showMenu; }
Entry personalize(TerminalState&) { return Entry::showMenu; }
Entry enterHeaderTrailer(TerminalState&) { return Entry::showMenu; }
