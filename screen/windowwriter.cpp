#include "screen/windowwriter.h"

#include <initializer_list>

#include "app/terminalstate.h"

namespace {

constexpr std::uint8_t CR = 13, LF = 10, BS = 8;

void startNewLine(Video& video, Window& w) {
    w.cursorColumn = w.leftColumn;
    if (++w.cursorRow > w.bottomRow) {
        biosScrollUp(video, 1, textAttribute, w.topRow, w.leftColumn, w.bottomRow, w.rightColumn);
        w.cursorRow = w.bottomRow;
    }
}

void writeWindow(Video& video, Window& w, std::uint8_t c) {
    biosSetCursor(video, w.cursorRow, w.cursorColumn);
    if (c == CR || c == LF) {
        biosWriteChar(video, ' ');
        startNewLine(video, w);
    } else if (c == BS) {
        if (w.cursorColumn > w.leftColumn) {
            biosWriteChar(video, ' ');
            --w.cursorColumn;
        }
    } else {
        biosWriteChar(video, c);
        if (++w.cursorColumn > w.rightColumn) startNewLine(video, w);
    }
    biosSetCursor(video, w.cursorRow, w.cursorColumn);
    biosWriteChar(video, cursorGlyph);
    markWritePosition(video);
}

Window windowAt(int topRow, int bottomRow) {
    return Window{topRow, bottomRow, 0, screenColumns - 1, topRow, 0};
}

}  // namespace

void drawLayout(TerminalState& t) {
    Video& video = t.pc.video;
    biosScrollUp(video, 0, textAttribute, 0, 0, screenRows - 1, screenColumns - 1);
    for (const int row : {0, 18, 24}) {
        biosSetCursor(video, row, 0);
        biosWriteCharAttr(video, ' ', barAttribute, screenColumns);
    }
    t.upperWindow = windowAt(1, 17);
    t.lowerWindow = windowAt(19, 23);
}

void writeUpper(TerminalState& t, std::uint8_t c) { writeWindow(t.pc.video, t.upperWindow, c); }
void writeLower(TerminalState& t, std::uint8_t c) { writeWindow(t.pc.video, t.lowerWindow, c); }

void saveMonoScreen(TerminalState& t) {
    const CellArray& cells = t.pc.video.monoMemory.cells;
    for (int i = 0; i < screenCells; ++i) {
        t.monoSaveArea[2 * i] = cells[i].ch;
        t.monoSaveArea[2 * i + 1] = cells[i].attr;
    }
}

void restoreMonoScreen(TerminalState& t) {
    CellArray& cells = t.pc.video.monoMemory.cells;
    for (int i = 0; i < screenCells; ++i) cells[i] = Cell{t.monoSaveArea[2 * i], t.monoSaveArea[2 * i + 1]};
    t.pc.video.monoMemory.rowsChanged = allRows;
    t.pc.video.monoMemory.scrolled = ScrollHint{};
}
