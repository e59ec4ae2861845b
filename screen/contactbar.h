// The contact under way on the divider's cells that the modes leave blank: in receive mode
// columns 7-36 hold the call, the report and serial number to send, and DUPE when the call is
// in the log already; in transmit mode, between the mode label and TRANSMIT, columns 7-20 hold
// the call and serial number, and columns 60-63 (after the clock) DUPE. Nothing is written
// until a call is taken, so the bar stays as the mode drew it.
#pragma once

#include <string>

struct TerminalState;

inline constexpr int contactColumn = 7, contactReceiveWidth = 30, contactTransmitWidth = 14;
inline constexpr int dupeTransmitColumn = 60;

// The serial number as it is sent: three digits at least.
std::string serialText(int nr);
// Whether the contact's call is in the log already (on the band in use, when it is known).
bool contactIsDupe(const TerminalState& t);

// Both drawn for the mode the divider shows (`transmitting`), where they differ from what is
// shown; the bar colour is left current.
void showContactBar(TerminalState& t, bool transmitting);
// The bar has just been drawn anew: the next showContactBar writes all of it.
void forgetContactBar(TerminalState& t);
