// The host objects the emulated PC owns and nothing above pc/ sees: the terminal it draws on
// and reads keys from, the signals it waits for, and the line behind COM1: a serial port, or
// a line of tones. Included by pc/ and the tests only.
#pragma once

#include "host/serialport.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "pc/pc.h"
#include "tu/audioline.h"

struct PcHost {
    TerminalHost terminal;  // draws the shown page and delivers key bytes
    SignalWatch signals;    // SIGTERM, SIGHUP, SIGINT, SIGWINCH and SIGCONT as events
    SerialPort serial;      // behind COM1 for a serial device
    AudioLine audio;        // behind COM1 for "audio:" and "wav:" devices
};
