// Receive mode: its set-up and the receive loop, which shows each received character in the
// upper window and copies it to the printer and the capture file, and between characters
// rewrites the clock and hands keys to the receive keys.
#pragma once

#include <cstdint>
#include <string>

#include "state/entry.h"

struct TerminalState;

// The capture file is DOS file 4 while captureOn is true.
inline constexpr int captureFileNumber = 4;

// The set-up steps (screen, line open, bar colour), then the loop until a key hands control on.
Entry startReceive(TerminalState& t);
// Beep, printer closed, its indicator "off"; the loop then begins its next pass. A printer that
// fails while the program is elsewhere (the menu, transmit mode) is handled here once receive
// mode runs again.
void handlePrinterFailure(TerminalState& t);

// The received byte as a text of zero or one character: Baudot decoded with its shifts, or
// ASCII with DEL and the upper half dropped.
std::string convertReceived(TerminalState& t, std::uint8_t b);
// One decoded character to the upper window, the printer and the capture file by the output
// rule. False when the printer failed; handlePrinterFailure has then run, and the capture file
// has the character all the same. A failed capture write is unguarded: it throws
// UnguardedFailure.
bool outputReceived(TerminalState& t, std::uint8_t c);
