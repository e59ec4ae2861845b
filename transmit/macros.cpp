// Transmit mode's function keys and the texts they send.
#include "transmit/macros.h"

#include <cerrno>

#include "base/chars.h"
#include "base/failure.h"
#include "pc/clock.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"
#include "transmit/transmitloop.h"
#include "transmit/typeahead.h"

namespace {

enum class Macro { message1, message2, transmitFile, cq, de, test, dateTime, temp, typeAhead, menu, receive };

// One row of the table that ties a key to its action; runTransmitMacro takes the first row whose
// scan code matches.
struct MacroKey {
    ScanCode scan;
    Macro macro;
};

constexpr MacroKey macroTable[] = {
    {ScanCode::f1, Macro::message1},
    {ScanCode::f2, Macro::message2},
    {ScanCode::f3, Macro::transmitFile},
    {ScanCode::f4, Macro::cq},
    {ScanCode::f5, Macro::de},
    {ScanCode::f6, Macro::test},
    {ScanCode::f7, Macro::dateTime},
    {ScanCode::f8, Macro::temp},
    {ScanCode::f9, Macro::typeAhead},
    {ScanCode::f10, Macro::menu},
    {ScanCode::up, Macro::receive},
};

// The file number shared by the open, read, error and close calls in sendMessageFile.
constexpr int messageFile = 3;

const std::string foxText = "the quick brown fox jumped over the lazy dog's back";
const std::string digitsText = "1m2m3m4m5m6m7m8m9m0";

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Thirty copies of a two-character piece, so 60 characters in either mode.
std::string testPattern(const TerminalState& t) { return repeated(t.asciiMode ? "U*" : "ry", 30); }

// DOS's "file not found" and "disk not ready", and a name that is no file at all: the
// operator can put that right.
bool isOperatorFileError(int err) { return err == ENOENT || err == ENOMEDIUM || isNotAFile(err); }

// Only the two leaving macros return an entry; the sending ones break out to the empty result,
// which keeps transmit mode going.
std::optional<Entry> runMacro(TerminalState& t, Macro macro) {
    switch (macro) {
        case Macro::message1: sendMessageFile(t, "msg1"); break;
        case Macro::message2: sendMessageFile(t, "msg2"); break;
        case Macro::transmitFile: sendMessageFile(t, t.transmitFileName); break;
        // The blanks on both sides keep the message apart from text sent before and after it; the
        // temporary message goes out without them.
        case Macro::cq: sendTaggedText(t, " " + t.cqMessage + " "); break;
        case Macro::de: sendTaggedText(t, " " + t.deMessage + " "); break;
        case Macro::test: sendTestText(t); break;
        case Macro::dateTime: sendDateTimeGroup(t); break;
        case Macro::temp: sendTaggedText(t, t.tempMessage); break;
        case Macro::typeAhead: sendTypeAhead(t); break;
        case Macro::menu: return leaveTransmit(t, TransmitDestination::menu);
        case Macro::receive: return leaveTransmit(t, TransmitDestination::receive);
    }
    return std::nullopt;
}

}  // namespace

// An empty result does not tell whether a macro ran: a key without a scan code, a key not in the
// table and a sending macro all give it.
std::optional<Entry> runTransmitMacro(TerminalState& t, const KeyText& key) {
    const ScanCode scan = extendedScanCode(key);
    if (scan == ScanCode::none) return std::nullopt;
    for (const MacroKey& row : macroTable)
        if (row.scan == scan) return runMacro(t, row.macro);
    return std::nullopt;
}

std::string fileErrorText(const std::string& name) { return "***Can't read file for " + name + "***"; }

void sendMessageFile(TerminalState& t, const std::string& name) {
    DosFiles& dos = t.pc.dos;
    if (const int err = fileOpen(dos, messageFile, name, FileMode::Input); err != 0) {
        // Errors the operator can put right fall through to the message below; the rest go to
        // failUnguarded.
        if (!isOperatorFileError(err)) failUnguarded(name, err);
        // Written to the lower window directly and not through sendText, so the message is shown
        // but not transmitted.
        for (const char c : fileErrorText(name)) writeLower(t, static_cast<std::uint8_t>(c));
        return;
    }
    std::string line;
    // The stop request is looked at before each line, so a stop ends the file between lines. The
    // CR goes in front, so the last line is sent without one after it.
    while (!t.pc.keyboard.stopRequested && !fileAtEnd(dos, messageFile) && fileReadLine(dos, messageFile, line))
        sendTaggedText(t, CR + line);
    // Checked after the loop, because a failed read ends it without saying why.
    if (const int err = fileReadError(dos, messageFile); err != 0) failUnguarded(name, err);
    fileClose(dos, messageFile);
}

void sendTestText(TerminalState& t) {
    // Three lines, each led by a CR: the sentence, the 60-character pattern and the digits. They
    // go straight to sendText, with no tags filled in.
    sendText(t, CR + foxText + CR + testPattern(t) + CR + digitsText);
}

void sendDateTimeGroup(TerminalState& t) {
    // Date and time come from a single reading, so they cannot fall on different sides of
    // midnight. Only the first five characters of the time text are sent.
    const ClockReading now = readClock();
    sendText(t, dateTextOf(now) + " " + timeTextOf(now).substr(0, 5) + " " + t.timeZone + "... ");
}
