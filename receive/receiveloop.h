// Receive mode: its set-up and the receive loop, which shows each received character in the
// upper window and copies it to the printer and the capture file, and between characters
// rewrites the clock and hands keys to the receive keys.
#pragma once

#include "app/entries.h"

struct TerminalState;

// The set-up steps (screen, line open, bar colour), then the loop until a key hands control on.
Entry startReceive(TerminalState& t);
// Beep, printer closed, its indicator "off"; the loop then begins its next pass.
void handlePrinterFailure(TerminalState& t);
