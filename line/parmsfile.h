// The special ASCII parameters file PARMS.ARF as the line reads it: Alt-F7 in receive mode
// loads its four items into the parm fields and asciiParams. Menu option 7's dialog writes
// it (app/dialogs.cpp), under the same name and DOS file number.
#pragma once

struct TerminalState;

inline constexpr int parmsFileNumber = 3;
inline constexpr const char* parmsFileName = "PARMS.ARF";

// Reads the four items into the parm fields and builds asciiParams; beeps when it cannot,
// leaving asciiParams as it was. The file is closed in every case.
void loadParmsFile(TerminalState& t);
// asciiParams from the four parm fields, the speed padded to four characters.
void buildAsciiParams(TerminalState& t);
