// Placeholder until the receive keys are built.
#include "receive/receivekeys.h"

ReceiveKeyResult handleReceiveKey(TerminalState&, const KeyText&) { return {}; }
void dumpTypeAhead(TerminalState&) {}
