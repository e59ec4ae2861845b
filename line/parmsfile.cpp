// Placeholder until the special parameters file is built.
#include "line/parmsfile.h"

Entry writeParmsFile(TerminalState&) { return Entry::showMenu; }
void loadParmsFile(TerminalState&) {}
void buildAsciiParams(TerminalState&) {}
