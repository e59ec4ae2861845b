// The two windows of the split screen written character by character, through the BIOS.
#include "screen/windowwriter.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "base/chars.h"
#include "screen/history.h"
#include "state/terminalstate.h"

namespace {

// The window's part of a row of the page written to.
HistoryLine windowLine(Video& video, const Window& w, int row) {
    HistoryLine line;
    line.fill(Cell{' ', textAttribute});
    const Cell* cells = &pageWritten(video).cells[static_cast<std::size_t>(row * screenColumns)];
    // The cells keep their screen columns, so whatever lies outside the window stays blank in the
    // line.
    std::copy(cells + w.leftColumn, cells + w.rightColumn + 1, line.begin() + w.leftColumn);
    return line;
}

// `history`: where the window's top line goes when it scrolls out, or nullptr.
void startNewLine(Video& video, Window& w, History* history) {
    w.cursorColumn = w.leftColumn;
    // At the bottom the text moves up and the cursor row stays. The top line has to be copied
    // before the scroll wipes it, unless windowRowsKept says it is in the ring: with 3 kept, three
    // scrolls add nothing and the fourth adds its line.
    if (++w.cursorRow > w.bottomRow) {
        if (history != nullptr && history->windowRowsKept > 0)
            --history->windowRowsKept;  // before the over in the ring already
        else if (history != nullptr)
            historyAdd(*history, windowLine(video, w, w.topRow));
        biosScrollUp(video, 1, textAttribute, w.topRow, w.leftColumn, w.bottomRow, w.rightColumn);
        w.cursorRow = w.bottomRow;
    }
}

void writeWindow(Video& video, Window& w, std::uint8_t c, History* history = nullptr) {
    biosSetCursor(video, w.cursorRow, w.cursorColumn);
    // The mark stands in the page as a character, so a blank replaces it before the cursor leaves.
    // CR and LF each end a line; the pair ends two.
    if (c == CR || c == LF) {
        biosWriteChar(video, ' ');
        startNewLine(video, w, history);
    } else if (c == BS) {
        // At the left column BS does nothing: it never goes back to the row above.
        if (w.cursorColumn > w.leftColumn) {
            biosWriteChar(video, ' ');
            --w.cursorColumn;
        }
    } else {
        biosWriteChar(video, c);
        // The wrap comes as soon as the last column is filled, so between calls the cursor is
        // always inside the window and the mark has a cell.
        if (++w.cursorColumn > w.rightColumn) startNewLine(video, w, history);
    }
    biosSetCursor(video, w.cursorRow, w.cursorColumn);
    biosWriteChar(video, cursorGlyph);
    markWritePosition(video);
}

Window windowAt(int topRow, int bottomRow) {
    return Window{topRow, bottomRow, 0, screenColumns - 1, topRow, 0};
}

}  // namespace

void keepUpperWindow(TerminalState& t) {
    const Window& w = t.upperWindow;
    // With topRow 1, 3 rows kept and the cursor on row 6, rows 4 and 5 are added, then row 6 if it
    // has text. The count is zero afterwards, so a second call on the same window would add its
    // rows again.
    const int first = w.topRow + std::exchange(t.history.windowRowsKept, 0);
    for (int row = first; row < w.cursorRow; ++row) historyAdd(t.history, windowLine(t.pc.video, w, row));
    if (w.cursorColumn == w.leftColumn) return;  // the last line is empty but for its mark
    HistoryLine last = windowLine(t.pc.video, w, w.cursorRow);
    last[static_cast<std::size_t>(w.cursorColumn)] = Cell{' ', textAttribute};  // the mark
    historyAdd(t.history, last);
}

void keepSentOver(TerminalState& t, const std::string& text, const std::string& utcText) {
    const Window& w = t.upperWindow;
    for (int row = w.topRow + t.history.windowRowsKept; row < w.cursorRow; ++row)
        historyAdd(t.history, windowLine(t.pc.video, w, row));
    // Set after the loop, which starts from the old count. With topRow 1, 1 row kept and the
    // cursor on row 5, rows 2 to 4 are added and the count becomes 4. The cursor's own line is not
    // counted and enters the ring after the over.
    t.history.windowRowsKept = w.cursorRow - w.topRow;
    HistoryLine line;
    const auto put = [&line](std::string_view words, std::uint8_t attr) {
        line.fill(Cell{' ', attr});
        for (std::size_t i = 0; i < std::min(words.size(), line.size()); ++i)
            line[i] = Cell{static_cast<std::uint8_t>(words[i]), attr};
    };
    put("SENT " + utcText + " UTC", barAttribute);
    historyAdd(t.history, line);
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = std::min(rest.find('\n'), rest.size());
        const bool ended = end < rest.size();
        end = std::min(end, static_cast<std::size_t>(screenColumns));
        put(rest.substr(0, end), textAttribute);
        historyAdd(t.history, line);
        // The newline goes only with the piece it directly follows. A line of 100 characters gives
        // pieces of 80 and 20; one of exactly 80 takes its newline along and leaves no empty line
        // behind.
        rest.remove_prefix(std::min(rest.size(), end + (ended && rest[end] == '\n' ? 1 : 0)));
    }
}

void drawLayout(TerminalState& t) {
    Video& video = t.pc.video;
    // A scroll by 0 lines blanks the whole area. Nothing is put in the history here, so text in
    // the upper window is lost to it unless keepUpperWindow ran before.
    biosScrollUp(video, 0, textAttribute, 0, 0, screenRows - 1, screenColumns - 1);
    for (const int row : {0, 18, 24}) {
        biosSetCursor(video, row, 0);
        biosWriteCharAttr(video, ' ', barAttribute, screenColumns);
    }
    t.upperWindow = windowAt(1, 17);
    t.history.windowRowsKept = 0;
    t.lowerWindow = windowAt(19, 23);
}

void writeUpper(TerminalState& t, std::uint8_t c) {
    const int row = t.upperWindow.cursorRow;
    const long long kept = t.history.added;
    writeWindow(t.pc.video, t.upperWindow, c, &t.history);
    // Above the bottom row a new line shows as a changed row; at the bottom the row stays, and the
    // grown count tells of a line that went into the ring.
    if (t.history.added != kept || t.upperWindow.cursorRow != row) historyLineEnded(t.history, t.pc.video, t.upperWindow);
}
void writeLower(TerminalState& t, std::uint8_t c) { writeWindow(t.pc.video, t.lowerWindow, c); }

void saveMonoScreen(TerminalState& t) {
    const CellArray& cells = t.pc.video.monoMemory.cells;
    for (int i = 0; i < screenCells; ++i) {
        // Character and attribute alternate, two bytes a cell: cell 80, the first of the second
        // row, goes to 160 and 161. restoreMonoScreen relies on the same order.
        t.monoSaveArea[2 * i] = cells[i].ch;
        t.monoSaveArea[2 * i + 1] = cells[i].attr;
    }
}

void restoreMonoScreen(TerminalState& t) {
    CellArray& cells = t.pc.video.monoMemory.cells;
    for (int i = 0; i < screenCells; ++i) cells[i] = Cell{t.monoSaveArea[2 * i], t.monoSaveArea[2 * i + 1]};
    pageRewritten(t.pc.video.monoMemory);
}
