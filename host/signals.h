// SIGTERM, SIGHUP, SIGINT and SIGWINCH as events on a descriptor, so that the event wait
// sees them; SIGPIPE ignored, so a dead printer command is a failed write, not a death.
#pragma once

struct SignalWatch {
    int fd = -1;
};

// Blocks the four signals and opens the descriptor. Returns false with errno set on failure.
bool signalsStart(SignalWatch& watch);
// Returns the next pending signal number, or 0 when none is pending.
int signalsTake(SignalWatch& watch);
// Puts the signal mask and dispositions back, for a child process about to exec.
void signalsResetForChild();
