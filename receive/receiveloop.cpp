// Placeholder until receive mode is built.
#include "receive/receiveloop.h"

Entry startReceive(TerminalState&) { return Entry::enterMenu; }
void handlePrinterFailure(TerminalState&) {}
