// PARMS.ARF read back: the four special ASCII parameters as items, and asciiParams built
// from them. The dialog that writes the file is menu option 7's, in app/dialogs.cpp.
#include "line/parmsfile.h"

#include <initializer_list>
#include <string>

#include "state/terminalstate.h"

namespace {

bool readParms(TerminalState& t) {
    DosFiles& dos = t.pc.dos;
    if (fileOpen(dos, parmsFileNumber, parmsFileName, FileMode::Input) != 0) return false;
    for (std::string* field : {&t.parmSpeed, &t.parmParity, &t.parmDataBits, &t.parmStopBits})
        if (!fileReadItem(dos, parmsFileNumber, *field)) return false;
    return true;
}

}  // namespace

void loadParmsFile(TerminalState& t) {
    if (readParms(t))
        buildAsciiParams(t);
    else
        beep(t.pc);
    fileClose(t.pc.dos, parmsFileNumber);
}

void buildAsciiParams(TerminalState& t) {
    if (t.parmSpeed.size() == 2 || t.parmSpeed.size() == 3) t.parmSpeed.insert(0, 4 - t.parmSpeed.size(), ' ');
    t.asciiParams = t.parmSpeed + "," + t.parmParity + "," + t.parmDataBits + "," + t.parmStopBits;
}
