// How a failure is reported. Below the program (host/, pc/) an operation that can fail
// answers a Failure, and the operator's words for it come from failureText (or from the
// device that knows the context, such as comOpenFailureText); the program's two ways out
// that no guard catches are thrown where they happen and caught once, in main(), which
// closes every file, restores the terminal and exits. Includes nothing of the project.
#pragma once

#include <string>
#include <string_view>

// The system's error number (errno), 0 for none; a failure the system has no number for is
// one of the negative codes below.
using Failure = int;

// --- failures without an errno --------------------------------------------------------------
// The serial line's open.
inline constexpr Failure failureNotALine = -1;     // not a terminal device, or a console
inline constexpr Failure failureOwnTerminal = -2;  // the terminal this program runs in
// A device parameter text the line cannot honour; the reason is the device's to say.
inline constexpr Failure failureDeviceTextRefused = -3;
// A rate that a line of tones cannot carry.
inline constexpr Failure failureTonesTooClose = -4;  // the shift is narrower than the baud rate
inline constexpr Failure failureTonesTooHigh = -5;   // the tones reach half the sample rate
// A library loaded when a path first needs it (host/sharedlibrary.h) that cannot be.
inline constexpr Failure failureNoSoundLibrary = -20;      // the sound card's
inline constexpr Failure failureNoSoundFileLibrary = -21;  // the sound files'
inline constexpr Failure failureLinkedStatically = -22;    // a static build loads none
// Taking over the terminal. The terminal type in their texts is $TERM, which is the one
// looked up.
inline constexpr Failure failureScreenNotATerminal = -10;
inline constexpr Failure failureTermNotSet = -11;
inline constexpr Failure failureNoTerminfo = -12;         // the database cannot be found
inline constexpr Failure failureTermUnknown = -13;        // not in the database
inline constexpr Failure failureTermCannotDraw = -14;     // no cursor addressing or clear
inline constexpr Failure failureModeUnreadable = -15;     // tcgetattr failed
inline constexpr Failure failureModeUnsettable = -16;     // tcsetattr failed

// The operator's words for `err`: the named code's text, or strerror(err).
std::string failureText(Failure err);

// A file or device failure outside every guard: `report` is the one line shown,
// naming the file or device and the system's error.
struct UnguardedFailure {
    std::string report;
};

// SIGTERM, SIGHUP or SIGINT from outside, or the terminal gone.
struct ProgramInterrupted {
    int signal;
};

// Throws UnguardedFailure with "`what`: failureText(err)".
[[noreturn]] void failUnguarded(std::string_view what, Failure err);
