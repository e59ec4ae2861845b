// The operator's dialogs, one per settings option of the menu: the file names (options 2 and
// 3), the temporary message (4), the personal data in PERSNLIZ.TXT (5), header and trailer
// (6) and the special ASCII parameters written to PARMS.ARF (7). Each ends in showMenu.
#include "app/dialogs.h"

#include <string>

#include "app/lineinput.h"
#include "base/chars.h"
#include "base/failure.h"
#include "line/parmsfile.h"
#include "state/terminalstate.h"

namespace {

// The number under which the open, the write and the close in writePersonalFile refer to the same
// file.
constexpr int personalFile = 3;

// Works on the field passed by reference, so both rename entries share it. itemInput drops blanks
// around the reply: a line of spaces counts as empty and keeps the old name, and a name with a
// comma must be typed in quotes or it is asked for again.
Entry renameFile(TerminalState& t, std::string& name) {
    Video& video = t.pc.video;
    consoleClear(video);
    consoleNewLine(video);
    consoleNewLine(video);
    consoleWriteLine(video, "The current name is " + name);
    std::string item = itemInput(t, "Enter the new name or \\cr\\ to leave name:  ", false);
    if (!item.empty()) name = std::move(item);
    return Entry::showMenu;
}

// No guard: a failure here ends the program, the fields already holding the new texts.
void writePersonalFile(TerminalState& t) {
    DosFiles& dos = t.pc.dos;
    int err = fileOpen(dos, personalFile, "PERSNLIZ.TXT", FileMode::Output);
    if (err != 0) failUnguarded("PERSNLIZ.TXT", err);
    // One write carries all three texts, each ended by CR LF: the CQ text, the de text, the time
    // zone. An empty text still takes its line, so the positions hold.
    err = fileWrite(dos, personalFile, t.cqMessage + "\r\n" + t.deMessage + "\r\n" + t.timeZone + "\r\n");
    // The close runs even after a failed write, to give the file number back; its own failure
    // counts only when the write went well.
    const int closeErr = fileClose(dos, personalFile);
    if (err == 0) err = closeErr;
    if (err != 0) failUnguarded("PERSNLIZ.TXT", err);
}

// The question must stay the last line: writeParmsFile prints them all and then waits for the yes
// or no.
const char* const noteLines[] = {
    "Note ... the embedded parameters are mark parity, 7 data bits, ",
    "2 stop bits for 110 baud and 1 stop bit for 150 and 300. Special parameters",
    "may be entered from the file PARMS.ARF. See page 4-195 of the KELDA manual.",
    "Entries are NOT checked and illegal entries will give unpredictable results.",
    "If PARMS.ARF already exists it will be destroyed.",
    "Do you wish to generate the file PARMS.ARF? <y/n> ",
};

// Each reply goes straight into its field, unchecked, and stays there even if the file cannot be
// written afterwards. An empty reply is accepted.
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
    // The empty test comes first because front() and back() need a character. Typing "7 " in
    // quotes gives an item with a trailing space, which must be written in quotes again; E is
    // plain and goes out bare.
    const bool plain = item.empty() || (item.find(',') == std::string::npos && !isBlankOrTab(item.front()) &&
                                        !isBlankOrTab(item.back()));
    // Quotes around an item that has one inside would end it early: 5"x would become "5"x" and
    // read as 5 with something left over.
    if (plain || item.find('"') != std::string::npos) return item;
    return '"' + item + '"';
}

// Returns 0 or the first failure of the create, the write or the close.
int saveParms(TerminalState& t) {
    DosFiles& dos = t.pc.dos;
    // A failed open returns before anything is written.
    if (const int err = fileOpen(dos, parmsFileNumber, parmsFileName, FileMode::Output); err != 0) return err;
    const std::string line = asWritten(t.parmSpeed) + "," + asWritten(t.parmParity) + "," +
                             asWritten(t.parmDataBits) + "," + asWritten(t.parmStopBits) + "\r\n";
    const int err = fileWrite(dos, parmsFileNumber, line);
    const int closeErr = fileClose(dos, parmsFileNumber);
    return err != 0 ? err : closeErr;
}

// Gives the same message whether the open, the write or the close failed. The wait for a key keeps
// it readable before the menu comes back.
void reportSaveFailure(TerminalState& t) {
    Video& video = t.pc.video;
    consoleWriteLine(video, "CAN'T OPEN `PARMS.ARF'");
    beep(t.pc);
    consoleWriteLine(video, "Hit any key");
    waitKey(t.pc);
    fileClose(t.pc.dos, parmsFileNumber);
}

}  // namespace

Entry renameReceiveFile(TerminalState& t) { return renameFile(t, t.receiveFileName); }

Entry renameTransmitFile(TerminalState& t) { return renameFile(t, t.transmitFileName); }

Entry enterTempMessage(TerminalState& t) {
    Video& video = t.pc.video;
    consoleClear(video);
    consoleNewLine(video);
    consoleWriteLine(video, "Enter temporary message to be transmitted by <F8> key");
    // Takes the whole line, not an item, so commas, quotes and outer blanks stay in the message.
    // Enter alone empties it.
    t.tempMessage = lineInput(t, "");
    return Entry::showMenu;
}

Entry personalize(TerminalState& t) {
    Video& video = t.pc.video;
    consoleClear(video);
    consoleWriteLine(video, "This routine allows you to store your personalized `CQ' and `de' messages");
    consoleWriteLine(video, "in the file PERSNLIZ.TXT which is loaded each time the program is loaded.");
    consoleWriteLine(video, "If PERSNLIZ.TXT already exists it will be destroyed.");
    consoleNewLine(video);
    beep(t.pc);
    consoleWriteLine(video, "Do you wish to continue? <y/n>");
    // Up to here no field has changed, so any other answer leaves the messages as they were.
    if (!answeredYes(t.pc)) return Entry::showMenu;

    consoleWriteLine(video, "Enter your `CQ' message .. end with <cr>");
    // Unlike a file name, an empty reply here replaces the old text. The three fields take effect
    // in memory before the file is written.
    t.cqMessage = itemInput(t, "", false);
    consoleWriteLine(video, "Enter your `de' message .. end with <cr>");
    t.deMessage = itemInput(t, "", false);
    consoleWriteLine(video, "Enter the time zone to which your DOS clock is set");
    consoleWriteLine(video, "Examples ... PDST, EST, UTC ... then <cr>");
    t.timeZone = itemInput(t, "", false);

    writePersonalFile(t);
    return Entry::showMenu;
}

Entry enterHeaderTrailer(TerminalState& t) {
    Video& video = t.pc.video;
    consoleClear(video);
    consoleWriteLine(video, "The header message will be transmitted when entering transmit mode");
    consoleWriteLine(video, "Enter your header message:");
    const std::string header = lineInput(t, "");
    // The CR is added even to an empty line, so the stored message is never empty and cannot tell
    // whether something was typed.
    t.headerMessage = header + CR;
    consoleWriteLine(video, "The trailer message will be transmitted when leaving transmit mode");
    consoleWriteLine(video, "Enter your trailer message:");
    const std::string trailer = lineInput(t, "");
    t.trailerMessage = trailer + CR;
    // Hence the switches look at the typed lines: Enter alone turns that message off.
    t.headerEnabled = !header.empty();
    t.trailerEnabled = !trailer.empty();
    return Entry::showMenu;
}

Entry writeParmsFile(TerminalState& t) {
    Video& video = t.pc.video;
    consoleClear(video);
    consoleNewLine(video);
    for (const char* line : noteLines) consoleWriteLine(video, line);
    if (!answeredYes(t.pc)) return Entry::showMenu;

    consoleClear(video);
    for (int i = 0; i < 3; ++i) consoleNewLine(video);
    askParms(t);
    if (saveParms(t) != 0) reportSaveFailure(t);
    return Entry::showMenu;
}
