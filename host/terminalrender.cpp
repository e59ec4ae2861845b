// The renderer: compares the page with what the terminal shows and sends only the
// difference. Rows that moved up are found (or told by the page) and scrolled by the
// terminal, each band on its own, when that saves more than it costs; the write mark is held
// back while a stream runs; a terminal smaller than the page shows a notice instead.
#include "host/terminalparts.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "host/system.h"

namespace {

// Rows of cells are compared with memcmp.
static_assert(std::has_unique_object_representations_v<Cell>);

constexpr std::string_view tooSmallNotice = "zep needs a terminal of at least 80x25 (this one is ";

void showSizeNotice(TerminalHost& host) {
    if (host.noticeRows == host.rows && host.noticeColumns == host.columns) return;
    clearScreen(host);
    std::string notice(tooSmallNotice);
    notice += std::to_string(host.columns) + "x" + std::to_string(host.rows) + ")";
    // Writing the last column would scroll a one-line terminal that wraps at once.
    const bool lastColumnScrolls = host.caps->autoMargins && !host.caps->eatNewlineGlitch;
    const int width = lastColumnScrolls ? host.columns - 1 : host.columns;
    notice.resize(std::min(notice.size(), static_cast<std::size_t>(std::max(width, 0))));
    host.output += notice;
    host.noticeRows = host.rows;
    host.noticeColumns = host.columns;
    host.drawnValid = false;
}

// Writing the terminal's bottom-right cell scrolls the screen unless the terminal defers

// --- Scrolling -------------------------------------------------------------------------
// A band of rows that the terminal shows `shift` rows lower than the page has them: the
// terminal moves rows top+shift..bottom up to top, and blanks the last `shift` rows.
struct Scroll {
    int top = 0, bottom = -1, shift = 0;
    int gain = 0;  // cells not to be written again, less what the scroll itself costs
};

constexpr int scrollCostCells = 32;  // about what setting and restoring the region sends

// A band whose region is still set from the last scroll costs only its line feeds.
int scrollCost(const TerminalHost& host, int top, int bottom) {
    return host.regionTop == top && host.regionBottom == bottom ? 2 : scrollCostCells;
}

bool rowsEqual(const CellArray& a, int rowA, const CellArray& b, int rowB) {
    return std::memcmp(&*rowOf(a, rowA), &*rowOf(b, rowB), sizeof(Cell) * screenColumns) == 0;
}

// The span of a changed row from its first differing cell to its last, four cells a compare:
// a character added to a row changes one cell of 80.
static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>);
constexpr int cellsAWord = 4;

std::uint64_t fourCells(const Cell* cells) {
    std::uint64_t word;
    std::memcpy(&word, cells, sizeof word);
    return word;
}

int firstDiffering(const Cell* a, const Cell* b, int first, int last) {
    while (last - first + 1 >= cellsAWord && fourCells(a + first) == fourCells(b + first)) first += cellsAWord;
    while (first < last && a[first] == b[first]) ++first;
    return first;
}

int lastDiffering(const Cell* a, const Cell* b, int first, int last) {
    while (last - first + 1 >= cellsAWord && fourCells(a + last - (cellsAWord - 1)) == fourCells(b + last - (cellsAWord - 1)))
        last -= cellsAWord;
    while (last > first && a[last] == b[last]) --last;
    return last;
}

// Most rows are unchanged from one draw to the next: those are told by one memcmp.
int cellsDiffering(const CellArray& a, int rowA, const CellArray& b, int rowB) {
    if (rowsEqual(a, rowA, b, rowB)) return 0;
    const auto x = rowOf(a, rowA), y = rowOf(b, rowB);
    int count = 0;
    for (int column = 0; column < screenColumns; ++column) count += x[column] != y[column];
    return count;
}

int cellsNotBlank(const CellArray& cells, int row, const Cell& blank) {
    return static_cast<int>(std::count_if(rowOf(cells, row), rowOf(cells, row) + screenColumns,
                                          [&blank](const Cell& cell) { return cell != blank; }));
}

bool canScroll(const TerminalHost& host) {
    const TerminalCaps& caps = *host.caps;
    return (!caps.scrollRegion.empty() && !caps.scrollForward.empty()) ||
           (!caps.deleteLine.empty() && !caps.insertLine.empty());
}

// The attribute whose blanks the terminal scrolls in: with bce, the background that is set,
// which is known for a colour terminal no wider than the page (wider, the colour would spill
// past it); otherwise none, and those rows are drawn in full.
int scrollFill(const TerminalHost& host, const CellArray& cells, int bottom) {
    const std::uint8_t attr = cells[static_cast<std::size_t>(bottom * screenColumns + screenColumns - 1)].attr;
    const bool known = host.caps->backColourErase && host.colour && host.columns == screenColumns && (attr & 0x80) == 0;
    return known ? attr : -1;
}

// What the rows of the page cost to draw after a scroll, and what they save.
struct RowCosts {
    std::array<int, screenRows> changed{};  // cells that differ from what the terminal shows
    std::array<int, screenRows> blank{};    // cells to write after the row was scrolled in blank
};

// Only `changed`: the rest is needed only where some row has moved.
RowCosts changedCells(const TerminalHost& host, const CellArray& cells, RowSet rows) {
    RowCosts costs;
    for (int row = 0; row < screenRows; ++row) {
        const auto r = static_cast<std::size_t>(row);
        costs.changed[r] = host.rowStale[r]           ? screenColumns
                           : (rows & rowBit(row)) != 0 ? cellsDiffering(cells, row, host.drawn, row)
                                                       : 0;
    }
    return costs;
}

void addBlankCosts(const TerminalHost& host, const CellArray& cells, RowCosts& costs) {
    for (int row = 0; row < screenRows; ++row) {
        const int fill = scrollFill(host, cells, row);
        costs.blank[static_cast<std::size_t>(row)] =
            fill < 0 ? screenColumns : cellsNotBlank(cells, row, Cell{' ', static_cast<std::uint8_t>(fill)});
    }
}

// Some row of the page is the row `shift` further down on the terminal, and is not there yet.
bool someRowMoved(const TerminalHost& host, const CellArray& cells, const RowCosts& costs, int shift) {
    for (int row = 0; row < screenRows - shift; ++row) {
        if (costs.changed[static_cast<std::size_t>(row)] > 0 && !host.rowStale[static_cast<std::size_t>(row + shift)] &&
            rowsEqual(cells, row, host.drawn, row + shift))
            return true;
    }
    return false;
}

// The best band to scroll up by `shift`: each row of it is then drawn over what the terminal
// shows `shift` rows further down, a near match (a line that was still being written) as
// well as an exact one; the rows scrolled in at its foot start blank.
Scroll bestScrollBy(const TerminalHost& host, const CellArray& cells, const RowCosts& costs, int shift) {
    Scroll best;
    const int rows = screenRows - shift;  // rows that can take another row's place
    std::array<int, screenRows + 1> saved{};    // running sums over rows of what moving saves
    std::array<int, screenRows + 1> blanked{};  // ... and of what starting blank costs
    for (int row = 0; row < screenRows; ++row) {
        const auto r = static_cast<std::size_t>(row);
        int saves = 0;
        if (row < rows) {
            const int after = host.rowStale[r + static_cast<std::size_t>(shift)]
                                  ? screenColumns
                                  : cellsDiffering(cells, row, host.drawn, row + shift);
            saves = costs.changed[r] - after;
        }
        saved[r + 1] = saved[r] + saves;
        blanked[r + 1] = blanked[r] + costs.blank[r] - costs.changed[r];
    }
    for (int top = 0; top < rows; ++top) {
        for (int end = top; end < rows; ++end) {
            const auto t = static_cast<std::size_t>(top), e = static_cast<std::size_t>(end);
            const int gain = saved[e + 1] - saved[t] - scrollCost(host, top, end + shift) -
                             (blanked[e + 1 + static_cast<std::size_t>(shift)] - blanked[e + 1]);
            if (gain > best.gain) best = Scroll{top, end + shift, shift, gain};
        }
    }
    return best;
}

// The scroll that saves the most, found by comparing the page's rows with the terminal's
// rows further down; none (shift 0) when no scroll saves anything.
Scroll bestScroll(const TerminalHost& host, const CellArray& cells, RowSet rows) {
    Scroll best;
    RowSet differing = 0;
    int rowsChanged = 0;
    for (int row = 0; row < screenRows; ++row) {
        if (host.rowStale[static_cast<std::size_t>(row)] ||
            ((rows & rowBit(row)) != 0 && !rowsEqual(cells, row, host.drawn, row))) {
            differing |= rowBit(row);
            ++rowsChanged;
        }
    }
    if (rowsChanged < 2) return best;  // a scroll moves at least two rows
    RowCosts costs = changedCells(host, cells, differing);
    bool blankCostsKnown = false;
    for (int shift = 1; shift < screenRows; ++shift) {
        if (!someRowMoved(host, cells, costs, shift)) continue;
        if (!blankCostsKnown) addBlankCosts(host, cells, costs);
        blankCostsKnown = true;
        const Scroll candidate = bestScrollBy(host, cells, costs, shift);
        if (candidate.gain > best.gain) best = candidate;
    }
    return best;
}

void sendScroll(TerminalHost& host, const Scroll& s, int fill) {
    const TerminalCaps& caps = *host.caps;
    const auto useFill = [&host, fill] {
        if (fill >= 0) {
            setAttribute(host, static_cast<std::uint8_t>(fill));
        } else if (host.drawnAttr >= 0) {
            host.output += host.caps->resetAttributes;
            host.drawnAttr = -1;
        }
    };
    if (!caps.scrollRegion.empty() && !caps.scrollForward.empty()) {
        if (host.regionTop != s.top || host.regionBottom != s.bottom) {
            host.output += regionText(host, s.top, s.bottom);
            host.regionTop = s.top;
            host.regionBottom = s.bottom;
            forgetCursor(host);
        }
        // A line feed on the region's last row scrolls it; the cursor stays where it is.
        if (host.drawnCursorRow != s.bottom) moveCursor(host, s.bottom, 0);
        useFill();
        for (int i = 0; i < s.shift; ++i) host.output += caps.scrollForward;
        return;
    }
    // Deleting lines pulls up everything below; inserting them again under the band puts
    // the rows below it back.
    moveCursor(host, s.top, 0);
    useFill();
    for (int i = 0; i < s.shift; ++i) host.output += caps.deleteLine;
    forgetCursor(host);  // some terminals also go to the first column
    moveCursor(host, s.bottom - s.shift + 1, 0);
    useFill();
    for (int i = 0; i < s.shift; ++i) host.output += caps.insertLine;
    forgetCursor(host);
}

// The same move in what the terminal is known to show.
void scrollDrawn(TerminalHost& host, const Scroll& s, int fill) {
    for (int row = s.top; row <= s.bottom - s.shift; ++row) {
        std::copy(rowOf(host.drawn, row + s.shift), rowOf(host.drawn, row + s.shift) + screenColumns,
                  host.drawn.begin() + row * screenColumns);
        host.rowStale[static_cast<std::size_t>(row)] = host.rowStale[static_cast<std::size_t>(row + s.shift)];
    }
    const Cell blank{' ', static_cast<std::uint8_t>(fill < 0 ? 0 : fill)};
    for (int row = s.bottom - s.shift + 1; row <= s.bottom; ++row) {
        std::fill(host.drawn.begin() + row * screenColumns, host.drawn.begin() + (row + 1) * screenColumns, blank);
        host.rowStale[static_cast<std::size_t>(row)] = fill < 0;
    }
}

// Brings the rows about to move up to what they are to show, where they are now: the rest
// of a line still being written is then written where the cursor already is.
void drawBeforeScroll(TerminalHost& host, const CellArray& cells, const Scroll& s, int skip) {
    for (int row = s.top; row <= s.bottom - s.shift; ++row) {
        const int from = row + s.shift;
        if (host.rowStale[static_cast<std::size_t>(from)]) continue;
        for (int column = 0; column < screenColumns; ++column) {
            if (row * screenColumns + column == skip) continue;
            const Cell& cell = cells[static_cast<std::size_t>(row * screenColumns + column)];
            Cell& shown = host.drawn[static_cast<std::size_t>(from * screenColumns + column)];
            if (shown == cell || cellScrolls(host, from, column)) continue;
            drawCell(host, from, column, cell);
            shown = cell;
        }
    }
}

// The move the page says its rows made, when it saves anything: rows that look alike (a
// line of RYRY after another) tell nothing when compared.
Scroll hintedScroll(const TerminalHost& host, const CellArray& cells, const ScrollHint& hint) {
    if (!hint.known || hint.lines <= 0 || hint.top < 0 || hint.bottom >= screenRows ||
        hint.bottom - hint.top < hint.lines)
        return {};
    const int fill = scrollFill(host, cells, hint.bottom);
    const auto differing = [&](int row, int from) {
        return host.rowStale[static_cast<std::size_t>(from)] ? screenColumns : cellsDiffering(cells, row, host.drawn, from);
    };
    int gain = -scrollCost(host, hint.top, hint.bottom);
    for (int row = hint.top; row <= hint.bottom; ++row) {
        const int from = row + hint.lines;
        const int after = from <= hint.bottom ? differing(row, from)
                          : fill < 0      ? screenColumns
                                          : cellsNotBlank(cells, row, Cell{' ', static_cast<std::uint8_t>(fill)});
        gain += differing(row, row) - after;
    }
    return gain > 0 ? Scroll{hint.top, hint.bottom, hint.lines, gain} : Scroll{};
}

void applyScroll(TerminalHost& host, const CellArray& cells, const Scroll& s, int skip, RowSet& rows) {
    rows |= rowSpan(s.top, s.bottom);
    const int fill = scrollFill(host, cells, s.bottom);
    drawBeforeScroll(host, cells, s, skip);
    sendScroll(host, s, fill);
    scrollDrawn(host, s, fill);
}

// Lets the terminal move the rows that moved, each window on its own.
// `rows`: those that may differ from what the terminal shows; the band scrolled joins them.
void scrollWhatMoved(TerminalHost& host, const CellArray& cells, int skip, RowSet& rows, const ScrollHint& hint) {
    if (!canScroll(host)) return;
    if (hint.known) {  // nothing moved but what the page says: no need to look for it
        if (const Scroll s = hintedScroll(host, cells, hint); s.shift > 0) applyScroll(host, cells, s, skip, rows);
        return;
    }
    for (int scrolls = 0; scrolls < 4; ++scrolls) {
        const Scroll s = bestScroll(host, cells, rows);
        if (s.shift == 0) return;
        applyScroll(host, cells, s, skip, rows);
    }
}

// `skip`: a cell left as the terminal shows it, unless its row has to be drawn anew. `rows`:
// those that may differ from what the terminal shows.
void drawCells(TerminalHost& host, const CellArray& cells, int skip, RowSet rows, const ScrollHint& hint) {
    const bool everything = !host.drawnValid;
    if (everything) {
        clearScreen(host);
        host.rowStale.fill(false);
    } else {
        scrollWhatMoved(host, cells, skip, rows, hint);
    }
    for (int row = 0; row < screenRows; ++row) {
        const bool stale = host.rowStale[static_cast<std::size_t>(row)];
        if (!everything && !stale && ((rows & rowBit(row)) == 0 || rowsEqual(cells, row, host.drawn, row))) continue;
        // Only the span from the first changed cell to the last one is looked at cell by cell.
        int first = 0, last = screenColumns - 1;
        if (!everything && !stale) {
            const Cell* now = &*rowOf(cells, row);
            const Cell* was = &*rowOf(host.drawn, row);
            first = firstDiffering(now, was, first, last);
            last = lastDiffering(now, was, first, last);
        }
        for (int column = first; column <= last; ++column) {
            const auto index = static_cast<std::size_t>(row * screenColumns + column);
            const Cell& cell = cells[index];
            if (!everything && !stale && (host.drawn[index] == cell || static_cast<int>(index) == skip)) continue;
            if (!cellScrolls(host, row, column)) drawCell(host, row, column, cell);
            host.drawn[index] = cell;
        }
        host.rowStale[static_cast<std::size_t>(row)] = false;
    }
    host.drawnValid = true;
    host.noticeRows = -1;
    host.noticeColumns = -1;
}

// --- Below the page ----------------------------------------------------------------------
constexpr Cell unwritten{0, 0};  // the terminal's own blank, in its own colours

Cell belowWanted(const TerminalHost& host, std::size_t index) {
    return index < host.below.size() ? host.below[index] : unwritten;
}

// A blank in no attribute of the page: the terminal's default colours.
void eraseCell(TerminalHost& host, int row, int column) {
    moveCursor(host, row, column);
    if (host.drawnAttr >= 0) {
        host.output += host.caps->resetAttributes;
        host.drawnAttr = -1;
    }
    host.output += ' ';
    if (column + 1 < host.columns) {
        host.drawnCursorColumn = column + 1;
    } else {
        forgetCursor(host);
    }
}

// The first `rows` rows below the page down `by` rows on the terminal, as the program says they
// moved: the rows that came in at the top are blank in the terminal's own colours. False when
// the terminal cannot (no region, or no reverse scroll) or it would save nothing.
bool moveBelowDown(TerminalHost& host, int rows, int by) {
    const TerminalCaps& caps = *host.caps;
    if (by <= 0 || by >= rows || caps.scrollRegion.empty() || caps.scrollReverse.empty()) return false;
    const int top = screenRows, bottom = screenRows + rows - 1;
    host.output += formattedCap(caps.scrollRegion, top, bottom);
    host.regionTop = top;  // set back at once below: the page's scrolls know nothing of it
    host.regionBottom = bottom;
    forgetCursor(host);
    moveCursor(host, top, 0);
    if (host.drawnAttr >= 0) {
        host.output += caps.resetAttributes;
        host.drawnAttr = -1;
    }
    for (int i = 0; i < by; ++i) host.output += caps.scrollReverse;
    restoreScrollRegion(host);
    auto first = host.belowDrawn.begin();
    std::copy_backward(first, first + (rows - by) * screenColumns, first + rows * screenColumns);
    std::fill(first, first + by * screenColumns, unwritten);
    return true;
}

// Scrolling the page leaves these rows where they are (a region, or lines deleted and
// inserted again under the band); a cleared screen has made them blank.
void drawBelow(TerminalHost& host, bool cleared) {
    const auto size = static_cast<std::size_t>(terminalRowsBelow(host) * screenColumns);
    if (cleared || host.belowDrawn.size() != size) {
        host.belowDrawn.assign(size, unwritten);
    } else if (host.belowMovedBy > 0 && host.belowMovedRows * screenColumns <= static_cast<int>(size)) {
        moveBelowDown(host, host.belowMovedRows, host.belowMovedBy);
    }
    host.belowMovedRows = host.belowMovedBy = 0;
    for (std::size_t index = 0; index < size; ++index) {
        const Cell want = belowWanted(host, index);
        if (host.belowDrawn[index] == want) continue;
        const int row = screenRows + static_cast<int>(index) / screenColumns, column = static_cast<int>(index) % screenColumns;
        host.belowDrawn[index] = want;
        if (cellScrolls(host, row, column)) continue;  // never written, as on the page
        if (want == unwritten)
            eraseCell(host, row, column);
        else
            drawCell(host, row, column, want);
    }
}

bool belowShown(const TerminalHost& host) {
    const auto size = static_cast<std::size_t>(terminalRowsBelow(host) * screenColumns);
    if (host.belowDrawn.size() != size) return size == 0;
    for (std::size_t index = 0; index < size; ++index)
        if (host.belowDrawn[index] != belowWanted(host, index)) return false;
    return true;
}

void drawCursor(TerminalHost& host, int row, int column, bool shown) {
    const bool known = host.cursorLookKnown;
    host.cursorLookKnown = true;
    if (!shown) {
        if (host.drawnCursorShown || !known) host.output += host.caps->cursorInvisible;
        host.drawnCursorShown = false;
        return;
    }
    moveCursor(host, std::clamp(row, 0, screenRows - 1), std::clamp(column, 0, screenColumns - 1));
    if (!host.drawnCursorShown || !known) host.output += host.caps->cursorNormal;
    host.drawnCursorShown = true;
}

bool rowHoldsText(const CellArray& cells, int row) {
    return std::any_of(rowOf(cells, row), rowOf(cells, row) + screenColumns,
                       [](const Cell& cell) { return cell.ch != ' ' && cell.ch != 0 && cell.ch != 0xFF; });
}

void settleRegion(TerminalHost& host) {
    if (!canDraw(host) || host.regionTop < 0) return;
    const int row = host.drawnCursorRow, column = host.drawnCursorColumn;
    restoreScrollRegion(host);
    if (host.drawnCursorShown && row >= 0 && column >= 0) moveCursor(host, row, column);
}

}  // namespace

int terminalDraw(TerminalHost& host, const CellArray& cells, int cursorRow, int cursorColumn, bool cursorShown,
                 bool settleWhenQuiet, int markCell, RowSet rowsChanged, ScrollHint scrolled) {
    if (!canDraw(host)) return -1;
    if (!host.output.empty()) flushOutput(host);
    if (!host.output.empty()) {  // the terminal has not taken the last draw yet
        host.rowsOwed |= rowsChanged;
        return -1;
    }
    if (host.rowsOwed != 0) {
        rowsChanged |= host.rowsOwed;
        scrolled = ScrollHint{};  // the rows may have moved more than once
        host.rowsOwed = 0;
    }
    const long long now = monotonicMs();
    int held = -1;
    if (host.rows < screenRows || host.columns < screenColumns) {
        showSizeNotice(host);
    } else {
        const long long sinceLast = host.lastDrawMs < 0 ? streamGapMs : now - host.lastDrawMs;
        const bool holdMark = sinceLast < streamGapMs && host.drawnValid && markCell >= 0 && markCell < screenCells &&
                              cells[static_cast<std::size_t>(markCell)] != host.drawn[static_cast<std::size_t>(markCell)];
        const bool cleared = !host.drawnValid;
        drawCells(host, cells, holdMark ? markCell : -1, rowsChanged | host.rowsHeld, scrolled);
        drawBelow(host, cleared);
        host.rowsHeld = 0;
        if (holdMark && cells[static_cast<std::size_t>(markCell)] != host.drawn[static_cast<std::size_t>(markCell)]) {
            held = static_cast<int>(streamGapMs - sinceLast);
            host.rowsHeld = rowBit(markCell / screenColumns);
        }
        drawCursor(host, cursorRow, cursorColumn, cursorShown);
    }
    if (!host.output.empty()) {
        host.previousDrawMs = host.lastDrawMs;
        host.lastDrawMs = now;
    }
    if (settleWhenQuiet && host.lastDrawMs - std::max(host.previousDrawMs, 0LL) >= settleGapMs)
        settleRegion(host);  // in the same write
    flushOutput(host);
    return held;
}

bool terminalShows(const TerminalHost& host, const CellArray& cells, int cursorRow, int cursorColumn, bool cursorShown,
                   RowSet rowsChanged) {
    if (!canDraw(host)) return true;
    if (host.rows < screenRows || host.columns < screenColumns)
        return host.noticeRows == host.rows && host.noticeColumns == host.columns;
    if (!host.drawnValid || !belowShown(host)) return false;
    const RowSet rows = rowsChanged | host.rowsHeld | host.rowsOwed;
    for (int row = 0; row < screenRows; ++row)
        if ((rows & rowBit(row)) != 0 && !rowsEqual(cells, row, host.drawn, row)) return false;
    if (!cursorShown) return !host.drawnCursorShown;
    return host.drawnCursorShown && host.drawnCursorRow == std::clamp(cursorRow, 0, screenRows - 1) &&
           host.drawnCursorColumn == std::clamp(cursorColumn, 0, screenColumns - 1);
}

void terminalSettle(TerminalHost& host) {
    if (!canDraw(host) || host.regionTop < 0) return;
    settleRegion(host);
    flushOutput(host);
}

bool terminalFinish(TerminalHost& host, const CellArray& cells) {
    if (!host.started) return false;
    if (!canDraw(host)) {
        terminalStop(host, screenRows - 1, 0);
        return false;
    }
    waitOutput(host, finalOutputMs);
    host.below.clear();  // the shell's next lines go there
    terminalDraw(host, cells, 0, 0, false);
    int below = 1;  // under the notice
    if (!terminalShowsNotice(host)) {
        below = 0;
        for (int row = 0; row < screenRows; ++row)
            if (rowHoldsText(cells, row)) below = row + 1;
    }
    const bool placed = canDraw(host);
    terminalStop(host, below, 0);
    return placed;
}

void terminalRedraw(TerminalHost& host) {
    host.drawnValid = false;
    host.noticeRows = -1;
    host.noticeColumns = -1;
    host.cursorLookKnown = false;
}

int terminalRowsBelow(const TerminalHost& host) {
    if (!canDraw(host) || host.columns < screenColumns) return 0;
    return std::max(host.rows - screenRows, 0);
}

void terminalSetBelow(TerminalHost& host, std::vector<Cell> cells) {
    host.below = std::move(cells);
    host.belowMovedRows = host.belowMovedBy = 0;
}

void terminalSetBelowMoved(TerminalHost& host, std::vector<Cell> cells, int rows, int by) {
    const bool again = host.belowMovedRows == rows && host.belowMovedBy > 0;  // not drawn since
    host.below = std::move(cells);
    host.belowMovedRows = rows;
    host.belowMovedBy = again ? host.belowMovedBy + by : by;
}

bool terminalShowsNotice(const TerminalHost& host) {
    return canDraw(host) && (host.rows < screenRows || host.columns < screenColumns);
}

