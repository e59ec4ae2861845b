// The serial line as the terminal uses it: file 1 opened for receive (RTS off) or for
// transmit (RTS on) in the line code and speed in force, the Baudot divisor written into
// the UART, the close, and the speed selections of receive mode (Alt-F1 to Alt-F7).
// Touches the line fields of TerminalState and the emulated COM1.
#pragma once

#include "state/terminalstate.h"

// Both opens return false when the port is missing, busy, gone or refuses the parameters;
// the reason is left in t.pc.com.failureReport (and its message) for the caller to show.
bool openReceiveLine(TerminalState& t);
bool openTransmitLine(TerminalState& t);
// Loads divisorLow and divisorHigh into the UART's divisor latch.
void writeBaudotDivisor(TerminalState& t);
// Closes file 1; closing a closed line does nothing.
void closeLine(TerminalState& t);
void enterBaudotMode(TerminalState& t);
void enterAsciiMode(TerminalState& t);

// The rows of the speed table, in key order: Alt-F1 to Alt-F7.
enum class SpeedSelection { Baudot60, Baudot75, Baudot100, Ascii110, Ascii150, Ascii300, AsciiSpecial };
// Sets the row's fields and closes the line; the receive loop reopens it.
void selectSpeed(TerminalState& t, SpeedSelection selection);
