/*
 * Keeps the emulated screen's text pages as cell arrays and records which rows changed and how
 * they scrolled, so that drawing can be limited to those. BIOS services and console output both
 * change the page being written; console scrolling and clearing go through biosScrollUp, which
 * keeps the scroll hint. Overlay cells live in their own array and meet the page only in
 * shownCells, so writes underneath go on undisturbed. Code that changes cells must also mark their
 * rows, or the change can go undrawn.
 */
#include "pc/video.h"

#include <algorithm>

namespace {

// Nothing is checked here, so callers pass clamped positions. Row 2, column 5 is cell 165.
Cell& cellAt(VideoPage& page, int row, int column) { return page.cells[row * screenColumns + column]; }

int clampRow(int row) { return std::clamp(row, 0, screenRows - 1); }
int clampColumn(int column) { return std::clamp(column, 0, screenColumns - 1); }

// The console's line feed: down one row, scrolling the whole page at the bottom.
void consoleLineFeed(Video& video) {
    VideoPage& page = pageWritten(video);
    if (page.cursorRow == screenRows - 1)
        biosScrollUp(video, 1, 0x07, 0, 0, screenRows - 1, screenColumns - 1);
    else
        ++page.cursorRow;
}

// Adds up scrolls of the same band: two one-line scrolls of rows 0 to 24 leave a hint of 2 lines.
// Once the hint is not known, further scrolls leave it alone, because the earlier movement cannot
// be recovered.
void noteScroll(VideoPage& page, int lines, int top, int bottom) {
    ScrollHint& hint = page.scrolled;
    if (!hint.known) return;
    if (lines > 0 && (hint.lines == 0 || (hint.top == top && hint.bottom == bottom)))
        hint = ScrollHint{true, top, bottom, hint.lines + lines};
    else
        hint = ScrollHint{};  // cleared, or another band moved too
}

}  // namespace

VideoPage& pageShown(Video& video) {
    return video.monochrome ? video.monoMemory : video.colourPages[video.shownPage];
}

const VideoPage& pageShown(const Video& video) {
    return video.monochrome ? video.monoMemory : video.colourPages[video.shownPage];
}

void selectPage(Video& video, int page) {
    if (video.monochrome) return;
    // A page coming into view has nothing to do with what was drawn last, so all its rows are
    // marked and its old scroll hint is dropped. Only the lowest bit of `page` counts: 3 selects
    // page 1.
    if (video.shownPage != (page & 1)) {
        video.colourPages[page & 1].rowsChanged = allRows;
        video.colourPages[page & 1].scrolled = ScrollHint{};
    }
    video.writtenPage = video.shownPage = page & 1;
}

std::uint8_t colourAttribute(int foreground, int background) {
    // Foreground 30 (16 + 14) on background 1 gives 0x80 | 0x10 | 0x0E = 0x9E.
    const int blink = (foreground & 16) ? 0x80 : 0;
    return static_cast<std::uint8_t>(blink | ((background & 7) << 4) | (foreground & 15));
}

void setColour(Video& video, int foreground, int background) {
    video.colour = colourAttribute(foreground, background);
}

void biosScrollUp(Video& video, int lines, std::uint8_t fillAttr, int top, int left, int bottom, int right) {
    VideoPage& page = pageWritten(video);
    top = clampRow(top);
    bottom = clampRow(bottom);
    left = clampColumn(left);
    right = clampColumn(right);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    // Zero, negative or too many lines all clear the whole rectangle.
    if (lines <= 0 || lines > height) lines = height;
    const int width = right - left + 1;
    page.rowsChanged |= rowSpan(top, bottom);
    // Only a partial scroll over the full width can be described as rows moving; anything else
    // passes 0, which discards the hint.
    noteScroll(page, lines < height && left == 0 && right == screenColumns - 1 ? lines : 0, top, bottom);
    // Going from the top down reads each source row before it is overwritten. Scrolling rows 5 to
    // 10 by 2 copies 7 to 10 into 5 to 8, then fills 9 and 10.
    for (int row = top; row <= bottom; ++row) {
        Cell* to = &cellAt(page, row, left);
        if (row + lines <= bottom) {
            const Cell* from = &cellAt(page, row + lines, left);
            std::copy(from, from + width, to);
        } else {
            std::fill(to, to + width, Cell{' ', fillAttr});
        }
    }
}

void biosWriteCharAttr(Video& video, std::uint8_t ch, std::uint8_t attr, int count) {
    VideoPage& page = pageWritten(video);
    const int start = page.cursorRow * screenColumns + page.cursorColumn;
    // The run continues onto following rows but stops at the page's end: from row 24, column 78, a
    // count of 5 writes two cells.
    const int end = std::min(start + std::max(count, 0), screenCells);
    if (end > start) page.rowsChanged |= rowSpan(start / screenColumns, (end - 1) / screenColumns);
    for (int i = start; i < end; ++i) page.cells[i] = Cell{ch, attr};
}

void biosWriteCharRun(Video& video, std::uint8_t ch, int count) {
    VideoPage& page = pageWritten(video);
    const int start = page.cursorRow * screenColumns + page.cursorColumn;
    const int end = std::min(start + std::max(count, 0), screenCells);
    // `end` is exclusive; without the - 1, a run ending in the last column would also mark the row
    // below.
    if (end > start) page.rowsChanged |= rowSpan(start / screenColumns, (end - 1) / screenColumns);
    for (int i = start; i < end; ++i) page.cells[i].ch = ch;
}

void overlayCover(Video& video, int row, int column, const Cell* cells, int count) {
    VideoOverlay& overlay = video.overlay;
    // A negative column is refused outright, while cells past the right edge are just cut off.
    if (row < 0 || row >= screenRows || column < 0) return;
    const int end = std::min(column + std::max(count, 0), screenColumns);
    if (end <= column) return;
    const int first = row * screenColumns;
    for (int i = column; i < end; ++i) {
        overlay.cells[static_cast<std::size_t>(first + i)] = cells[i - column];
        overlay.covers[static_cast<std::size_t>(first + i)] = true;
    }
    overlay.rowsCovered |= rowBit(row);
    overlay.rowsChanged |= rowBit(row);
    // Looks at the whole row rather than at `count`, since several partial covers can add up to a
    // full row.
    const auto rowCovers = overlay.covers.begin() + first;
    if (std::all_of(rowCovers, rowCovers + screenColumns, [](bool covered) { return covered; }))
        overlay.rowsWhole |= rowBit(row);
}

void overlayLiftRow(Video& video, int row) {
    VideoOverlay& overlay = video.overlay;
    // A row with nothing covered is left unmarked, so lifting twice causes no needless redraw.
    if (row < 0 || row >= screenRows || (overlay.rowsCovered & rowBit(row)) == 0) return;
    const auto rowCovers = overlay.covers.begin() + row * screenColumns;
    std::fill(rowCovers, rowCovers + screenColumns, false);
    overlay.rowsChanged |= rowBit(row);
    overlay.rowsCovered &= ~rowBit(row);
    overlay.rowsWhole &= ~rowBit(row);
}

void overlayLift(Video& video) {
    for (int row = 0; row < screenRows; ++row) overlayLiftRow(video, row);
}

const CellArray& shownCells(const Video& video, CellArray& scratch) {
    const VideoPage& page = pageShown(video);
    const VideoOverlay& overlay = video.overlay;
    // The result refers to either the page or `scratch`, so it is valid only while that one lives
    // and stays unchanged; `scratch` is not filled when nothing is covered.
    if (overlay.rowsCovered == 0) return page.cells;
    for (std::size_t i = 0; i < scratch.size(); ++i) scratch[i] = overlay.covers[i] ? overlay.cells[i] : page.cells[i];
    return scratch;
}

void consoleClear(Video& video) {
    // Zero lines clears the page, marks every row and discards the scroll hint.
    biosScrollUp(video, 0, video.colour, 0, 0, screenRows - 1, screenColumns - 1);
    biosSetCursor(video, 0, 0);
    pageWritten(video).markCell = -1;
}

void consoleLocate(Video& video, int row1, int column1) { biosSetCursor(video, row1 - 1, column1 - 1); }

void consoleWrite(Video& video, std::string_view text) {
    for (const char c : text) {
        VideoPage& page = pageWritten(video);
        Cell& cell = cellAt(page, page.cursorRow, page.cursorColumn);
        const Cell written{static_cast<std::uint8_t>(c), video.colour};
        if (cell != written) {  // the clock writes the same text many times a second
            cell = written;
            page.rowsChanged |= rowBit(page.cursorRow);
        }
        // Wrapping happens at once, so the cursor never rests past the last column; filling the
        // bottom row's last cell scrolls the page immediately.
        if (++page.cursorColumn == screenColumns) {
            page.cursorColumn = 0;
            consoleLineFeed(video);
        }
    }
}

void consoleNewLine(Video& video) {
    pageWritten(video).cursorColumn = 0;
    consoleLineFeed(video);
}

void consoleWriteLine(Video& video, std::string_view text) {
    consoleWrite(video, text);
    consoleNewLine(video);
}

void consoleShowCursor(Video& video, bool shown) { video.cursorShown = shown; }
