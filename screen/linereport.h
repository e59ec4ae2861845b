// The line-failure report: the failure or notice that COM1 keeps for the operator (a port
// that is missing, busy, gone or refuses its parameters) shown once, on a line of its own in
// one of the two windows, with a beep. Receive mode shows it in the upper window, transmit
// mode in the lower one.
#pragma once

#include <string>

struct TerminalState;

enum class ReportWindow { upper, lower };

// Takes the pending message; with none, does nothing. An unfinished line in the window is
// ended first, and the message ends with a CR of its own.
void showLineMessage(TerminalState& t, ReportWindow window);
// The same for another part's message, without the beep: its own failure path beeps.
void showWindowMessage(TerminalState& t, ReportWindow window, const std::string& message);
