// SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGCONT and SIGTSTP as events of the event wait: they are
// blocked at all other times and let through only while the program waits (ppoll with
// signalsWaitMask), where a handler notes them and the wait ends. SIGPIPE is ignored, so a
// dead printer command is a failed write, not a death; SIGXFSZ too, so a file past the size
// limit is a failed write (EFBIG) that takes the orderly way out.
#pragma once

#include <csignal>

#include "base/failure.h"

struct SignalWatch {
    bool started = false;
    sigset_t waitMask{};  // the signal mask while waiting: the six let through
};

// Blocks the six signals and installs their handler.
Failure signalsStart(SignalWatch& watch);
// Returns the next signal noted, or 0 when none is.
int signalsTake(SignalWatch& watch);
// The mask to wait with, or nullptr when the watch was never started (signals keep their
// default effects).
const sigset_t* signalsWaitMask(const SignalWatch& watch);
