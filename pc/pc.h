// The emulated PC as one record: the devices the program believes it runs on, and the
// machine-level services that need more than one of them (starting and leaving the machine,
// reading a key, the beep, the event wait). The program's only view of the machine: the host
// objects behind it (the terminal, the signals, the line behind COM1) are held in PcHost, which
// only pc/ (pc/pchost.h) and the tests see.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "pc/comport.h"
#include "pc/dosfiles.h"
#include "pc/keyboard.h"
#include "pc/printer.h"
#include "pc/video.h"
#include "tu/toneoptions.h"

struct Pc {
    Video video;
    Keyboard keyboard;
    DosFiles dos;
    Printer printer;
    ComPort com;
    long beeps = 0;       // how many beeps were sounded, for tests
    long long lastLookMs = 0;  // when a long send last drew the screen and took input
    std::unique_ptr<struct PcHost> host;  // the terminal, the signals, the line behind COM1: pc/pchost.h

    Pc();
    ~Pc();
    Pc(Pc&& other) noexcept;
    Pc& operator=(Pc&& other) noexcept;  // the host objects move in place: references to them stay good
};

// The sound cards an operator can choose for "audio:", as --list-audio shows them: a name
// and the card's own words a device, one a line. Fails when the sound library cannot be
// loaded, with `text` its words.
Failure pcAudioDeviceList(std::string& text);
// The text of --ptt can be used; false with `reason` in words.
bool pcPttTextValid(std::string_view text, std::string& reason);
// Before pcStartLine: how a line of tones ("audio:" or "wav:" device) is to run.
void pcSetAudioLine(Pc& pc, const AudioLineOptions& options);
// At start-up, before the terminal is taken over: opens and locks the line behind COM1 for
// the run, a serial port or a line of tones by com.device's name.
Failure pcStartLine(Pc& pc);
// Watches the signals and takes over the terminal on `inputFd`/`outputFd` (outputFd -1: draw
// nothing). Fails with the signals' errno or terminalStart's failure; the line is shut then.
Failure pcStart(Pc& pc, int inputFd, int outputFd);
// The one-line report of pcStart's failure `err`, naming the signals when they failed.
std::string pcStartFailureText(Failure err);
// The terminal shows colours.
bool pcShowsColour(const Pc& pc);
// Leaves the terminal for good: the shown page drawn as it stands, the terminal given back
// with the cursor below the last line that holds text. True when the cursor is known to be at
// the start of a free line (else a report needs a line of its own).
bool pcFinish(Pc& pc);
// What the line says once closed, for standard error after the exit's report: a transmitter
// it may have left keyed; empty when nothing.
std::string pcClosingWarning(Pc& pc);
// The report for the way out an interruption takes: "stopped by" and the signal, or nothing
// when the terminal hung up.
std::string interruptionReport(const ProgramInterrupted& interrupted);

// Reads a key without waiting from the program's point of view: empty when none is there.
// When nothing at all is waiting, the screen is drawn and the machine sleeps until a key,
// a received byte, a signal, room at the printer or the next second of the clock, then answers.
// `timeoutMs` (not -1): the sleep ends by then at the latest, for a display that changes
// more often than the clock.
KeyText readKey(Pc& pc, int timeoutMs = -1);
// Polls until a key arrives; the key is consumed.
KeyText waitKey(Pc& pc);
// The answer to a yes/no question: y or Y is yes, and the next key whichever it is (F11 and
// F12 too, which elsewhere never reach the program) is the answer.
bool answeredYes(Pc& pc);
// Discards every key typed so far, including bytes still on their way from the terminal.
void flushKeyboard(Pc& pc);
void setCapsLock(Pc& pc, bool on);
// Mouse events (see mouseKey) reach the program as keys only while it wants them; those still
// waiting are dropped when it stops wanting them.
void wantMouse(Pc& pc, bool on);
// The 800 Hz beep: the terminal's bell.
void beep(Pc& pc);

// --- Below the PC screen, on a terminal taller than 25 rows --------------------------------
// How many rows the terminal has there (0: none, and nothing is ever drawn there); and what
// they show from the next draw on, 80 cells a row from the first (none: the terminal's blank).
int pcRowsBelow(const Pc& pc);
void pcShowBelow(Pc& pc, std::vector<Cell> cells);
// ... the same, when its first `rows` rows are those shown last moved down `by` rows.
void pcShowBelowMoved(Pc& pc, std::vector<Cell> cells, int rows, int by);
// What the terminal can show there: shade cells (base/cell.h) in 256 colours; the PC's eight
// background colours; or characters alone (no colours, or an ASCII locale, where the block
// glyphs are stand-ins too).
enum class BelowColours { characters, eight, many };
BelowColours pcBelowColours(const Pc& pc);

// Draws the shown page, then sleeps until an event or `timeoutMs` (-1: the next second of
// the clock) and takes in what arrived. Throws ProgramInterrupted on SIGTERM, SIGHUP or
// SIGINT, and when the terminal has gone.
void waitForEvent(Pc& pc, int timeoutMs = -1);
// The same with a wait in microseconds (-1: the next second of the clock).
void waitForEventUs(Pc& pc, long long timeoutUs);
// Waits in the event wait until the printer has taken its whole queue or has failed (it fails
// by itself when stuck); answers the failure, 0 when all was taken.
Failure flushPrinter(Pc& pc);
// Takes in keys, received bytes and signals that are ready, without waiting.
void takeInput(Pc& pc);

// --- COM1's waits, all of them in the event wait -------------------------------------------

// A received character is waiting on file 1, so lineRead answers without waiting (what has
// arrived is taken in first).
bool lineWaiting(Pc& pc);
// The next received character, waiting in the event wait for one; or, instead, a pending
// report; Failed when the port has failed or the line is not open.
ComRead lineRead(Pc& pc, std::uint8_t& ch);
// Sends the bytes as they are, each taken only while fewer than two are unsent (COM1's holding
// register), waiting in the event wait meanwhile. False
// when the port fails, or when the transmitter's stop was pressed (nothing more is written then).
bool lineWrite(Pc& pc, std::string_view bytes);
// Closes file 1: waits in the event wait until everything written has left the queue, then
// as comClose. Closing a closed line does nothing.
void lineClose(Pc& pc);
// For long sends on a line that never makes the writer wait: every 100 ms or so, draws the
// screen and takes in keys, received bytes and signals without waiting (so may throw
// ProgramInterrupted). Cheap otherwise.
void stayResponsive(Pc& pc);
