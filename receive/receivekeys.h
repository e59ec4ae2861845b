// The keys of receive mode: ordinary keys are typed ahead into the type-ahead buffer and
// echoed in the lower window; extended keys toggle the copies and options, ask for the menu
// or transmit mode, change the speed, clear the screens or dump the buffer.
#pragma once

#include "pc/cell.h"

struct TerminalState;

// The result of one key: `printerFailed` when switching the printer on failed, in which case
// the receive loop runs handlePrinterFailure instead of going on with the key.
struct ReceiveKeyResult {
    bool printerFailed = false;
};

ReceiveKeyResult handleReceiveKey(TerminalState& t, const KeyText& key);
void dumpTypeAhead(TerminalState& t);
