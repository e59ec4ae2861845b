// The Linux terminal the program runs in: raw mode, the drawing of the emulated PC's shown
// page at the top left, the bell, and the key bytes. Drawing compares the page with what
// was last drawn and sends only the difference. A terminal smaller than 80x25 shows a
// one-line notice instead, until it is large enough again.
//
// Without a terminal (outputFd -1) nothing is drawn and keys still come from inputFd, so
// tests run the whole program on a pipe.
#pragma once

#include <string>
#include <termios.h>
#include <vector>

#include "host/keydecoder.h"
#include "pc/cell.h"

struct TerminalCaps;  // terminfo strings, host/terminal.cpp only

struct TerminalHost {
    int inputFd = -1;   // key bytes: the terminal, a pipe, or -1
    int outputFd = -1;  // the screen, or -1 to draw nothing
    bool started = false;
    bool rawMode = false;
    termios savedMode{};
    int modeFd = -1;              // the descriptor whose mode was changed
    int savedInputFlags = -1;     // inputFd's file status flags before O_NONBLOCK
    bool colour = true;           // the terminal shows colours
    bool blink = true;            // ... and blinking text
    int rows = 25, columns = 80;  // its size
    KeyDecoder decoder;
    long long pendingSince = 0;   // ms (monotonic) when the decoder's pending bytes arrived

    CellArray drawn{};            // what the terminal shows now
    bool drawnValid = false;      // false: redraw everything
    int drawnCursorRow = -1, drawnCursorColumn = -1;  // where the terminal's cursor is; -1 unknown
    bool drawnCursorShown = true;
    int drawnAttr = -1;           // attribute last set on the terminal; -1 unknown
    int noticeRows = -1, noticeColumns = -1;  // size the too-small notice was shown for
    bool outputLost = false;      // a write failed for good: the terminal is gone
    std::string output;           // bytes not yet written
    long long bytesWritten = 0;   // to the terminal, for benchmarks
    TerminalCaps* caps = nullptr;
};

// Takes over the terminal on `inputFd`/`outputFd`: raw mode (Ctrl-C, Ctrl-S, Ctrl-Q and
// Ctrl-Z are keys), terminfo, the screen cleared. Returns false with `error` on failure.
bool terminalStart(TerminalHost& host, int inputFd, int outputFd, std::string& error);
// Draws `cells` with the cursor at (row, column) when `cursorShown`.
void terminalDraw(TerminalHost& host, const CellArray& cells, int cursorRow, int cursorColumn, bool cursorShown);
// The terminal changed its size: read it again and redraw at the next terminalDraw.
void terminalResized(TerminalHost& host);
void terminalBeep(TerminalHost& host);
// Gives the terminal back as it was: attributes reset, cursor shown and left at (row, column)
// of the last screen, which stays readable; original mode restored. Safe to call twice.
void terminalStop(TerminalHost& host, int cursorRow, int cursorColumn);

// Reads the key bytes that are ready and appends the decoded keys. Returns false when the
// input has ended (the terminal is gone).
bool terminalReadKeys(TerminalHost& host, std::vector<KeyText>& keys);
// Milliseconds until pending bytes count as typed alone; -1 when nothing is pending.
int terminalKeyPauseMs(const TerminalHost& host);
// Turns pending bytes into keys once their pause has passed.
void terminalKeyPause(TerminalHost& host, std::vector<KeyText>& keys);
