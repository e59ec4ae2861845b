// The upper window's look-back: the ring of lines that scrolled out and the view over it.
#include "screen/history.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "screen/colours.h"
#include "screen/windowwriter.h"

namespace {

// On the middle bar, where transmit mode names itself; receive mode leaves it blank.
constexpr int markerRow = 18, markerColumn = 20;
const std::uint8_t markerAttribute = attributeOf(highlightColour);

// The line the window writes to, as History numbers lines.
long long currentLine(const History& history, const Window& w) {
    return history.added + (w.cursorRow - w.topRow);
}

void drawMarker(const History& history, Video& video) {
    std::vector<Cell> cells;
    for (const char c : historyMarker(history.added - history.top))
        cells.push_back(Cell{static_cast<std::uint8_t>(c), markerAttribute});
    overlayLiftRow(video, markerRow);  // a shorter marker leaves no cells of a longer one
    overlayCover(video, markerRow, markerColumn, cells.data(), static_cast<int>(cells.size()));
}

// The window's rows as the view shows them from history.top on. Only complete lines are
// shown: the line being written, and the rows below it, are blank. A line that has left the
// ring while the view showed it keeps the cells it was shown with.
void drawView(const History& history, Video& video, const Window& w) {
    const long long oldest = historyOldest(history);
    const long long current = currentLine(history, w);
    const int width = w.rightColumn - w.leftColumn + 1;
    HistoryLine blank;
    blank.fill(Cell{' ', textAttribute});
    for (int row = w.topRow; row <= w.bottomRow; ++row) {
        const long long line = history.top + (row - w.topRow);
        const Cell* cells = blank.data() + w.leftColumn;
        if (line < oldest)
            cells = &video.overlay.cells[static_cast<std::size_t>(row * screenColumns + w.leftColumn)];
        else if (line < history.added)
            cells = historyLine(history, line).data() + w.leftColumn;
        else if (line < current)
            cells = &pageWritten(video).cells[static_cast<std::size_t>(
                (w.topRow + static_cast<int>(line - history.added)) * screenColumns + w.leftColumn)];
        overlayCover(video, row, w.leftColumn, cells, width);
    }
    drawMarker(history, video);
}

// The view from line `top` on; from the window's own top line on, that is the live window.
void showFrom(History& history, Video& video, const Window& w, long long top) {
    if (top >= history.added) return historyEndView(history, video);
    history.shown = true;
    history.top = top;
    drawView(history, video, w);
}

}  // namespace

void historyAdd(History& history, const HistoryLine& line) {
    if (history.ring.size() < historyCapacity) {
        if (history.ring.empty()) history.ring.reserve(historyCapacity);
        history.ring.push_back(line);
    } else {
        history.ring[static_cast<std::size_t>(history.added % static_cast<long long>(historyCapacity))] = line;
    }
    ++history.added;
}

long long historyOldest(const History& history) {
    return history.added - static_cast<long long>(history.ring.size());
}

const HistoryLine& historyLine(const History& history, long long line) {
    return history.ring[static_cast<std::size_t>(line % static_cast<long long>(historyCapacity))];
}

bool historyKey(History& history, Video& video, const Window& window, const KeyText& key) {
    const ScanCode scan = extendedScanCode(key);
    if (scan == ScanCode::none) return false;
    const long long oldest = historyOldest(history);
    const long long from = history.shown ? history.top : history.added;
    switch (scan) {
        case ScanCode::pgUp: showFrom(history, video, window, std::max(oldest, from - historyPageLines)); break;
        case ScanCode::pgDn: showFrom(history, video, window, std::max(oldest, from + historyPageLines)); break;
        case ScanCode::home: showFrom(history, video, window, oldest); break;
        case ScanCode::end: historyEndView(history, video); break;
        default: return false;
    }
    return true;
}

void historyEndView(History& history, Video& video) {
    if (!history.shown) return;
    history.shown = false;
    overlayLift(video);
}

void historyLineEnded(History& history, Video& video, const Window& w) {
    if (!history.shown) return;
    // Only the line just completed can change what the rows show, and only if they reach it.
    if (history.top + (w.bottomRow - w.topRow) >= currentLine(history, w) - 1)
        drawView(history, video, w);
    else
        drawMarker(history, video);
}

std::string historyMarker(long long back) {
    return "HISTORY -" + std::to_string(back) + "  PgUp PgDn Home End";
}
