// The terminal's descriptors and output: raw mode on whichever descriptor is a terminal, the
// terminal opened again by its name so that its file status flags are ours alone, the queue
// of output the terminal has not taken yet (written when it is writable, never waited for
// except briefly on leaving), and the start, stop and resumption of the whole terminal.
#include "host/terminalparts.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "host/system.h"

namespace {

constexpr std::string_view bracketedPasteOn = "\x1b[?2004h", bracketedPasteOff = "\x1b[?2004l";
// Mouse reporting, button presses only (no motion), in SGR form, which any column can be.
constexpr std::string_view mouseOn = "\x1b[?1000h\x1b[?1006h", mouseOff = "\x1b[?1006l\x1b[?1000l";

// Raw mode on whichever descriptor is a terminal: every key reaches us, nothing is
// translated on the way out.
Failure enterRawMode(TerminalHost& host) {
    const int fd = (host.inputFd >= 0 && isatty(host.inputFd))     ? host.inputFd
                   : (host.outputFd >= 0 && isatty(host.outputFd)) ? host.outputFd
                                                                   : -1;
    if (fd < 0) return 0;
    if (tcgetattr(fd, &host.savedMode) != 0) return failureModeUnreadable;
    termios raw = host.savedMode;
    cfmakeraw(&raw);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSADRAIN, &raw) != 0) return failureModeUnsettable;
    host.rawMode = true;
    host.ownMode = raw;
    host.modeFd = fd;
    return 0;
}

void leaveRawMode(TerminalHost& host) {
    if (host.rawMode) tcsetattr(host.modeFd, TCSADRAIN, &host.savedMode);
    host.rawMode = false;
    host.modeFd = -1;
}

// The terminal on `fd` opened again by its name: a file description of our own, whose flags
// no other process shares. -1 when it is no terminal or cannot be opened.
int reopenTerminal(int fd) {
    if (fd < 0 || !isatty(fd)) return -1;
    const char* name = ttyname(fd);
    if (name == nullptr) return -1;
    const int own = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) return -1;
    struct stat was {}, now {};
    if (fstat(fd, &was) != 0 || fstat(own, &now) != 0 || was.st_rdev != now.st_rdev) {
        close(own);
        return -1;
    }
    return own;
}

bool sameTerminal(int a, int b) {
    struct stat x {}, y {};
    return a >= 0 && b >= 0 && isatty(a) && isatty(b) && fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_rdev == y.st_rdev;
}

// `saved` keeps the flags to give back; already set, the flags are set again (after job
// control, a shell may have cleared O_NONBLOCK on a description it shares with us).
void makeNonBlocking(int fd, int& saved) {
    if (fd < 0) return;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return;
    if (saved < 0) saved = flags;
    if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Input and output on a description of our own where the terminal can be opened again;
// else the shared ones, made non-blocking for the run.
void takeDescriptors(TerminalHost& host) {
    const int terminalFd = host.inputFd >= 0 && isatty(host.inputFd) ? host.inputFd : host.outputFd;
    host.ownFd = reopenTerminal(terminalFd);
    if (host.ownFd >= 0) {
        if (sameTerminal(host.inputFd, host.ownFd)) host.inputFd = host.ownFd;
        if (sameTerminal(host.outputFd, host.ownFd)) host.outputFd = host.ownFd;
    }
    if (host.inputFd != host.ownFd) makeNonBlocking(host.inputFd, host.savedInputFlags);
    if (host.outputFd != host.ownFd && host.outputFd != host.inputFd) makeNonBlocking(host.outputFd, host.savedOutputFlags);
}

void giveDescriptorsBack(TerminalHost& host) {
    if (host.savedInputFlags >= 0) fcntl(host.inputFd, F_SETFL, host.savedInputFlags);
    if (host.savedOutputFlags >= 0) fcntl(host.outputFd, F_SETFL, host.savedOutputFlags);
    host.savedInputFlags = -1;
    host.savedOutputFlags = -1;
    if (host.ownFd >= 0) close(host.ownFd);
    if (host.inputFd == host.ownFd) host.inputFd = -1;
    if (host.outputFd == host.ownFd) host.outputFd = -1;
    host.ownFd = -1;
}

void drainOutput(TerminalHost& host, int withinMs) {
    waitOutput(host, withinMs);
    host.output.clear();
}

// The modes set by escape sequences, at the start and again after job control.
void sendModes(TerminalHost& host) {
    // The Linux console must be told that UTF-8 comes.
    if (host.caps->linuxConsole && host.charset == Charset::utf8) host.output += "\x1b%G";
    host.output += host.caps->enableLineDrawing;
    host.output += bracketedPasteOn;
    host.output += mouseOn;
}

// What sendModes set, undone: the terminal as a shell expects it.
void unsendModes(TerminalHost& host) {
    host.output += host.caps->resetAttributes;
    host.output += host.caps->cursorNormal;
    host.output += bracketedPasteOff;
    host.output += mouseOff;
}

}  // namespace

// An unknown size counts as large enough: better a clipped screen than none.
void readSize(TerminalHost& host) {
    winsize size{};
    if (host.outputFd >= 0 && ioctl(host.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        host.rows = size.ws_row;
        host.columns = size.ws_col;
    } else {
        host.rows = screenRows;
        host.columns = screenColumns;
    }
}

// Writes what the terminal takes now; the rest stays queued for the event wait.
void flushOutput(TerminalHost& host) {
    std::size_t done = 0;
    while (done < host.output.size() && !host.outputLost) {
        const ssize_t written = write(host.outputFd, host.output.data() + done, host.output.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            host.bytesWritten += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            host.outputLost = true;  // EIO, ENXIO: nobody is reading any more
        }
    }
    if (host.outputLost)
        host.output.clear();
    else
        host.output.erase(0, done);
}

// The last output before leaving gets a moment, no more: a stopped terminal must not keep
// the program from ending.
void waitOutput(TerminalHost& host, int withinMs) {
    const long long deadline = monotonicMs() + withinMs;
    flushOutput(host);
    while (!host.output.empty() && !host.outputLost) {
        const long long left = deadline - monotonicMs();
        if (left <= 0) break;
        pollfd entry{host.outputFd, POLLOUT, 0};
        if (poll(&entry, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
        flushOutput(host);
    }
}

bool canDraw(const TerminalHost& host) {
    return host.started && host.outputFd >= 0 && host.caps != nullptr && !host.outputLost;
}

Failure terminalStart(TerminalHost& host, int inputFd, int outputFd) {
    if (host.started) return 0;
    host.inputFd = inputFd;
    host.outputFd = outputFd;
    host.outputLost = false;
    host.output.clear();
    host.rowsOwed = 0;
    host.charset = localeCharset();
    host.decoder = KeyDecoder{};
    host.decoder.charset = host.charset;
    host.pendingSince = 0;
    if (outputFd >= 0 && !isatty(outputFd)) return failureScreenNotATerminal;
    if (outputFd >= 0) {
        if (const Failure err = loadCaps(host); err != 0) {
            freeCaps(host);
            return err;
        }
    }
    if (const Failure err = enterRawMode(host); err != 0) {
        freeCaps(host);
        return err;
    }
    takeDescriptors(host);
    readSize(host);
    host.started = true;
    host.drawnValid = false;
    host.regionTop = -1;
    host.regionBottom = -1;
    host.lastDrawMs = -1;
    host.previousDrawMs = -1;
    host.drawnCursorShown = true;
    host.cursorLookKnown = true;
    host.noticeRows = -1;
    host.noticeColumns = -1;
    forgetTerminalState(host);
    if (canDraw(host)) {
        sendModes(host);
        clearScreen(host);
        flushOutput(host);
    }
    return 0;
}

void terminalResized(TerminalHost& host) {
    readSize(host);
    host.drawnValid = false;
    host.noticeRows = -1;
    host.noticeColumns = -1;
}

void terminalBeep(TerminalHost& host) {
    if (!canDraw(host)) return;
    host.output += '\a';
    flushOutput(host);
}

void terminalStop(TerminalHost& host, int cursorRow, int cursorColumn) {
    if (!host.started) return;
    if (canDraw(host)) {
        restoreScrollRegion(host);
        unsendModes(host);
        forgetTerminalState(host);
        const int column = std::clamp(cursorColumn, 0, screenColumns - 1);
        if (cursorRow >= host.rows) {  // below the terminal's last row: a new line there
            moveCursor(host, host.rows - 1, 0);
            host.output += '\n';  // raw mode: a line feed alone, which scrolls at the bottom
        } else {
            moveCursor(host, std::clamp(cursorRow, 0, screenRows), column);
        }
        drainOutput(host, finalOutputMs);
    }
    leaveRawMode(host);
    giveDescriptorsBack(host);
    freeCaps(host);
    host.started = false;
}

void terminalSuspend(TerminalHost& host) {
    if (!host.started) return;
    if (canDraw(host)) {
        restoreScrollRegion(host);
        unsendModes(host);
        forgetTerminalState(host);
        drainOutput(host, finalOutputMs);
    }
    if (host.rawMode) tcsetattr(host.modeFd, TCSADRAIN, &host.savedMode);
}

void terminalResumed(TerminalHost& host) {
    if (!host.started) return;
    if (host.rawMode) tcsetattr(host.modeFd, TCSADRAIN, &host.ownMode);
    if (host.savedInputFlags >= 0) makeNonBlocking(host.inputFd, host.savedInputFlags);
    if (host.savedOutputFlags >= 0) makeNonBlocking(host.outputFd, host.savedOutputFlags);
    readSize(host);
    if (canDraw(host)) sendModes(host);
    terminalRedraw(host);
}

bool terminalOutputPending(const TerminalHost& host) { return canDraw(host) && !host.output.empty(); }

void terminalWriteOutput(TerminalHost& host) {
    if (canDraw(host)) flushOutput(host);
}

