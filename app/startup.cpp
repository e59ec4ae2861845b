// Start-up: defaults, the personal data from PERSNLIZ.TXT, the adapter and the layout.
#include <initializer_list>

#include "app/entries.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"

namespace {

constexpr int personalDataFile = 4;

bool readPersonalData(TerminalState& t) {
    DosFiles& dos = t.pc.dos;
    if (fileOpen(dos, personalDataFile, "PERSNLIZ.TXT", FileMode::Input) != 0) return false;
    for (std::string* field : {&t.cqMessage, &t.deMessage, &t.timeZone}) {
        std::string line;
        // The dialog accepts 255 characters: such an answer must not push the next one down.
        if (!fileReadLine(dos, personalDataFile, line, FullLine::EndsIt)) return false;
        *field = line;
    }
    return true;
}

}  // namespace

void loadPersonalData(TerminalState& t) {
    Video& video = t.pc.video;
    if (!readPersonalData(t)) {
        consoleWriteLine(video, "The file `PERSNLIZ.TXT' is not present");
        consoleWriteLine(video, "Use menu option <5> to create this file");
        consoleWriteLine(video, "");
        consoleWriteLine(video, "Hit any key to continue");
        waitKey(t.pc);
        fileClose(t.pc.dos, personalDataFile);
        consoleClear(video);
        return;
    }
    fileClose(t.pc.dos, personalDataFile);
}

void startUp(TerminalState& t) {
    setStartUpDefaults(t);
    Video& video = t.pc.video;
    // A terminal without colours plays the monochrome adapter.
    t.monochrome = !pcShowsColour(t.pc);
    video.monochrome = t.monochrome;
    selectPage(video, 0);
    consoleClear(video);
    loadPersonalData(t);
    drawLayout(t);
}
