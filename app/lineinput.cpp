// Keyboard line entry for the dialogs: a whole line, or one comma-delimited item.
#include "app/lineinput.h"

#include <algorithm>
#include <cstdint>

#include "base/chars.h"
#include "state/terminalstate.h"

namespace {


// The line being typed. `start` is the cell of its first character on the page written;
// it moves up a row each time the page scrolls under a growing line.
struct LineEdit {
    std::string text;
    std::size_t cursor = 0;
    int start = 0;
};

int cellOf(const LineEdit& e, std::size_t offset) { return e.start + static_cast<int>(offset); }

void locateCell(Video& video, int cell) {
    consoleLocate(video, cell / screenColumns + 1, cell % screenColumns + 1);
}

// Keeps the cell after the line's end on the page, so that writing the line never makes
// the console scroll on its own.
void makeRoom(Video& video, LineEdit& e) {
    while (cellOf(e, e.text.size()) >= screenCells) {
        consoleLocate(video, screenRows, 1);
        consoleNewLine(video);
        e.start -= screenColumns;
    }
}

// Rewrites the line from `from` on, blanks the cells a longer line of `oldSize` used, and
// puts the cursor where the next key acts.
void show(Video& video, LineEdit& e, std::size_t from, std::size_t oldSize) {
    makeRoom(video, e);
    locateCell(video, cellOf(e, from));
    consoleWrite(video, std::string_view(e.text).substr(from));
    if (oldSize > e.text.size()) consoleWrite(video, std::string(oldSize - e.text.size(), ' '));
    locateCell(video, cellOf(e, e.cursor));
}

void typeChar(TerminalState& t, LineEdit& e, char c) {
    const bool overwrite = !t.pc.keyboard.insertOn && e.cursor < e.text.size();
    if (!overwrite && e.text.size() >= maxInputLength) {
        beep(t.pc);
        return;
    }
    const std::size_t oldSize = e.text.size();
    if (overwrite)
        e.text[e.cursor] = c;
    else
        e.text.insert(e.cursor, 1, c);
    ++e.cursor;
    show(t.pc.video, e, e.cursor - 1, oldSize);
}

void eraseAt(Video& video, LineEdit& e, std::size_t at) {
    const std::size_t oldSize = e.text.size();
    e.text.erase(at, 1);
    e.cursor = at;
    show(video, e, at, oldSize);
}

void moveCursor(Video& video, LineEdit& e, std::size_t to) {
    e.cursor = to;
    locateCell(video, cellOf(e, e.cursor));
}

void extendedEditKey(TerminalState& t, LineEdit& e, ScanCode scan) {
    Video& video = t.pc.video;
    switch (scan) {
        case ScanCode::home: moveCursor(video, e, 0); break;
        case ScanCode::end: moveCursor(video, e, e.text.size()); break;
        case ScanCode::left:
            if (e.cursor > 0) moveCursor(video, e, e.cursor - 1);
            break;
        case ScanCode::right:
            if (e.cursor < e.text.size()) moveCursor(video, e, e.cursor + 1);
            break;
        case ScanCode::insert: t.pc.keyboard.insertOn = !t.pc.keyboard.insertOn; break;
        case ScanCode::del:
            if (e.cursor < e.text.size()) eraseAt(video, e, e.cursor);
            break;
        default: break;
    }
}

// Acts on one key; true when it ends the line.
bool editKey(TerminalState& t, LineEdit& e, const KeyText& key) {
    if (const ScanCode scan = extendedScanCode(key); scan != ScanCode::none) {
        extendedEditKey(t, e, scan);
        return false;
    }
    const char c = key[0];
    switch (c) {
        case CR: return true;
        case BS:
            if (e.cursor > 0) eraseAt(t.pc.video, e, e.cursor - 1);
            return false;
        case ESC: {
            const std::size_t oldSize = e.text.size();
            e.text.clear();
            e.cursor = 0;
            show(t.pc.video, e, 0, oldSize);
            return false;
        }
        default:
            // Tab is kept: the item rules treat it as a blank. Other control characters
            // would only end up in file names and messages.
            if (c == TAB || static_cast<std::uint8_t>(c) >= 32) typeChar(t, e, c);
            return false;
    }
}

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string lineInput(TerminalState& t, std::string_view prompt) {
    Video& video = t.pc.video;
    consoleWrite(video, prompt);
    const bool cursorWasShown = video.cursorShown;
    consoleShowCursor(video, true);
    LineEdit e;
    const VideoPage& page = pageWritten(video);
    e.start = page.cursorRow * screenColumns + page.cursorColumn;
    for (bool ended = false; !ended;) ended = editKey(t, e, waitKey(t.pc));
    locateCell(video, cellOf(e, e.text.size()));
    consoleNewLine(video);
    consoleShowCursor(video, cursorWasShown);
    return e.text;
}

std::optional<std::string> lineItem(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size() && isBlankOrTab(line[pos])) ++pos;
    std::string item;
    if (pos < line.size() && line[pos] == '"') {
        const std::size_t close = std::min(line.find('"', pos + 1), line.size());
        item = line.substr(pos + 1, close - pos - 1);
        pos = std::min(close + 1, line.size());
    } else {
        const std::size_t comma = std::min(line.find(',', pos), line.size());
        item = line.substr(pos, comma - pos);
        while (!item.empty() && item.back() == ' ') item.pop_back();
        pos = comma;
    }
    if (!std::all_of(line.begin() + static_cast<std::ptrdiff_t>(pos), line.end(), isBlankOrTab)) return std::nullopt;
    return item;
}

std::string itemInput(TerminalState& t, std::string_view prompt, bool askMark) {
    const std::string shown = std::string(prompt) + (askMark ? "? " : "");
    for (;;) {
        if (std::optional<std::string> item = lineItem(lineInput(t, shown))) return *item;
        consoleWriteLine(t.pc.video, "?Redo from start");
    }
}
