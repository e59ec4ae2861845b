#include "line/parmsfile.h"

#include <initializer_list>
#include <string>

#include "app/lineinput.h"
#include "state/terminalstate.h"
#include "line/serialline.h"

namespace {

constexpr int parmsFile = 3;
constexpr const char* parmsFileName = "PARMS.ARF";

const char* const noteLines[] = {
    "Note ... the embedded parameters are mark parity, 7 data bits, ",
    "2 stop bits for 110 baud and 1 stop bit for 150 and 300. Special parameters",
    "may be entered from the file PARMS.ARF. See page 4-195 of the KELDA manual.",
    "Entries are NOT checked and illegal entries will give unpredictable results.",
    "If PARMS.ARF already exists it will be destroyed.",
    "Do you wish to generate the file PARMS.ARF? <y/n> ",
};

bool isYes(const KeyText& key) { return key == "y" || key == "Y"; }

void askParms(TerminalState& t) {
    t.parmSpeed = itemInput(t, "Speed (75,110,150,300,600,1200) ", true);
    t.parmParity = itemInput(t, "Parity (S,O,M,E,N) ", true);
    t.parmDataBits = itemInput(t, "Data bits (7 or 8) ", true);
    t.parmStopBits = itemInput(t, "Stop bits (1 or 2) ", true);
}

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// A reply that the item reader would cut or trim goes into quotes, so that Alt-F7 reads
// back what was accepted; one holding a quote came unquoted and reads back as it is.
std::string asWritten(const std::string& item) {
    const bool plain = item.empty() || (item.find(',') == std::string::npos && !isBlankOrTab(item.front()) &&
                                        !isBlankOrTab(item.back()));
    if (plain || item.find('"') != std::string::npos) return item;
    return '"' + item + '"';
}

// Returns 0 or the first failure of the create, the write or the close.
int saveParms(TerminalState& t) {
    DosFiles& dos = t.pc.dos;
    if (const int err = fileOpen(dos, parmsFile, parmsFileName, FileMode::Output); err != 0) return err;
    const std::string line = asWritten(t.parmSpeed) + "," + asWritten(t.parmParity) + "," +
                             asWritten(t.parmDataBits) + "," + asWritten(t.parmStopBits) + "\r\n";
    const int err = fileWrite(dos, parmsFile, line);
    const int closeErr = fileClose(dos, parmsFile);
    return err != 0 ? err : closeErr;
}

void reportSaveFailure(TerminalState& t) {
    Video& video = t.pc.video;
    consoleWriteLine(video, "CAN'T OPEN `PARMS.ARF'");
    beep(t.pc);
    consoleWriteLine(video, "Hit any key");
    waitKey(t.pc);
    fileClose(t.pc.dos, parmsFile);
}

bool readParms(TerminalState& t) {
    DosFiles& dos = t.pc.dos;
    if (fileOpen(dos, parmsFile, parmsFileName, FileMode::Input) != 0) return false;
    for (std::string* field : {&t.parmSpeed, &t.parmParity, &t.parmDataBits, &t.parmStopBits})
        if (!fileReadItem(dos, parmsFile, *field)) return false;
    return true;
}

}  // namespace

Entry writeParmsFile(TerminalState& t) {
    Video& video = t.pc.video;
    consoleClear(video);
    consoleNewLine(video);
    for (const char* line : noteLines) consoleWriteLine(video, line);
    if (!isYes(waitKey(t.pc))) return Entry::showMenu;

    consoleClear(video);
    for (int i = 0; i < 3; ++i) consoleNewLine(video);
    askParms(t);
    if (saveParms(t) != 0) reportSaveFailure(t);
    return Entry::showMenu;
}

void loadParmsFile(TerminalState& t) {
    if (readParms(t))
        buildAsciiParams(t);
    else
        beep(t.pc);
    fileClose(t.pc.dos, parmsFile);
    enterAsciiMode(t);
}

void buildAsciiParams(TerminalState& t) {
    if (t.parmSpeed.size() == 2 || t.parmSpeed.size() == 3) t.parmSpeed.insert(0, 4 - t.parmSpeed.size(), ' ');
    t.asciiParams = t.parmSpeed + "," + t.parmParity + "," + t.parmDataBits + "," + t.parmStopBits;
}
