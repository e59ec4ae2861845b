// The special ASCII parameters file PARMS.ARF: written by menu option 7, read by Alt-F7 in
// receive mode into asciiParams.
#pragma once

#include "state/entry.h"

struct TerminalState;

Entry writeParmsFile(TerminalState& t);
// Reads the four items (beep when it cannot), then enterAsciiMode in every case.
void loadParmsFile(TerminalState& t);
// asciiParams from the four parm fields, the speed padded to four characters.
void buildAsciiParams(TerminalState& t);
