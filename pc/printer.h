// The printer device "lpt1:". Where it leads is set on the command line: a file or device
// path, opened for appending, or "|command", run without a shell and fed on its standard
// input. The device passes every byte unchanged except that an LF follows each CR.
//
// Writing never waits: printerWrite queues the bytes and the event wait hands them on as the
// target takes them (printerWatchFd, printerService). A failure found there (a write fails,
// the command has ended, the target took nothing of its queue for stuckLimitMs) is kept as
// the system's error number in `failure` until the program closes the printer; the program
// never dies of SIGPIPE. A command is ended when the printer closes: its input ends, it is
// given a while to finish, then SIGTERM, then SIGKILL, and it is reaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "base/failure.h"

inline constexpr const char* defaultPrinterTarget = "|lp";
// A printer that has taken nothing of its queue for this long has failed (ETIMEDOUT).
inline constexpr int printerStuckLimitMs = 15000;
// More than this waiting for the printer is a failure (ENOBUFS): hours of text at any rate
// a printer keeps up with.
inline constexpr std::size_t printerQueueLimit = std::size_t{4} << 20;

// How long a command whose input has ended is given to finish on its own, then as long
// again after each signal; at exit the same steps, shorter, so the program is not held.
struct CommandEndTimes {
    int graceMs = 3000;
    int signalWaitMs = 1000;
    int exitGraceMs = 300;
    int exitSignalWaitMs = 300;
};

// A command whose input has ended, on its way out.
struct EndingCommand {
    pid_t pid = -1;
    long long nextStepMs = 0;  // when it is signalled next, if still running
    int signalsSent = 0;       // 0, then SIGTERM, then SIGKILL
};

struct Printer {
    std::string target = defaultPrinterTarget;
    bool open = false;  // file 2 is open: from printerOpen until printerClose, failed or not
    int fd = -1;        // -1 once a failure closed it
    pid_t command = -1;  // the "|command" child while fd is open
    std::string queue;   // what the target has not taken yet, LFs added
    std::size_t queueStart = 0;  // bytes of `queue` already taken
    long long lastTakenMs = 0;   // when the target last took a byte, or the queue began
    Failure failure = 0;
    int stuckLimitMs = printerStuckLimitMs;  // shorter only in tests, as are the times below
    CommandEndTimes endTimes;
    std::vector<EndingCommand> ending;
};

// Opening a printer that is open does nothing and succeeds.
Failure printerOpen(Printer& printer);
// Queues the bytes. Fails with EBADF when closed, with the kept failure once there is one, and
// with ENOBUFS when the queue would pass printerQueueLimit (which is then the failure).
Failure printerWrite(Printer& printer, std::string_view bytes);
// Bytes given to the printer and not yet taken by its target.
std::size_t printerQueued(const Printer& printer);
// The failure found while the queue was handed on, 0 while there is none.
Failure printerFailure(const Printer& printer);
// The descriptor to wait on for room while the queue holds bytes; -1 when there is nothing to
// write.
int printerWatchFd(const Printer& printer);
// Milliseconds until printerService has something to do without any descriptor being ready
// (the stuck limit, a step in ending a command); -1 when nothing is due.
int printerDueMs(const Printer& printer);
// Hands on what the target takes without waiting (`writable`: poll said it may take some),
// notes a failure or a stuck target, and moves ending commands on.
void printerService(Printer& printer, bool writable);
// Hands on what the target takes at once, closes it, drops the rest and starts ending the
// command; never waits.
// Closing a closed printer does nothing and succeeds.
Failure printerClose(Printer& printer);
// Ends every command still running, signalling them early: for leaving the program. Waits a
// second at most.
void printerEndCommands(Printer& printer);
// "lpt1: (target)", for reports.
std::string printerName(const Printer& printer);
