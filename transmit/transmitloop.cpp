// Placeholder until transmit mode is built.
#include "transmit/transmitloop.h"

Entry startTransmit(TerminalState&) { return Entry::enterMenu; }
void sendChar(TerminalState&, std::uint8_t) {}
void sendText(TerminalState&, std::string_view) {}
Entry leaveTransmit(TerminalState&, TransmitDestination) { return Entry::enterMenu; }
