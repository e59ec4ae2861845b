// Transmit mode: its set-up (type-ahead line closed, line reopened for sending, idle run,
// header), the transmit loop, the character senders in both line codes and the way out
// (trailer, line drained and closed).
//
// Every byte goes through lineWrite, which holds the caller only while the send queue is
// full and meanwhile keeps the screen drawn and the typed keys buffered. A line that fails
// (at the open, at a write or while idle) is reported in the lower window with a beep, and
// again at the end of a macro it failed in; the senders keep echoing and the line takes
// nothing until the next open tries again.
//
// The emergency stop (Shift-F9, and Esc in Baudot, armed on entry) is caught as keys are
// taken in, even behind a long paste: every sender gives up at once, the keys waiting are
// dropped, the line's queue discarded with RTS dropped, and receive mode follows without
// the trailer. A long send also keeps the screen drawn and takes signals (stayResponsive).
#pragma once

#include <cstdint>
#include <string_view>

#include "state/entry.h"

struct TerminalState;

// The entry steps in order, then the loop until a leaving key.
Entry startTransmit(TerminalState& t);
Entry transmitLoop(TerminalState& t);

// One character in the line code in force, with its echo in the lower window.
void sendChar(TerminalState& t, std::uint8_t c);
void sendAsciiChar(TerminalState& t, std::uint8_t c);
void sendBaudotChar(TerminalState& t, std::uint8_t c);
void sendText(TerminalState& t, std::string_view text);
// sendText for the operator's texts: their contact tags take the contact's values, and a <LOG>
// logs it when the send reaches it. A tag with nothing to stand for beeps, once a text.
void sendTaggedText(TerminalState& t, std::string_view text);
void sendHeader(TerminalState& t);
void sendTrailer(TerminalState& t);
// Eight DEL in ASCII, eight LTRS in Baudot (the send shift then letters), in one piece, no echo.
void sendIdle(TerminalState& t);

enum class TransmitDestination { menu, receive };
// Trailer, close (waits until the line has drained), colour back; returns the next entry
// (receive mode, at once, when the stop is pressed during the trailer).
Entry leaveTransmit(TerminalState& t, TransmitDestination destination);
