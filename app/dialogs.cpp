#include "app/dialogs.h"

#include <string>

#include "app/lineinput.h"
#include "state/terminalstate.h"
#include "base/chars.h"
#include "base/failure.h"

namespace {

constexpr int personalFile = 3;

bool isYes(const KeyText& key) { return key == "y" || key == "Y"; }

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
    err = fileWrite(dos, personalFile, t.cqMessage + "\r\n" + t.deMessage + "\r\n" + t.timeZone + "\r\n");
    const int closeErr = fileClose(dos, personalFile);
    if (err == 0) err = closeErr;
    if (err != 0) failUnguarded("PERSNLIZ.TXT", err);
}

}  // namespace

Entry renameReceiveFile(TerminalState& t) { return renameFile(t, t.receiveFileName); }

Entry renameTransmitFile(TerminalState& t) { return renameFile(t, t.transmitFileName); }

Entry enterTempMessage(TerminalState& t) {
    Video& video = t.pc.video;
    consoleClear(video);
    consoleNewLine(video);
    consoleWriteLine(video, "Enter temporary message to be transmitted by <F8> key");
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
    if (!isYes(waitKey(t.pc))) return Entry::showMenu;

    consoleWriteLine(video, "Enter your `CQ' message .. end with <cr>");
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
    t.headerMessage = header + CR;
    consoleWriteLine(video, "The trailer message will be transmitted when leaving transmit mode");
    consoleWriteLine(video, "Enter your trailer message:");
    const std::string trailer = lineInput(t, "");
    t.trailerMessage = trailer + CR;
    t.headerEnabled = !header.empty();
    t.trailerEnabled = !trailer.empty();
    return Entry::showMenu;
}
