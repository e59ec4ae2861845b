// Cursor motion and attributes: the shortest text that takes the terminal's cursor where a
// cell is to be written (a short move, the cells on the way written again, or an address),
// the scroll region left set for a stream of lines, and the attribute changes, only what
// differs from what the terminal has set.
#include "host/terminalparts.h"

namespace {

const Cell& drawnAt(const TerminalHost& host, int row, int column) {
    return host.drawn[static_cast<std::size_t>(row * screenColumns + column)];
}

// Moving right over a few cells is cheapest done by writing them again as they are, when
// they carry the attribute already set. Empty when that does not apply.
std::string rewrittenCells(const TerminalHost& host, int row, int from, int to) {
    constexpr int mostCells = 6;
    if (row >= screenRows || !host.drawnValid || host.rowStale[static_cast<std::size_t>(row)] || to - from > mostCells)
        return {};  // below the page: what it shows is not kept cell by cell here
    std::string text;
    for (int column = from; column < to; ++column) {
        const Cell& cell = drawnAt(host, row, column);
        if (cell.attr != host.drawnAttr) return {};
        text += host.caps->glyph[cell.ch];
    }
    return text;
}

// From a known column to another on the cursor's row. Empty when no short form applies.
std::string moveAlongRow(const TerminalHost& host, int row, int from, int to, bool mayRewrite) {
    const TerminalCaps& caps = *host.caps;
    std::string best = caps.columnAddress[static_cast<std::size_t>(to)];
    const auto consider = [&best](std::string candidate) {
        if (!candidate.empty() && (best.empty() || candidate.size() < best.size())) best = std::move(candidate);
    };
    if (to == from) return {};
    if (to == 0) consider(caps.carriageReturn);
    if (to == from - 1) consider(caps.cursorLeft);
    if (to > from && mayRewrite) consider(rewrittenCells(host, row, from, to));
    if (to > 0 && to < from && mayRewrite && !caps.carriageReturn.empty()) {  // a line that starts with blanks
        const std::string again = rewrittenCells(host, row, 0, to);
        if (!again.empty()) consider(caps.carriageReturn + again);
    }
    return best;
}

// Formatting a cup of no plain form runs terminfo's parameter language, and a draw moves the
// cursor to the same few places again and again.
std::string cursorAddressText(const TerminalHost& host, int row, int column) {
    TerminalCaps& caps = *host.caps;
    if (caps.addressForm.known) return formattedTwoNumbers(caps.addressForm, row, column);
    if (row < 0 || row >= screenRows || column < 0 || column >= screenColumns)
        return formattedCap(caps.cursorAddress, row, column);
    ShortCap& kept = (*caps.formattedAddress)[static_cast<std::size_t>(row * screenColumns + column)];
    if (kept.size == ShortCap::tooLong) return formattedCap(caps.cursorAddress, row, column);
    if (kept.size == ShortCap::unformatted) {
        const std::string text = formattedCap(caps.cursorAddress, row, column);
        if (text.empty() || text.size() > kept.text.size()) {
            kept.size = text.empty() ? ShortCap::unformatted : ShortCap::tooLong;
            return text;
        }
        text.copy(kept.text.data(), text.size());
        kept.size = static_cast<std::uint8_t>(text.size());
    }
    return std::string(kept.text.data(), kept.size);
}

// The shortest text that takes the cursor from where the terminal has it to (row, column).
std::string cursorMove(const TerminalHost& host, int row, int column, bool mayRewrite) {
    const TerminalCaps& caps = *host.caps;
    const int fromRow = host.drawnCursorRow, fromColumn = host.drawnCursorColumn;
    if (fromRow < 0 || fromColumn < 0) return cursorAddressText(host, row, column);
    std::string candidate;
    if (row == fromRow) {
        candidate = moveAlongRow(host, row, fromColumn, column, mayRewrite);
    } else if (row == fromRow + 1 && !caps.cursorDown.empty() && fromRow != host.regionBottom) {
        // cud1 is a line feed on most terminals, sent as it is in raw mode: it scrolls only
        // from the bottom of the scroll region, or of the screen, which is never left this way.
        candidate = caps.cursorDown;
        if (column != fromColumn) {
            const std::string along = moveAlongRow(host, row, fromColumn, column, mayRewrite);
            candidate = along.empty() ? std::string{} : candidate + along;
        }
    }
    if (!candidate.empty() && candidate.size() <= caps.shortestAddress) return candidate;
    const std::string address = cursorAddressText(host, row, column);
    if (!candidate.empty() && candidate.size() < address.size()) return candidate;
    return address;
}

// The cursor a few cells short of `column` on its row: writing those cells again as they are
// is the shortest move there is. False when they cannot simply be written again.
bool rewriteUpTo(TerminalHost& host, int row, int column) {
    constexpr int mostCells = 3;  // no escape sequence is shorter than this
    const int from = host.drawnCursorColumn;
    if (host.drawnCursorRow != row || from >= column || column - from > mostCells) return false;
    const std::string again = rewrittenCells(host, row, from, column);
    if (again.size() != static_cast<std::size_t>(column - from)) return false;  // one byte a cell, or nothing
    host.output += again;
    host.drawnCursorColumn = column;
    return true;
}

}  // namespace

void forgetCursor(TerminalHost& host) {
    host.drawnCursorRow = -1;
    host.drawnCursorColumn = -1;
}

void forgetTerminalState(TerminalHost& host) {
    forgetCursor(host);
    host.drawnAttr = -1;
}

// csr for rows top..bottom of the page, formatted once.
std::string regionText(const TerminalHost& host, int top, int bottom) {
    if (host.caps->regionForm.known) return formattedTwoNumbers(host.caps->regionForm, top, bottom);
    std::string& text = (*host.caps->formattedRegion)[static_cast<std::size_t>(top * screenRows + bottom)];
    if (text.empty()) text = formattedCap(host.caps->scrollRegion, top, bottom);
    return text;
}

// A scroll region is left set while one band of rows keeps scrolling, so that each new
// line costs a line feed; it is put back to the whole screen when the screen goes quiet,
// before anything else scrolls, and when the program ends.
void restoreScrollRegion(TerminalHost& host) {
    if (host.regionTop < 0) return;
    host.output += host.rows <= screenRows ? regionText(host, 0, host.rows - 1)
                                           : formattedCap(host.caps->scrollRegion, 0, host.rows - 1);
    host.regionTop = -1;
    host.regionBottom = -1;
    forgetCursor(host);  // setting the region homes the cursor on most terminals
}

void clearScreen(TerminalHost& host) {
    restoreScrollRegion(host);
    host.output += host.caps->resetAttributes;
    host.output += host.caps->clearScreen;
    forgetTerminalState(host);
}

void moveCursor(TerminalHost& host, int row, int column) {
    if (host.drawnCursorRow == row && host.drawnCursorColumn == column) return;
    if (row == host.drawnCursorRow && (host.caps->moveInStandout || host.drawnAttr < 0)) {
        // Back over the mark, or to the start of the row: one byte, nothing is shorter.
        const std::string* quick = column == host.drawnCursorColumn - 1 ? &host.caps->cursorLeft
                                   : column == 0                          ? &host.caps->carriageReturn
                                                                          : nullptr;
        if (quick != nullptr && quick->size() == 1) {
            host.output += *quick;
            host.drawnCursorColumn = column;
            return;
        }
    }
    std::string move = cursorMove(host, row, column, true);
    const bool rewrites = row == host.drawnCursorRow && column > host.drawnCursorColumn &&
                          move == rewrittenCells(host, row, host.drawnCursorColumn, column);
    if (!rewrites && !host.caps->moveInStandout && host.drawnAttr >= 0) {
        host.output += host.caps->resetAttributes;
        host.drawnAttr = -1;
        move = cursorMove(host, row, column, false);
    }
    host.output += move;
    host.drawnCursorRow = row;
    host.drawnCursorColumn = column;
}

void setAttribute(TerminalHost& host, std::uint8_t attr) {
    if (host.drawnAttr == attr) return;
    constexpr int brightOrBlink = 0x88;
    if (host.colour && host.drawnAttr >= 0 && host.drawnAttr < shadeAttr(1) && ((host.drawnAttr | attr) & brightOrBlink) == 0) {
        // From plain colours to plain colours: only what differs, no reset.
        const int was = host.drawnAttr;
        if ((attr & 7) != (was & 7)) host.output += host.caps->foreground[attr & 7];
        if ((attr & 0x70) != (was & 0x70)) host.output += host.caps->background[(attr >> 4) & 7];
    } else {
        host.output += host.caps->attributeText[attr];
    }
    host.drawnAttr = attr;
}

// the wrap (xenl); without it that cell is left alone.
bool cellScrolls(const TerminalHost& host, int row, int column) {
    return row == host.rows - 1 && column == host.columns - 1 && host.caps->autoMargins &&
           !host.caps->eatNewlineGlitch;
}

void drawCell(TerminalHost& host, int row, int column, const Cell& cell) {
    if ((host.drawnCursorRow != row || host.drawnCursorColumn != column) && !rewriteUpTo(host, row, column))
        moveCursor(host, row, column);
    if (isShadeCell(cell)) {  // a blank in the shade's background
        if (host.drawnAttr < shadeAttr(1)) host.output += host.caps->resetAttributes;  // a page attribute's parts
        if (host.drawnAttr != shadeAttr(cell.attr)) host.output += host.caps->shadeText[std::min<std::size_t>(cell.attr, shadeLevels)];
        host.drawnAttr = shadeAttr(cell.attr);
        host.output.push_back(' ');
    } else {
        setAttribute(host, cell.attr);
        if (cell.ch >= ' ' && cell.ch < 0x7F)  // printable ASCII is itself in code page 437
            host.output.push_back(static_cast<char>(cell.ch));
        else
            host.output += host.caps->glyph[cell.ch];
    }
    if (column + 1 < host.columns) {
        host.drawnCursorColumn = column + 1;
    } else {  // at the margin: wrapped, or waiting to wrap
        host.drawnCursorRow = -1;
        host.drawnCursorColumn = -1;
    }
}
