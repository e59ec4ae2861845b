// The emulated PC as one record: the devices the program believes it runs on, and the
// machine-level services that need more than one of them (reading a key, the beep, the
// event wait). The program reaches the terminal and the serial port only through here.
#pragma once

#include <cstdint>

#include "host/signals.h"
#include "host/terminal.h"
#include "pc/comport.h"
#include "pc/dosfiles.h"
#include "pc/keyboard.h"
#include "pc/printer.h"
#include "pc/video.h"

struct Pc {
    Video video;
    Keyboard keyboard;
    DosFiles dos;
    Printer printer;
    ComPort com;
    TerminalHost terminal;  // draws the shown page and delivers key bytes
    SignalWatch signals;    // SIGTERM, SIGHUP, SIGINT and SIGWINCH as events
    long beeps = 0;         // how many beeps were sounded, for tests
};

// Reads a key without waiting from the program's point of view: empty when none is there.
// When nothing at all is waiting, the screen is drawn and the machine sleeps until a key,
// a received byte, a signal, room at the printer or the next second of the clock, then answers.
KeyText readKey(Pc& pc);
// Polls until a key arrives; the key is consumed.
KeyText waitKey(Pc& pc);
// Discards every key typed so far, including bytes still on their way from the terminal.
void flushKeyboard(Pc& pc);
void setCapsLock(Pc& pc, bool on);
// The 800 Hz beep: the terminal's bell.
void beep(Pc& pc);

// Draws the shown page, then sleeps until an event or `timeoutMs` (-1: the next second of
// the clock) and takes in what arrived. Throws ProgramInterrupted on SIGTERM, SIGHUP or
// SIGINT, and when the terminal has gone.
void waitForEvent(Pc& pc, int timeoutMs = -1);
// Waits in the event wait until the printer has taken its whole queue or has failed (it fails
// by itself when stuck); answers the failure, 0 when all was taken.
int flushPrinter(Pc& pc);
// Takes in keys, received bytes and signals that are ready, without waiting.
void takeInput(Pc& pc);
