// What the ways of keying share with host/ptt.cpp, and nothing above host/ sees: each way's
// open, keying and close (a serial port's modem lines in host/pttserial.cpp, the rig-control
// library in host/pttrig.cpp, the rig daemon in host/pttdaemon.cpp), and the record of what
// the radio was told.
#pragma once

#include <string>
#include <string_view>

#include "host/ptt.h"

// A whole decimal number from `low` to `high`.
bool pttReadNumber(std::string_view text, int low, int high, int& out);

// What became of telling the radio `on`: known when it took it, and then no longer perhaps
// keyed once an unkey is confirmed.
void pttTold(PttControl& ptt, bool on, Failure err);

// --- a serial port's modem line ----------------------------------------------------------------
Failure pttSerialOpen(PttControl& ptt);
Failure pttSerialSet(PttControl& ptt, bool on);
void pttSerialClose(PttControl& ptt);  // both lines lowered, the port closed

// --- the rig-control library, loaded when first needed ---------------------------------------------
bool pttRigLibraryLoads();
bool pttRigModelKnown(int model);
std::string pttRigErrorText(int code);  // the library's words for its code
Failure pttRigFailure(PttControl& ptt, int code);  // pttRigRefused, the code kept
Failure pttRigOpen(PttControl& ptt);
Failure pttRigSet(PttControl& ptt, bool on);
Failure pttRigUnkeyAtClose(PttControl& ptt);  // the library's waits shortened to the close's bound
// The dial and mode read when due and the transmitter is not keyed; a radio that cannot tell
// is given up.
void pttRigReadDial(PttControl& ptt);
void pttRigClose(PttControl& ptt);

// --- the rig daemon over TCP -----------------------------------------------------------------------
Failure pttDaemonOpen(PttControl& ptt);  // looked up, connected and unkeyed within waitBoundMs
Failure pttDaemonSet(PttControl& ptt);   // towards ptt.wanted
int pttDaemonWatchFd(const PttControl& ptt, short& events, int& dueMs);
void pttDaemonService(PttControl& ptt);
Failure pttDaemonClose(PttControl& ptt);  // the last unkey, within closeBoundMs
void pttDaemonHangUp(PttControl& ptt);
