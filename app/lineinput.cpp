// Keyboard line entry for the dialogs: a whole line, or one comma-delimited item.
#include "app/lineinput.h"

#include <algorithm>
#include <cstdint>

#include "base/textedit.h"
#include "state/terminalstate.h"

namespace {


// The line being typed. `start` is the cell of its first character on the page written;
// it moves up a row each time the page scrolls under a growing line.
struct LineEdit {
    TextEdit edit{.text = {}, .cursor = 0, .limit = maxInputLength};
    int start = 0;
};

int cellOf(const LineEdit& e, std::size_t offset) { return e.start + static_cast<int>(offset); }

void locateCell(Video& video, int cell) {
    consoleLocate(video, cell / screenColumns + 1, cell % screenColumns + 1);
}

// Keeps the cell after the line's end on the page, so that writing the line never makes
// the console scroll on its own.
void makeRoom(Video& video, LineEdit& e) {
    while (cellOf(e, e.edit.text.size()) >= screenCells) {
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
    consoleWrite(video, std::string_view(e.edit.text).substr(from));
    if (oldSize > e.edit.text.size()) consoleWrite(video, std::string(oldSize - e.edit.text.size(), ' '));
    locateCell(video, cellOf(e, e.edit.cursor));
}

// Acts on one key; true when it ends the line.
bool editKey(TerminalState& t, LineEdit& e, const KeyText& key) {
    const EditStep step = editText(e.edit, key, t.pc.keyboard.insertOn);
    switch (step.result) {
        case EditResult::changed: show(t.pc.video, e, step.from, step.oldSize); break;
        case EditResult::moved: locateCell(t.pc.video, cellOf(e, e.edit.cursor)); break;
        case EditResult::refused: beep(t.pc); break;
        case EditResult::ended: return true;
        case EditResult::none: break;
    }
    return false;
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
    locateCell(video, cellOf(e, e.edit.text.size()));
    consoleNewLine(video);
    consoleShowCursor(video, cursorWasShown);
    return e.edit.text;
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
