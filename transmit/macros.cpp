// Placeholder until the transmit macros are built.
#include "transmit/macros.h"

std::optional<Entry> runTransmitMacro(TerminalState&, const KeyText&) { return std::nullopt; }
