#include "transmit/contactkeys.h"

#include <cctype>
#include <ctime>

#include "contact/callsign.h"
#include "screen/contactbar.h"
#include "screen/linereport.h"
#include "state/terminalstate.h"

namespace {

long long nowUtc() { return static_cast<long long>(std::time(nullptr)); }

std::string utcText(long long when) {
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[8];
    std::strftime(text, sizeof text, "%H%M", &tm);
    return text;
}

// --mycall, else the last word of the "de" text as it stands, in capitals, without the
// punctuation around it.
std::string myCallOf(const TerminalState& t) {
    if (!t.myCall.empty()) return t.myCall;
    const auto keeps = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '/'; };
    const std::string_view de = std::string_view(t.deMessage).substr(0, t.deMessage.find_last_not_of(' ') + 1);
    std::string word(de.substr(de.find_last_of(' ') + 1));  // npos + 1: the whole text
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (!word.empty() && !keeps(word.front())) word.erase(word.begin());
    while (!word.empty() && !keeps(word.back())) word.pop_back();
    return word;
}

void startContactClock(Contact& c) {
    if (c.timeOn == 0) c.timeOn = nowUtc();
}

// The word around the cell, as the screen shows it.
std::string wordAt(const TerminalState& t, int row, int column) {
    CellArray scratch;
    const CellArray& cells = shownCells(t.pc.video, scratch);
    const auto at = [&](int c) { return cells[static_cast<std::size_t>(row * screenColumns + c)].ch; };
    const auto blank = [&](int c) { return at(c) == ' ' || at(c) == 0; };
    if (blank(column)) return "";
    int first = column, last = column;
    while (first > 0 && !blank(first - 1)) --first;
    while (last < screenColumns - 1 && !blank(last + 1)) ++last;
    std::string word;
    for (int c = first; c <= last; ++c) word += static_cast<char>(at(c));
    return word;
}

}  // namespace

TagValues contactTagValues(TerminalState& t) {
    Contact& c = t.contact;
    if (!c.call.empty()) startContactClock(c);
    return TagValues{c.call, myCallOf(t), c.name, c.rstSent, serialText(logNextNr(t.log)), utcText(nowUtc())};
}

bool logTheContact(TerminalState& t, bool transmitting) {
    const ReportWindow window = transmitting ? ReportWindow::lower : ReportWindow::upper;
    Contact& c = t.contact;
    if (c.call.empty()) {
        showWindowMessage(t, window, "Nothing to log: no call taken");
        beep(t.pc);
        return false;
    }
    const long long now = nowUtc();
    LoggedContact logged;
    logged.call = c.call;
    logged.name = c.name;
    logged.rstSent = c.rstSent;
    logged.rstReceived = c.rstReceived;
    logged.nrReceived = c.nrReceived;
    logged.myCall = myCallOf(t);
    logged.nrSent = logNextNr(t.log);
    logged.timeOn = c.timeOn != 0 ? c.timeOn : now;
    logged.timeOff = now;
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
    if (isMouseKey(key)) {
        const MouseEvent e = mouseEventOf(key);
        if (e.button == MouseButton::left && e.row < screenRows && e.column < screenColumns &&
            e.row >= t.upperWindow.topRow && e.row <= t.upperWindow.bottomRow && takeCallAt(t, e.row, e.column))
            showContactBar(t, transmitting);
        return true;
    }
    if (extendedScanCode(key) == ScanCode::altL) {
        logTheContact(t, transmitting);
        return true;
    }
    return false;
}
