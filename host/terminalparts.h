// What the files of the terminal share and nothing above host/ sees: the capabilities as
// drawing needs them (host/terminalcaps.cpp), the output queue and descriptors
// (host/terminalio.cpp), and cursor motion and attributes (host/terminalmotion.cpp), used by
// the renderer (host/terminalrender.cpp) and the key reader (host/terminalkeys.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/terminal.h"

// A formatted cup kept in place, for a cup of no plain form: 2000 of them in 32 KiB where as
// many strings take 64 KiB.
struct ShortCap {
    static constexpr std::uint8_t unformatted = 0, tooLong = 0xFF;
    std::array<char, 15> text{};
    std::uint8_t size = unformatted;  // else the length of `text`, or tooLong to format each time
};

// A cap that is PREFIX%i%p1%dMIDDLE%p2%dSUFFIX, as cup and csr are on nearly every terminal:
// formatted here, so neither terminfo's interpreter nor a cache of what it made is needed.
struct TwoNumbers {
    bool known = false;  // the cap has that form
    std::string prefix, middle, suffix;
};

// The capabilities in the form drawing needs them, padding removed, looked up once.
struct TerminalCaps {
    std::string cursorAddress;  // cup, still to be formatted
    TwoNumbers addressForm;     // cup's, when it has that form; else, by cell, as first used:
    std::unique_ptr<std::array<ShortCap, screenCells>> formattedAddress;
    std::string clearScreen, resetAttributes, cursorNormal, cursorInvisible;
    std::string carriageReturn, cursorLeft, cursorDown;  // shorter moves; may be empty
    std::array<std::string, screenColumns> columnAddress;  // hpa for each column, formatted once
    std::size_t shortestAddress = 0;  // no formatted cup is shorter
    std::string scrollRegion, scrollForward;  // csr and ind: scrolling a band of rows
    TwoNumbers regionForm;  // csr's, when it has that form; else, by top and bottom row, as first used:
    std::unique_ptr<std::array<std::string, screenRows * screenRows>> formattedRegion;
    std::string deleteLine, insertLine;       // dl1 and il1: the same where csr is missing
    bool backColourErase = false;             // bce: scrolled-in blanks take the set background
    bool autoMargins = false;
    bool eatNewlineGlitch = false;  // xenl: the last column can be written without scrolling
    bool moveInStandout = false;    // msgr
    bool linuxConsole = false;
    std::array<std::string, 256> attributeText;  // sgr0 and what sets each PC attribute
    std::array<std::string, 8> foreground, background;  // colour terminals: setaf and setab by PC colour
    std::array<std::string, 256> glyph;  // what shows each PC byte, in the locale's charset
    std::string enableLineDrawing;       // enacs
    std::string scrollReverse;           // ri: the region scrolls down, the cursor on its top row
    std::array<std::string, shadeLevels + 1> shadeText;  // a background of 256 by shade (after sgr0)
};

constexpr int finalOutputMs = 500;
// drawnAttr while a shade's background is set: past every PC attribute.
constexpr int shadeAttr(int level) { return 256 + level; }  // how long leaving waits for a terminal that does not read

inline bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
inline auto rowOf(const CellArray& cells, int row) { return cells.begin() + row * screenColumns; }

// --- host/terminalcaps.cpp: terminfo for $TERM. Fails with failureTermNotSet,
// failureNoTerminfo, failureTermUnknown or failureTermCannotDraw; freeCaps then.
Failure loadCaps(TerminalHost& host);
// Gives the terminfo entry and the caps back; safe when none are loaded.
void freeCaps(TerminalHost& host);
// `cap` with its parameters filled in; empty when the terminal lacks it.
std::string formattedCap(const std::string& cap, int first, int second = 0);
TwoNumbers twoNumbersOf(std::string_view cap);
// What formattedCap makes of the cap `form` was read from.
std::string formattedTwoNumbers(const TwoNumbers& form, int first, int second);

// --- host/terminalio.cpp: none of these fail; a write the terminal refuses for good sets
// outputLost, and nothing is drawn after it.
// Started, with a screen and its caps, and the screen not lost.
bool canDraw(const TerminalHost& host);
// The terminal's size; 80x25 when it cannot tell.
void readSize(TerminalHost& host);
// Writes what the terminal takes now; the rest stays queued for the event wait.
void flushOutput(TerminalHost& host);
// The queue gets `withinMs` to go, no more.
void waitOutput(TerminalHost& host, int withinMs);

// --- host/terminalmotion.cpp: each appends to the output queue, and none fails.
// The cursor's place (and the attribute set) count as unknown: the next move is an address.
void forgetCursor(TerminalHost& host);
void forgetTerminalState(TerminalHost& host);
// csr for rows top..bottom, formatted once.
std::string regionText(const TerminalHost& host, int top, int bottom);
// The scroll region back to the whole screen, if one was left set.
void restoreScrollRegion(TerminalHost& host);
void clearScreen(TerminalHost& host);
// The shortest text that takes the cursor to (row, column).
void moveCursor(TerminalHost& host, int row, int column);
// Only what differs from the attribute the terminal has set.
void setAttribute(TerminalHost& host, std::uint8_t attr);
// Writing this cell would scroll the terminal (its last cell, without xenl).
bool cellScrolls(const TerminalHost& host, int row, int column);
// The cell's glyph in its attribute, the cursor moved there first.
void drawCell(TerminalHost& host, int row, int column, const Cell& cell);
