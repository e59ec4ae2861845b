// The Linux terminal the program runs in: raw mode, the drawing of the emulated PC's shown
// page at the top left, the bell, and the key bytes. Drawing compares the page with what
// was last drawn and sends only the difference: rows that moved up are scrolled by the
// terminal, cursor moves take the shortest form. A terminal smaller than 80x25 shows a
// one-line notice instead, until it is large enough again. On a taller terminal the rows
// below the page show what the program sets there (terminalSetBelow), drawn the same way.
//
// The terminal is opened again by its name, so that the file status flags are ours alone (a
// shell that clears O_NONBLOCK on its own description after job control cannot make a read
// block), and nothing ever waits on it: output it does not take at once stays queued, is
// written when the event wait finds it writable, and nothing new is drawn meanwhile.
// Glyphs follow the locale's character set: UTF-8, Latin-1 bytes, or ASCII stand-ins and
// the terminal's line-drawing set. Pasted text is told apart from typed keys (bracketed
// paste).
//
// Without a terminal (outputFd -1) nothing is drawn and keys still come from inputFd, so
// tests run the whole program on a pipe.
//
// Only terminalStart fails (a Failure, base/failure.h). Once started nothing fails: a
// terminal that refuses output for good is lost (outputLost), drawing stops, and the key
// read reports the input's end.
#pragma once

#include <array>
#include <string>
#include <termios.h>
#include <vector>

#include "base/cell.h"
#include "base/failure.h"
#include "base/keys.h"
#include "host/cp437.h"
#include "host/keydecoder.h"

struct TerminalCaps;  // terminfo strings: host/terminalparts.h

// Draws closer together than this make a stream: every change is drawn at once, except
// that the cell marking a write position (the mark that runs ahead of received text) waits
// until the stream pauses for this long, so that each character costs one byte.
inline constexpr int streamGapMs = 10;
// A scroll region left set for a stream of lines is put back with the first draw that comes
// this long after the one before it.
inline constexpr int settleGapMs = 500;

struct TerminalHost {
    int inputFd = -1;   // key bytes: the terminal, a pipe, or -1
    int outputFd = -1;  // the screen, or -1 to draw nothing
    bool started = false;
    bool rawMode = false;
    termios savedMode{};
    termios ownMode{};            // raw mode as set, to set again after job control
    int modeFd = -1;              // the descriptor whose mode was changed
    int ownFd = -1;               // the terminal opened again by name; -1 when that failed
    int savedInputFlags = -1;     // inputFd's file status flags before O_NONBLOCK
    int savedOutputFlags = -1;    // ... and outputFd's, when the terminal could not be opened again
    Charset charset = Charset::utf8;  // what the terminal's bytes mean: from the locale
    bool colour = true;           // the terminal shows colours
    bool blink = true;            // ... and blinking text
    bool manyColours = false;     // ... and 256 of them, for the shades below the page
    int rows = 25, columns = 80;  // its size
    KeyDecoder decoder;
    long long pendingSince = 0;   // ms (monotonic) when the decoder's pending bytes arrived

    CellArray drawn{};            // what the terminal shows now
    bool drawnValid = false;      // false: redraw everything
    int drawnCursorRow = -1, drawnCursorColumn = -1;  // where the terminal's cursor is; -1 unknown
    bool drawnCursorShown = true;
    bool cursorLookKnown = true;  // false: drawnCursorShown may be wrong, send it anyway
    int drawnAttr = -1;           // attribute last set on the terminal; -1 unknown
    RowSet rowsHeld = 0;          // rows left unlike the page by a held mark
    std::array<bool, screenRows> rowStale{};  // scrolled in with blanks unlike any cell
    int regionTop = -1, regionBottom = -1;    // scroll region left set while rows stream; -1 none
    long long lastDrawMs = -1;    // monotonic ms of the last draw that sent anything
    long long previousDrawMs = -1;  // ... and of the one before it
    int noticeRows = -1, noticeColumns = -1;  // size the too-small notice was shown for
    bool outputLost = false;      // a write failed for good: the terminal is gone
    std::string output;           // bytes not yet written: the terminal has not taken them
    RowSet rowsOwed = 0;          // rows a draw skipped while output was queued
    long long bytesWritten = 0;   // to the terminal, for benchmarks
    // The rows below the page on a terminal taller than it: the cells wanted there, 80 a row,
    // and what they show (a cell of character 0: the terminal's own blank).
    std::vector<Cell> below, belowDrawn;
    int belowMovedRows = 0, belowMovedBy = 0;  // the first rows below moved down since the last draw
    TerminalCaps* caps = nullptr;
};

// Takes over the terminal on `inputFd`/`outputFd`: raw mode (Ctrl-C, Ctrl-S, Ctrl-Q and
// Ctrl-Z are keys), terminfo, the screen cleared. Fails, leaving the terminal as it was, with
// failureScreenNotATerminal, a terminfo failure (failureTermNotSet, failureNoTerminfo,
// failureTermUnknown, failureTermCannotDraw), failureModeUnreadable or failureModeUnsettable;
// never a system error number; failureText says each to the operator. Starting a started
// terminal does nothing.
Failure terminalStart(TerminalHost& host, int inputFd, int outputFd);
// Draws `cells` with the cursor at (row, column) when `cursorShown`. `settleWhenQuiet`: after a
// quiet spell of settleGapMs, also what terminalSettle sends, in the same write.
// `markCell` (index into `cells`, or -1): a change there is held back while a stream runs.
// `rowsChanged`: the rows that may differ from the last call's `cells`; the others are taken
// as they were. `scrolled`: how rows moved since then, when the page knows. Returns the
// milliseconds until a held change is due, or -1 when none is held.
int terminalDraw(TerminalHost& host, const CellArray& cells, int cursorRow, int cursorColumn, bool cursorShown,
                 bool settleWhenQuiet = false, int markCell = -1, RowSet rowsChanged = allRows,
                 ScrollHint scrolled = {});
// Rows the terminal has below the page; 0 on exactly 25 rows, and while it shows the notice.
int terminalRowsBelow(const TerminalHost& host);
// What the rows below the page are to show from the next terminalDraw on, 80 cells a row
// from the first of them; cells past the end, and the rows the terminal does not have,
// are left (or made again) the terminal's own blank.
void terminalSetBelow(TerminalHost& host, std::vector<Cell> cells);
// ... the same, saying that its first `rows` rows are those of the last set moved down `by`
// rows (the terminal can do the same, and draw only the rows that came in at the top).
void terminalSetBelowMoved(TerminalHost& host, std::vector<Cell> cells, int rows, int by);

// True when the terminal already shows exactly this: a draw would send nothing.
bool terminalShows(const TerminalHost& host, const CellArray& cells, int cursorRow, int cursorColumn, bool cursorShown,
                   RowSet rowsChanged = allRows);
// The screen has gone quiet: a scroll region left set for a stream of lines is reset to
// the whole screen.
void terminalSettle(TerminalHost& host);
// The terminal changed its size: read it again and redraw at the next terminalDraw.
void terminalResized(TerminalHost& host);
// The bell, at once; nothing when nothing is drawn.
void terminalBeep(TerminalHost& host);
// Gives the terminal back as it was: attributes reset, cursor shown and left at (row, column)
// of the last screen, which stays readable (a row past the terminal's last one: a new line
// below it); original mode restored. Queued output gets a moment to go. Safe to call twice.
void terminalStop(TerminalHost& host, int cursorRow, int cursorColumn);

// The process is to stop (SIGTSTP): the terminal as terminalStop leaves it, its cells kept,
// until terminalResumed.
void terminalSuspend(TerminalHost& host);
// The process was stopped and has been continued: the terminal's modes are set again (the
// shell may have changed them) and everything is drawn anew at the next terminalDraw.
void terminalResumed(TerminalHost& host);
// Something else wrote to the terminal: everything is drawn anew at the next terminalDraw.
void terminalRedraw(TerminalHost& host);
// Output is queued that the terminal has not taken: wait for it to be writable, then
// terminalWriteOutput. terminalDraw draws nothing new until the queue is empty.
bool terminalOutputPending(const TerminalHost& host);
void terminalWriteOutput(TerminalHost& host);
// The terminal is too small: it shows the notice, not the page.
bool terminalShowsNotice(const TerminalHost& host);
// Leaves for good: `cells` drawn as they stand, then terminalStop with the cursor on the
// line below the last one that holds text. Returns true when the cursor is known to be at
// the start of a free line (else a report needs a line of its own).
bool terminalFinish(TerminalHost& host, const CellArray& cells);

// Reads the key bytes that are ready and appends the decoded keys. Returns false when the
// input has ended (the terminal is gone).
bool terminalReadKeys(TerminalHost& host, std::vector<KeyText>& keys);
// Milliseconds until pending bytes count as typed alone; -1 when nothing is pending.
int terminalKeyPauseMs(const TerminalHost& host);
// Turns pending bytes into keys once their pause has passed.
void terminalKeyPause(TerminalHost& host, std::vector<KeyText>& keys);
