/*
 * Queues bytes in memory and feeds them through one non-blocking descriptor: a path opened for
 * appending, or the write end of a pipe to a spawned command. printerOpen sets the descriptor up,
 * printerWrite only adds to the queue, and takeQueue, called from printerService and printerClose,
 * does the writing. A failure closes the descriptor and drops the queue but leaves the printer
 * open, so later writes return the kept error. A command whose pipe was closed moves to the
 * `ending` list, where later calls signal and reap it.
 */
#include "pc/printer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/system.h"
#include "base/chars.h"

namespace {

constexpr std::size_t writePiece = 65536;

// True once the command is gone (reaped here, or not ours to reap).
bool reaped(pid_t pid) {
    // An interrupted waitpid is retried. Another error, such as ECHILD for a child already
    // collected, counts as gone, or its entry would stay in the ending list.
    for (;;) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid) return true;
        if (done == 0) return false;
        if (errno != EINTR) return true;
    }
}

// The next signal for a command that is still running, then the time the one after is due.
void signalOnward(EndingCommand& command, long long now, int waitMs) {
    // Callers try reaped() first: a child not yet reaped keeps its pid, so the signal cannot hit
    // an unrelated process. After SIGKILL the count stays at 2 and only the due time moves on,
    // which brings further attempts to reap.
    if (command.signalsSent < 2) kill(command.pid, command.signalsSent == 0 ? SIGTERM : SIGKILL);
    command.signalsSent = std::min(command.signalsSent + 1, 2);
    command.nextStepMs = now + waitMs;
}

void startEnding(Printer& printer) {
    // Resetting `command` below makes a second call harmless, as when printerClose follows a
    // failure that already closed the target.
    if (printer.command > 0)
        printer.ending.push_back(EndingCommand{printer.command, monotonicMs() + printer.endTimes.graceMs, 0});
    printer.command = -1;
}

Failure closeTarget(Printer& printer) {
    Failure err = 0;
    // Closing the pipe gives the command end of file, so it comes before the grace period starts.
    // EINTR is no failure here: Linux has released the descriptor by then.
    if (printer.fd >= 0 && close(printer.fd) != 0 && errno != EINTR) err = errno;
    printer.fd = -1;
    printer.queue.clear();
    printer.queueStart = 0;
    startEnding(printer);
    return err;
}

// The target is given up at once: nothing more is written to it.
void fail(Printer& printer, int err) {
    printer.failure = err;
    closeTarget(printer);
}

void takeQueue(Printer& printer) {
    while (printerQueued(printer) > 0) {
        const std::size_t size = std::min(printerQueued(printer), writePiece);
        const ssize_t n = write(printer.fd, printer.queue.data() + printer.queueStart, size);
        if (n > 0) {
            printer.queueStart += static_cast<std::size_t>(n);
            // Any progress restarts the stuck limit, so a slow target survives as long as it keeps
            // taking something in time.
            printer.lastTakenMs = monotonicMs();
        } else if (n == 0) {
            fail(printer, EIO);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else if (errno != EINTR) {
            // fail empties the queue, which ends the loop. EINTR reaches no branch and simply
            // tries again.
            fail(printer, errno);
        }
    }
    if (printer.queueStart == printer.queue.size()) {
        printer.queue.clear();
        printer.queueStart = 0;
    } else if (printer.queueStart > printer.queue.size() / 2) {
        // Erasing only past the halfway point moves fewer bytes than were taken: with 60 of 100
        // taken, 40 move; with 40 taken, nothing does.
        printer.queue.erase(0, printer.queueStart);
        printer.queueStart = 0;
    }
}

void moveEndingOn(Printer& printer) {
    const long long now = monotonicMs();
    // The predicate also does the work: a due command gets its next signal but stays listed until
    // a later pass reaps it.
    std::erase_if(printer.ending, [&](EndingCommand& command) {
        if (reaped(command.pid)) return true;
        if (now >= command.nextStepMs) signalOnward(command, now, printer.endTimes.signalWaitMs);
        return false;
    });
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Quotes have no special meaning: lp -o "a b" gives four words, the last two being "a and b".
std::vector<std::string> splitOnBlanks(std::string_view text) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isBlank(text[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && !isBlank(text[pos])) ++pos;
        if (pos > start) words.emplace_back(text.substr(start, pos - start));
    }
    return words;
}

Failure makeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
    return 0;
}

// The child starts with our signal mask and ignored signals undone (SIGPIPE above all), reads
// the pipe as its standard input and writes nowhere, so it never disturbs our screen.
Failure spawnCommand(const std::vector<std::string>& words, int input, pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 loses the pipe's close-on-exec flag, so it alone survives into the
    // command. An inherited write end would keep the command from ever seeing end of file.
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // File actions run in the order added, so standard output already leads to /dev/null here.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Without these flags the mask and the default signals set above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // posix_spawnp searches PATH and returns the error number itself instead of setting errno.
    const Failure err = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

Failure openCommand(Printer& printer, std::string_view commandLine) {
    const std::vector<std::string> words = splitOnBlanks(commandLine);
    if (words.empty()) return ENOENT;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return errno;
    pid_t pid = -1;
    const int spawnErr = spawnCommand(words, ends[0], pid);
    // While we held a read end too, the pipe would still have a reader after the command ended,
    // and writes would not fail with EPIPE.
    close(ends[0]);
    if (spawnErr != 0) {
        close(ends[1]);
        return spawnErr;
    }
    // Only our end becomes non-blocking; the command still reads its input in the ordinary
    // blocking way.
    if (const Failure err = makeNonBlocking(ends[1]); err != 0) {
        close(ends[1]);
        // The child is already running, so it goes through the ending list to be reaped even
        // though the open fails.
        printer.command = pid;
        startEnding(printer);
        return err;
    }
    printer.fd = ends[1];
    printer.command = pid;
    return 0;
}

// Non-blocking so that a stuck device becomes a time-out and a pipe without a reader an
// error (ENXIO), never a hang.
Failure openPath(Printer& printer) {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    const int fd = open(printer.target.c_str(), flags, 0666);
    if (fd < 0) return errno;
    printer.fd = fd;
    return 0;
}

}  // namespace

Failure printerOpen(Printer& printer) {
    if (printer.open) return 0;
    printer.failure = 0;
    printer.queue.clear();
    printer.queueStart = 0;
    const Failure err = printer.target.starts_with('|')
                        ? openCommand(printer, std::string_view(printer.target).substr(1))
                        : openPath(printer);
    printer.open = err == 0;
    return err;
}

Failure printerWrite(Printer& printer, std::string_view bytes) {
    if (!printer.open) return EBADF;
    if (printer.failure != 0) return printer.failure;
    // Each CR brings an LF, so the limit is checked against the final size: "A", CR, "B" counts as
    // four bytes. A block that does not fit is refused whole.
    const std::size_t crs = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), CR));
    if (printerQueued(printer) + bytes.size() + crs > printerQueueLimit) {
        fail(printer, ENOBUFS);
        return ENOBUFS;
    }
    // The stuck clock starts when an empty queue gets bytes; otherwise idle time before this write
    // would count against the target.
    if (printerQueued(printer) == 0) printer.lastTakenMs = monotonicMs();
    for (const char c : bytes) {
        printer.queue += c;
        if (c == CR) printer.queue += LF;
    }
    return 0;
}

std::size_t printerQueued(const Printer& printer) { return printer.queue.size() - printer.queueStart; }

Failure printerFailure(const Printer& printer) { return printer.failure; }

int printerWatchFd(const Printer& printer) { return printerQueued(printer) > 0 ? printer.fd : -1; }

int printerDueMs(const Printer& printer) {
    long long due = -1;
    const auto consider = [&](long long at) {
        if (due < 0 || at < due) due = at;
    };
    if (printerQueued(printer) > 0) consider(printer.lastTakenMs + printer.stuckLimitMs);
    for (const EndingCommand& command : printer.ending) consider(command.nextStepMs);
    if (due < 0) return -1;
    // An overdue step gives 0, since a negative result would read as nothing due. The cap at a
    // minute only causes an early call that finds nothing to do.
    return static_cast<int>(std::clamp(due - monotonicMs(), 0LL, 60000LL));
}

void printerService(Printer& printer, bool writable) {
    if (writable && printer.fd >= 0) takeQueue(printer);
    // Tested after the write attempt, so bytes taken just now have already restarted the clock.
    if (printerQueued(printer) > 0 && monotonicMs() - printer.lastTakenMs >= printer.stuckLimitMs) fail(printer, ETIMEDOUT);
    moveEndingOn(printer);
}

Failure printerClose(Printer& printer) {
    if (!printer.open) return 0;
    if (printer.fd >= 0) takeQueue(printer);  // what it takes without waiting is not lost
    const Failure err = closeTarget(printer);
    printer.open = false;
    printer.failure = 0;
    moveEndingOn(printer);  // a command that has already ended is reaped at once
    return err;
}

void printerEndCommands(Printer& printer) {
    const long long start = monotonicMs();
    // Only the ending list is handled, so an open printer must be closed first for its command to
    // be included. The minimum can only bring a step forward. With the default times, a command
    // not yet signalled gets SIGTERM by 300 ms, SIGKILL near 600 ms, and is dropped near 900 ms.
    for (EndingCommand& command : printer.ending)
        if (command.signalsSent == 0) command.nextStepMs = std::min(command.nextStepMs, start + printer.endTimes.exitGraceMs);
    while (!printer.ending.empty()) {
        const long long now = monotonicMs();
        std::erase_if(printer.ending, [&](EndingCommand& command) {
            if (reaped(command.pid)) return true;
            if (command.signalsSent == 2 && now >= command.nextStepMs) return true;  // beyond our reach
            if (now >= command.nextStepMs) signalOnward(command, now, printer.endTimes.exitSignalWaitMs);
            return false;
        });
        if (!printer.ending.empty()) sleepMs(5);
    }
}

std::string printerName(const Printer& printer) { return "lpt1: (" + printer.target + ")"; }
