// The keys of receive mode: ordinary keys go to the type-ahead buffer (transmit/typeahead.h);
// extended keys toggle the copies and options, ask for the menu or transmit mode, change the
// speed, clear the screens or dump the type-ahead buffer; PgUp, PgDn, Home and End browse
// the upper window's history, and any other key first ends that view. On a line of tones
// Left and Right move the tones down and up.
#pragma once

#include <array>

#include "base/keys.h"

struct TerminalState;

inline constexpr double retuneStepHz = 10;

// An extended key, looked up here, selects its action; see receivekeys.cpp.
inline constexpr std::array receiveKeyTable = {
    ScanCode::f1,    ScanCode::f2,    ScanCode::f3,    ScanCode::f10,   ScanCode::down,
    ScanCode::f4,    ScanCode::altF1, ScanCode::altF2, ScanCode::altF3, ScanCode::altF4,
    ScanCode::altF5, ScanCode::altF6, ScanCode::altF7, ScanCode::altF10,
};

// The result of one key: `printerFailed` when switching the printer on failed, in which case
// the receive loop runs handlePrinterFailure instead of going on with the key.
struct ReceiveKeyResult {
    bool printerFailed = false;
};

ReceiveKeyResult handleReceiveKey(TerminalState& t, const KeyText& key);
