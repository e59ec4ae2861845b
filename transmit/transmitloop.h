// Transmit mode: its set-up (type-ahead line closed, line reopened for sending, idle run,
// header), the transmit loop, the character senders in both line codes and the way out
// (trailer, line drained and closed).
#pragma once

#include <cstdint>
#include <string_view>

#include "app/entries.h"

struct TerminalState;

Entry startTransmit(TerminalState& t);
void sendChar(TerminalState& t, std::uint8_t c);
void sendText(TerminalState& t, std::string_view text);

enum class TransmitDestination { menu, receive };
// Trailer, close (waits until the line has drained), colour back; returns the next entry.
Entry leaveTransmit(TerminalState& t, TransmitDestination destination);
