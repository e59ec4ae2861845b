/*
 * Gathers the contact under way in t.contact and passes it on to the log and to the tags of sent
 * texts. Values come from a word clicked in the upper window or from a chain of prompts edited in
 * the lower window. handleContactKey is the way in for keys; while t.contactEdit.field is 0 or
 * more, the open field takes them first. openField, editKey and closeField then work through the
 * field table, sharing t.contactEdit. timeOn is 0 until the contact starts, and a changed call
 * starts it afresh.
 */
#include "transmit/contactkeys.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstdio>

#include "base/chars.h"
#include "contact/callsign.h"
#include "pc/clock.h"
#include "screen/colours.h"
#include "screen/contactbar.h"
#include "screen/windowwriter.h"
#include "screen/linereport.h"
#include "state/terminalstate.h"

namespace {

// --mycall, else the last word of the "de" text as it stands, in capitals, without the
// punctuation around it.
std::string myCallOf(const TerminalState& t) {
    if (!t.myCall.empty()) return t.myCall;
    const auto keeps = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '/'; };
    // With nothing but blanks, find_last_not_of gives npos, npos + 1 is 0, and the word comes out
    // empty. Otherwise "de n0call/p. " loses its last blank, yields "n0call/p." as the last word,
    // and ends as "N0CALL/P" once the full stop is popped.
    const std::string_view de = std::string_view(t.deMessage).substr(0, t.deMessage.find_last_not_of(' ') + 1);
    std::string word(de.substr(de.find_last_of(' ') + 1));  // npos + 1: the whole text
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (!word.empty() && !keeps(word.front())) word.erase(word.begin());
    while (!word.empty() && !keeps(word.back())) word.pop_back();
    return word;
}

// The first start counts: a timeOn already set is kept, so callers may call this as often as they
// like.
void startContactClock(Contact& c) {
    if (c.timeOn == 0) c.timeOn = utcSeconds();
}

// The word around the cell, as the screen shows it.
std::string wordAt(const TerminalState& t, int row, int column) {
    CellArray scratch;
    const CellArray& cells = shownCells(t.pc.video, scratch);
    const auto at = [&](int c) { return cells[static_cast<std::size_t>(row * screenColumns + c)].ch; };
    // A cell holding 0 ends a word just as a space does. The search stays within the row, so a
    // word broken over two rows is taken only in part. In "CQ DE N0CALL K", column 8 widens to
    // columns 6 to 11.
    const auto blank = [&](int c) { return at(c) == ' ' || at(c) == 0; };
    if (blank(column)) return "";
    int first = column, last = column;
    while (first > 0 && !blank(first - 1)) --first;
    while (last < screenColumns - 1 && !blank(last + 1)) ++last;
    std::string word;
    for (int c = first; c <= last; ++c) word += static_cast<char>(at(c));
    return word;
}

// The pointer to member lets one piece of code load and store whichever string of the contact a
// row names.
struct ContactField {
    const char* prompt;
    std::string Contact::*value;
    std::size_t limit;
};

// The order here is the order of the prompts, and contactEdit.field is an index into it.
// closeField knows the call by its member pointer, not by its position.
constexpr ContactField contactFields[] = {
    {"Call: ", &Contact::call, longestCall},
    {"Name: ", &Contact::name, 20},
    {"RST sent: ", &Contact::rstSent, 8},  // what <RST> sends: 599 unless edited here
    {"RST received: ", &Contact::rstReceived, 8},
    {"NR received: ", &Contact::nrReceived, 8},
};
constexpr int contactFieldCount = static_cast<int>(std::size(contactFields));

// The field's text from `from` on, blanks where a longer text stood, the write position's mark
// after it, and the cursor where the next key acts.
void drawField(TerminalState& t, std::size_t from, std::size_t oldSize) {
    ContactEdit& e = t.contactEdit;
    Video& video = t.pc.video;
    const std::uint8_t colour = video.colour;
    useColour(video, normalColour);
    // e.row and e.column count from 0, consoleLocate from 1.
    consoleLocate(video, e.row + 1, e.column + 1 + static_cast<int>(from));
    // The min keeps substr from throwing when `from` lies past the end of a shortened text.
    std::string cells = e.edit.text.substr(std::min(from, e.edit.text.size()));
    cells += static_cast<char>(cursorGlyph);
    // Going from 4 characters to 3 adds one blank: 3 characters, the mark and the blank cover the
    // 5 cells the old text and its mark took.
    if (oldSize + 1 > e.edit.text.size() + 1) cells += std::string(oldSize - e.edit.text.size(), ' ');
    consoleWrite(video, cells);
    video.colour = colour;
    consoleLocate(video, e.row + 1, e.column + 1 + static_cast<int>(e.edit.cursor));
    consoleShowCursor(video, true);
}

void openField(TerminalState& t, int field) {
    ContactEdit& e = t.contactEdit;
    Window& w = t.lowerWindow;
    if (w.cursorColumn != w.leftColumn) writeLower(t, CR);
    for (const char c : std::string_view(contactFields[field].prompt)) writeLower(t, static_cast<std::uint8_t>(c));
    e.field = field;
    // Read only after the prompt is written, since writing moves the window's cursor; the text
    // starts right behind the prompt.
    e.row = w.cursorRow;
    e.column = w.cursorColumn;
    // The edit works on a copy, so the contact keeps its old value until closeField stores the new
    // one.
    e.edit = TextEdit{.text = t.contact.*contactFields[field].value, .cursor = 0, .limit = contactFields[field].limit};
    e.edit.cursor = e.edit.text.size();
    drawField(t, 0, 0);
}

// Enter on a field: its value taken (a call only when it can be one), and the next field.
void closeField(TerminalState& t, bool transmitting) {
    ContactEdit& e = t.contactEdit;
    const ContactField& field = contactFields[e.field];
    std::string value = e.edit.text;
    if (field.value == &Contact::call && !value.empty()) {
        const std::optional<std::string> call = callFromWord(value);
        // A refused call returns before anything is stored, so the field stays open with its text
        // for correction. An empty call skips this check and is stored as empty.
        if (!call) {
            beep(t.pc);
            return;
        }
        value = *call;
        // Clearing timeOn lets startContactClock below set a new start; the same call entered
        // again keeps its first start time.
        if (value != t.contact.call) t.contact.timeOn = 0;
    }
    t.contact.*field.value = value;
    if (field.value == &Contact::call && !value.empty()) startContactClock(t.contact);
    Window& w = t.lowerWindow;
    // drawField writes by console calls, so the window's own cursor is moved past the entered text
    // here before the CR, held to the right edge.
    w.cursorColumn = std::min(e.column + static_cast<int>(e.edit.text.size()), w.rightColumn);
    writeLower(t, CR);
    if (e.field + 1 < contactFieldCount) {
        openField(t, e.field + 1);
        return;
    }
    // -1 means no field is open: from here handleContactKey treats keys in its ordinary way again.
    e.field = -1;
    if (transmitting) consoleShowCursor(t.pc.video, false);
    showContactBar(t, transmitting);
}

// Returns true whatever the key did, so no key reaches the mode behind while a field is open;
// mouse keys are swallowed without effect.
bool editKey(TerminalState& t, const KeyText& key, bool transmitting) {
    if (isMouseKey(key)) return true;
    const EditStep step = editText(t.contactEdit.edit, key, t.pc.keyboard.insertOn);
    switch (step.result) {
        case EditResult::changed: drawField(t, step.from, step.oldSize); break;
        case EditResult::moved: drawField(t, t.contactEdit.edit.cursor, 0); break;
        case EditResult::refused: beep(t.pc); break;
        case EditResult::ended: closeField(t, transmitting); break;
        case EditResult::none: break;
    }
    return true;
}

}  // namespace

// Text typed in the open field but not yet ended lives only in the edit, and is not stored.
void cancelContactEdit(TerminalState& t) { t.contactEdit.field = -1; }

TagValues contactTagValues(TerminalState& t) {
    Contact& c = t.contact;
    if (!c.call.empty()) startContactClock(c);
    // The serial number is the one logTheContact will record, as both ask logNextNr; it moves on
    // only through the log, not by sending.
    return TagValues{c.call, myCallOf(t), c.name, c.rstSent, serialText(logNextNr(t.log)), utcHoursMinutes(utcSeconds())};
}

bool logTheContact(TerminalState& t, bool transmitting) {
    const ReportWindow window = transmitting ? ReportWindow::lower : ReportWindow::upper;
    Contact& c = t.contact;
    if (c.call.empty()) {
        showWindowMessage(t, window, "Nothing to log: no call taken");
        beep(t.pc);
        return false;
    }
    const long long now = utcSeconds();
    LoggedContact logged;
    logged.call = c.call;
    logged.name = c.name;
    logged.rstSent = c.rstSent;
    logged.rstReceived = c.rstReceived;
    logged.nrReceived = c.nrReceived;
    logged.myCall = myCallOf(t);
    logged.nrSent = logNextNr(t.log);
    // A contact whose clock was never started is logged as starting and ending at the same moment.
    logged.timeOn = c.timeOn != 0 ? c.timeOn : now;
    double dialHz = 0;
    if (!comRadio(t.pc.com, dialHz, logged.frequencyHz)) logged.frequencyHz = 0;
    logged.timeOff = now;
    // Returning before the reset below keeps every value in place, so the same contact can be
    // logged again after a failure.
    if (const Failure err = logAppend(t.log, logged, now); err != 0) {
        showWindowMessage(t, window, "The log " + t.log.path + ": " + failureText(err) + ": the contact is kept");
        beep(t.pc);
        return false;
    }
    c = Contact{};
    showContactBar(t, transmitting);
    return true;
}

bool takeCallAt(TerminalState& t, int row, int column) {
    const Window& w = t.upperWindow;
    const bool inWindow = row >= w.topRow && row <= w.bottomRow && column >= w.leftColumn && column <= w.rightColumn;
    // The window test comes first, so wordAt is not asked for a cell outside the upper window.
    const std::optional<std::string> call = inWindow ? callFromWord(wordAt(t, row, column)) : std::nullopt;
    if (!call) {
        beep(t.pc);
        return false;
    }
    if (*call != t.contact.call) {
        t.contact.call = *call;
        t.contact.timeOn = 0;
        startContactClock(t.contact);
    }
    return true;
}

bool handleContactKey(TerminalState& t, const KeyText& key, bool transmitting) {
    // This has to come first: during an edit, Alt-C and Alt-L must go to the field and not open
    // another or log a half-entered contact.
    if (t.contactEdit.field >= 0) return editKey(t, key, transmitting);
    if (extendedScanCode(key) == ScanCode::altC) {
        openField(t, 0);
        return true;
    }
    if (isMouseKey(key)) {
        const MouseEvent e = mouseEventOf(key);
        // The rows are checked here as well because takeCallAt beeps on a miss; a click below or
        // above the upper window thus stays silent.
        if (e.button == MouseButton::left && e.column < screenColumns && e.row >= t.upperWindow.topRow &&
            e.row <= t.upperWindow.bottomRow && takeCallAt(t, e.row, e.column))
            showContactBar(t, transmitting);
        return true;
    }
    if (extendedScanCode(key) == ScanCode::altL) {
        logTheContact(t, transmitting);
        return true;
    }
    return false;
}
