// The keys of receive mode: ordinary keys are typed ahead into the type-ahead buffer and
// echoed in the lower window; extended keys toggle the copies and options, ask for the menu
// or transmit mode, change the speed, clear the screens or dump the buffer; PgUp, PgDn,
// Home and End browse the upper window's history, and any other key first ends that view.
#pragma once

#include <string_view>

#include "pc/cell.h"

struct TerminalState;

// The last byte of an extended key, looked up here, selects its action; see receivekeys.cpp.
inline constexpr std::string_view receiveKeyTable = ";<=DP>hijklmnq";
inline constexpr std::string_view dumpMessage = "*** buffer dumped ***\r";
// A line holds at most this many typed characters; the CR after them completes it.
inline constexpr std::size_t typeAheadLineLength = 79;

// The result of one key: `printerFailed` when switching the printer on failed, in which case
// the receive loop runs handlePrinterFailure instead of going on with the key.
struct ReceiveKeyResult {
    bool printerFailed = false;
};

ReceiveKeyResult handleReceiveKey(TerminalState& t, const KeyText& key);
void dumpTypeAhead(TerminalState& t);
