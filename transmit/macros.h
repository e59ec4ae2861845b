// The function keys of transmit mode: message files, CQ and "de" texts, the test text, the
// date-time group, the temporary message, the type-ahead buffer, and the two leaving keys.
#pragma once

#include <optional>

#include "app/entries.h"
#include "pc/cell.h"

struct TerminalState;

// Runs the macro of a two-byte key. Returns the next entry when the key leaves transmit mode.
std::optional<Entry> runTransmitMacro(TerminalState& t, const KeyText& key);
