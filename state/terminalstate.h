// TerminalState: the one record every part of the program works on, created at start-up
// and kept until the program ends. The defaults of a new run are set in one place,
// setStartUpDefaults(); a default-constructed record is all flags false, numbers zero and
// texts empty. It lives below every mode, beside the entry names (state/entry.h), so that
// the modes share it without reaching up into app/.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/cell.h"
#include "contact/contact.h"
#include "contact/logbook.h"
#include "pc/pc.h"

// The window writer's record of one text window of the terminal screen (0-based rows).
struct Window {
    int topRow = 0;
    int bottomRow = 0;
    int leftColumn = 0;
    int rightColumn = 79;
    int cursorRow = 0;     // where the next character goes
    int cursorColumn = 0;
};

// The look-back's record of the upper window (screen/history.h): the lines that scrolled out
// of it in this run, kept as the cells they showed, and the view of them over the window.
using HistoryLine = std::array<Cell, screenColumns>;
struct History {
    // Line n of the run (0 for the first that scrolled out) is ring[n % historyCapacity] for
    // as long as it is among the last historyCapacity added.
    std::vector<HistoryLine> ring;  // grows to historyCapacity, then wraps
    long long added = 0;            // lines added in the run
    bool shown = false;             // the view shows over the live page
    long long top = 0;              // the run's line number at the view's top row
    int windowRowsKept = 0;         // the window's top rows in the ring already (an over came after them)
};

inline constexpr int typeAheadLines = 51;  // indices 0 to 50

// The waterfall below the PC screen (screen/waterfall.h): the rows kept, newest first, each
// column's level in dB in the frame `lowHz` + `columnHz` * column; the noise floor the shades
// start from.
struct Waterfall {
    std::deque<std::array<float, screenColumns>> rows;
    double lowHz = 0, columnHz = 0;
    double floorDb = 0;
};

struct TerminalState {
    // --- serial line: code, speed and state ---------------------------------------------
    std::uint8_t divisorHigh = 0;   // Baudot divisor latch, high and low byte
    std::uint8_t divisorLow = 0;
    std::string speedLabel;         // Baudot speed on the status line, 6 characters
    bool asciiMode = false;         // false: Baudot
    std::string asciiParams;        // ASCII device parameters: speed,parity,data bits,stop bits
    bool lineOpen = false;          // open for receive
    std::uint8_t savedIer = 0;      // interrupt-enable register kept during a divisor write

    // --- receive mode ---------------------------------------------------------------------
    bool ignoreCr = false;          // received CR dropped, LF ends the line
    bool printerOn = false;         // copy to the printer (file 2 open)
    bool captureOn = false;         // copy to the capture file (file 4 open)
    bool unshiftOnSpace = false;    // a received space or LF returns to letters
    bool menuRequested = false;
    bool transmitRequested = false;
    std::string tuningLevelsShown;  // a line of tones: its indicator's cells as last written,
    std::string tuningToneShown;    // ... both parts (screen/tuning.h)
    std::string radioShown;         // ... and the radio's frequency on the divider
    int tuningQuarter = -1;         // ... and the quarter second of its last refresh
    Waterfall waterfall;

    // --- Baudot shift states --------------------------------------------------------------
    std::int16_t rxFigures = 0;     // 0 letters, 1 figures: the column of baudotToAscii
    bool txFigures = false;         // the last shift sent was FIGS

    // --- display --------------------------------------------------------------------------
    bool monochrome = false;

    // --- operator settings ----------------------------------------------------------------
    std::string receiveFileName;    // the capture file
    std::string transmitFileName;   // sent by F3 in transmit mode
    std::string cqMessage;
    std::string deMessage;
    std::string timeZone;
    std::string tempMessage;
    std::string headerMessage;      // with its CR
    bool headerEnabled = false;
    std::string trailerMessage;     // with its CR
    bool trailerEnabled = false;

    // --- type-ahead buffer ----------------------------------------------------------------
    std::array<std::string, typeAheadLines> typeAhead{};
    std::int16_t typeAheadIndex = 0;  // the line being filled

    // --- special ASCII parameters, as last typed or read ----------------------------------
    std::string parmSpeed;
    std::string parmParity;
    std::string parmDataBits;
    std::string parmStopBits;

    std::string lineFeed;           // the one-character text LF

    // --- window writer --------------------------------------------------------------------
    Window upperWindow;
    Window lowerWindow;
    std::array<std::uint8_t, 4000> monoSaveArea{};  // the terminal screen while the menu shows

    // --- look-back of the upper window (receive mode) -------------------------------------
    History history;

    // --- the contact under way, and the log -----------------------------------------------
    Contact contact;
    ContactEdit contactEdit;
    LogBook log;
    std::string myCall;             // --mycall; empty: the last word of the "de" text
    std::string contactShown;       // the divider's contact cells as last written
    std::string overSent;           // what transmit mode has echoed since it began: for the history
    std::string overStartedUtc;     // ... and when it began, HHMM
    std::string keyedShown;         // the status bar's keyed time as last written

    // --- the emulated PC the program runs on ----------------------------------------------
    Pc pc;
};

// Sets the start-up values of a run on a record fresh from construction.
void setStartUpDefaults(TerminalState& t);
