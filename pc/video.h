// Text video of the emulated PC: colour pages 0 and 1 and the monochrome adapter's memory,
// each 80x25 cells; the page written to and the page shown; a cursor per page and whether
// the cursor is shown; the current colour; cells the program lays over the shown page.
//
// Two sets of services work on the page written to:
// - the BIOS services (0-based rows and columns), which the window writer uses;
// - the console text output (the menu, the dialogs and the status lines), which writes
//   at the cursor in the current colour, wraps at column 80 and scrolls at the bottom.
// Nothing here touches a terminal: host/ draws the shown page.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/cell.h"

struct VideoPage {
    CellArray cells{};
    int cursorRow = 0;
    int cursorColumn = 0;
    int markCell = -1;  // the cell of a write position's mark (row * 80 + column), or -1
    RowSet rowsChanged = allRows;  // rows written since the terminal last took them
    ScrollHint scrolled{true};     // ... and how they moved
};

// Cells shown in place of the shown page's own, which stay as they are underneath: a view the
// program lays over part of the screen and lifts again, so that lifting it shows the page
// exactly as it was written meanwhile.
struct VideoOverlay {
    CellArray cells{};
    std::array<bool, screenCells> covers{};  // the cells shown from `cells`
    RowSet rowsCovered = 0;  // rows with any cell covered
    RowSet rowsWhole = 0;    // ... and those covered from end to end
    RowSet rowsChanged = 0;  // rows whose covering changed since the terminal last took them
    CellArray composed{};    // the page with the overlay over it, made for each draw while up
};

struct Video {
    VideoPage colourPages[2]{};  // colour adapter: text pages 0 and 1
    VideoPage monoMemory{};      // monochrome adapter: its single page at segment 0xB000
    bool monochrome = false;     // which adapter is fitted; fixed at start-up
    int writtenPage = 0;         // colour adapter only
    int shownPage = 0;           // colour adapter only
    bool cursorShown = true;
    std::uint8_t colour = 0x07;  // attribute of console text: foreground + 16 * blink, background << 4
    VideoOverlay overlay;        // over whichever page is shown
};

inline VideoPage& pageWritten(Video& video) {
    return video.monochrome ? video.monoMemory : video.colourPages[video.writtenPage];
}
const VideoPage& pageShown(const Video& video);
VideoPage& pageShown(Video& video);

// The program wrote the page's cells itself: every row may differ, and none moved as a whole.
inline void pageRewritten(VideoPage& page) {
    page.rowsChanged = allRows;
    page.scrolled = ScrollHint{};
}

// Selects the page written to and the page shown (ignored on a monochrome adapter).
void selectPage(Video& video, int page);

// Colour as the PC text modes number it: foreground 0-31 (16 added blinks), background 0-7.
void setColour(Video& video, int foreground, int background);
std::uint8_t colourAttribute(int foreground, int background);

// --- BIOS services -------------------------------------------------------------------------
inline void biosSetCursor(Video& video, int row, int column) {
    VideoPage& page = pageWritten(video);
    page.cursorRow = row < 0 ? 0 : row >= screenRows ? screenRows - 1 : row;
    page.cursorColumn = column < 0 ? 0 : column >= screenColumns ? screenColumns - 1 : column;
}
// Scrolls the rectangle up by `lines`, filling with blanks of `fillAttr`; 0 lines clears it.
void biosScrollUp(Video& video, int lines, std::uint8_t fillAttr, int top, int left, int bottom, int right);
// Writes `count` copies from the cursor on, without moving the cursor.
void biosWriteCharAttr(Video& video, std::uint8_t ch, std::uint8_t attr, int count);
void biosWriteCharRun(Video& video, std::uint8_t ch, int count);
// Inline: the window writer writes every received character, and its mark, through it.
inline void biosWriteChar(Video& video, std::uint8_t ch, int count = 1) {
    if (count != 1) return biosWriteCharRun(video, ch, count);
    VideoPage& page = pageWritten(video);
    page.cells[static_cast<std::size_t>(page.cursorRow * screenColumns + page.cursorColumn)].ch = ch;
    page.rowsChanged |= rowBit(page.cursorRow);
}
// The cell at the cursor marks where text goes on: the terminal may show its changes a
// moment late while text streams in.
inline void markWritePosition(Video& video) {
    VideoPage& page = pageWritten(video);
    page.markCell = page.cursorRow * screenColumns + page.cursorColumn;
}

// --- overlay ---------------------------------------------------------------------------
// Shows `count` cells from (row, column) on, along the row, instead of the shown page's.
void overlayCover(Video& video, int row, int column, const Cell* cells, int count);
// Uncovers every cell, or those of one row: the shown page shows as it is there.
void overlayLift(Video& video);
void overlayLiftRow(Video& video, int row);
inline bool overlayActive(const Video& video) { return video.overlay.rowsCovered != 0; }
// What the screen shows: the shown page itself, or composed with the overlay in `scratch`.
const CellArray& shownCells(const Video& video, CellArray& scratch);

// --- console text output -------------------------------------------------------------------
void consoleClear(Video& video);                      // current colour, cursor to the top left
void consoleLocate(Video& video, int row1, int column1);  // 1-based
void consoleWrite(Video& video, std::string_view text);   // every byte as its glyph
void consoleNewLine(Video& video);                        // CR LF
void consoleWriteLine(Video& video, std::string_view text);
void consoleShowCursor(Video& video, bool shown);
