#include "pc/pc.h"

#include <cstring>

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <string>
#include <vector>

#include "base/chars.h"
#include "pc/clock.h"
#include "pc/pchost.h"
#include "base/failure.h"
#include "host/system.h"

namespace {

// While the terminal shows only the too-small notice, keys would act unseen: all are dropped
// but the two that stop the transmitter. F11 redraws the terminal instead of reaching the
// program.
void storeKeys(Pc& pc, const std::vector<KeyText>& keys) {
    const bool notice = terminalShowsNotice(pc.host->terminal);
    for (const KeyText& key : keys) {
        if (extendedScanCode(key) == redrawScanCode && !pc.keyboard.answering) {
            terminalRedraw(pc.host->terminal);
            continue;
        }
        const bool passes = extendedScanCode(key) == stopScanCode || key == KeyText(1, ESC) ||
                            key == pasteStartKey || key == pasteEndKey;
        if (notice && !passes) continue;
        if (isMouseKey(key) && !pc.keyboard.mouseWanted) continue;
        keyboardStore(pc.keyboard, key);
    }
}

void takeSignals(Pc& pc) {
    while (const int sig = signalsTake(pc.host->signals)) {
        if (sig == SIGWINCH)
            terminalResized(pc.host->terminal);
        else if (sig == SIGCONT)
            terminalResumed(pc.host->terminal);
        else if (sig == SIGTSTP) {
            // Stopped from outside: the shell gets its terminal back as it gave it (no mouse
            // reports, no raw mode), and SIGCONT sets ours again.
            terminalSuspend(pc.host->terminal);
            raise(SIGSTOP);
        }
        else
            throw ProgramInterrupted{sig};
    }
}

// `ready`: the input has bytes, or may have; false only when poll said it has none.
void takeKeys(Pc& pc, bool ready = true) {
    if (pc.host->terminal.inputFd < 0) return;
    std::vector<KeyText> keys;
    const bool inputAlive = !ready || terminalReadKeys(pc.host->terminal, keys);
    if (terminalKeyPauseMs(pc.host->terminal) == 0) terminalKeyPause(pc.host->terminal, keys);
    storeKeys(pc, keys);
    if (!inputAlive) throw ProgramInterrupted{SIGHUP};
}

// Draws the shown page: every change at once, but for a write position's mark while a stream
// of characters runs. Answers how many milliseconds until that mark is due (-1: none held).
int drawShownPage(Pc& pc) {
    TerminalHost& terminal = pc.host->terminal;
    if (terminal.outputFd < 0) return -1;
    VideoPage& page = pageShown(pc.video);
    VideoOverlay& overlay = pc.video.overlay;
    // Under an overlay, or where one was just lifted, the page's own moves are not the screen's.
    const bool overlaid = overlay.rowsCovered != 0 || overlay.rowsChanged != 0;
    const RowSet rows = (page.rowsChanged & ~overlay.rowsWhole) | overlay.rowsChanged;
    const ScrollHint scrolled = overlaid ? ScrollHint{} : page.scrolled;
    const int markCell = page.markCell >= 0 && overlay.covers[static_cast<std::size_t>(page.markCell)] ? -1 : page.markCell;
    page.rowsChanged = 0;
    page.scrolled = ScrollHint{true};
    overlay.rowsChanged = 0;
    const CellArray& cells = shownCells(pc.video, overlay.composed);
    if (terminalShows(terminal, cells, page.cursorRow, page.cursorColumn, pc.video.cursorShown, rows)) return -1;
    return terminalDraw(terminal, cells, page.cursorRow, page.cursorColumn, pc.video.cursorShown, true, markCell,
                        rows, scrolled);
}

}  // namespace

namespace {

// The line behind COM1 by the device's name: a line of tones, or a serial port.
void wireLine(Pc& pc) {
    pc.com.line = isAudioDevice(pc.com.device) ? audioLineBackend(pc.host->audio) : serialLineBackend(pc.host->serial);
}

// What a line that keys a transmitter has to say (the time-out, a PTT that failed) is
// shown as a line's report; where nothing is keyed any more, transmit mode is left as by the
// emergency stop.
void takeLineNotice(Pc& pc) {
    const LineBackend& line = pc.com.line;
    std::string text;
    bool stop = false;
    if (line.notice == nullptr || !line.notice(line.self, text, stop)) return;
    pc.com.message = text;
    if (stop && pc.keyboard.stopArmed) {
        // As the stop key: what was typed and not yet sent is dropped, not carried into the
        // type-ahead buffer of the receive mode that follows.
        pc.keyboard.buffer.clear();
        pc.keyboard.stopArmed = false;
        pc.keyboard.stopRequested = true;
    }
}

}  // namespace

Pc::Pc() : host(std::make_unique<PcHost>()) { wireLine(*this); }
Pc::~Pc() = default;
Pc::Pc(Pc&& other) noexcept = default;  // the host stays where it is, and COM1's port with it

Pc& Pc::operator=(Pc&& other) noexcept {
    video = std::move(other.video);
    keyboard = std::move(other.keyboard);
    dos = std::move(other.dos);
    printer = std::move(other.printer);
    com = std::move(other.com);
    beeps = other.beeps;
    lastLookMs = other.lastLookMs;
    *host = std::move(*other.host);
    wireLine(*this);
    return *this;
}

Failure pcAudioDeviceList(std::string& text) {
    std::vector<AudioDeviceName> devices;
    text.clear();
    if (const Failure err = listAudioDevices(devices); err != 0) {
        text = audioFailureText(err);
        return err;
    }
    if (devices.empty()) text = "No sound card found.\n";
    for (const AudioDeviceName& d : devices) {
        const char* use = d.capture && d.playback ? "capture and playback" : d.capture ? "capture only" : "playback only";
        text += "audio:" + d.name + "\n    " + d.description + " (" + use + ")\n";
    }
    return 0;
}

bool pcPttTextValid(std::string_view text, std::string& reason) {
    PttSpec spec;
    return parsePttSpec(text, spec, reason);
}

void pcSetAudioLine(Pc& pc, const AudioLineOptions& options) { pc.host->audio.options = options; }

Failure pcStartLine(Pc& pc) {
    wireLine(pc);
    return comStart(pc.com);
}

Failure pcStart(Pc& pc, int inputFd, int outputFd) {
    Failure err = signalsStart(pc.host->signals);
    if (err == 0) err = terminalStart(pc.host->terminal, inputFd, outputFd);
    if (err != 0) comShutdown(pc.com);
    return err;
}

std::string pcStartFailureText(Failure err) {
    // The terminal fails only with named codes: a system error number is the signals'.
    return err > 0 ? "signals: " + failureText(err) : failureText(err);
}

bool pcShowsColour(const Pc& pc) { return pc.host->terminal.colour; }

bool pcFinish(Pc& pc) { return terminalFinish(pc.host->terminal, pageShown(pc.video).cells); }

std::string pcClosingWarning(Pc& pc) {
    const LineBackend& line = pc.com.line;
    std::string text;
    bool stop = false;
    if (line.notice == nullptr || !line.notice(line.self, text, stop)) return "";
    return text;
}

std::string interruptionReport(const ProgramInterrupted& interrupted) {
    if (interrupted.signal == SIGHUP) return "";
    return std::string("stopped by ") + strsignal(interrupted.signal);
}

void takeInput(Pc& pc) {
    takeSignals(pc);
    takeKeys(pc);
    comTakeIn(pc.com);
}

void waitForEvent(Pc& pc, int timeoutMs) { waitForEventUs(pc, timeoutMs < 0 ? -1 : timeoutMs * 1000LL); }

void waitForEventUs(Pc& pc, long long timeoutUs) {
    const int markDue = drawShownPage(pc);
    if (timeoutUs < 0) timeoutUs = millisecondsToNextShownSecond() * 1000LL;
    const auto within = [&](int ms) { if (ms >= 0) timeoutUs = std::min(timeoutUs, ms * 1000LL); };
    within(terminalKeyPauseMs(pc.host->terminal));
    within(markDue);
    within(printerDueMs(pc.printer));

    const int comFd = comWatchFd(pc.com);
    const int printerFd = printerWatchFd(pc.printer);
    // The rig daemon's socket is watched whatever COM1's state, so an unkey is always answered.
    const LineBackend& line = pc.com.line;
    short keyingEvents = 0;
    int keyingDue = -1;
    const int keyingFd = line.keyingWatchFd != nullptr ? line.keyingWatchFd(line.self, keyingEvents, keyingDue) : -1;
    within(keyingDue);
    pollfd fds[5];
    nfds_t count = 0;
    for (const int fd : {pc.host->terminal.inputFd, comFd})
        if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    if (printerFd >= 0) fds[count++] = pollfd{printerFd, POLLOUT, 0};
    if (keyingFd >= 0) fds[count++] = pollfd{keyingFd, keyingEvents, 0};
    // Output the terminal has not taken is written as it becomes writable; meanwhile keys
    // and the line are read as ever.
    if (terminalOutputPending(pc.host->terminal)) fds[count++] = pollfd{pc.host->terminal.outputFd, POLLOUT, 0};
    // In microseconds: a line's holding register waits for less than a millisecond at the fast rates.
    const timespec timeout{static_cast<time_t>(timeoutUs / 1'000'000), static_cast<long>(timeoutUs % 1'000'000) * 1000};
    const int polled = ppoll(fds, count, &timeout, signalsWaitMask(pc.host->signals));
    if (polled < 0 && errno != EINTR) failUnguarded("poll", errno);
    // Only what ppoll saw ready is read (all of it when a signal ended the wait).
    const auto ready = [&](int fd) {
        if (polled < 0) return true;
        for (nfds_t i = 0; i < count; ++i)
            if (fds[i].fd == fd) return fds[i].revents != 0;
        return true;
    };
    takeSignals(pc);
    if (terminalOutputPending(pc.host->terminal)) terminalWriteOutput(pc.host->terminal);
    takeKeys(pc, ready(pc.host->terminal.inputFd));
    if (comFd >= 0 && ready(comFd)) comTakeIn(pc.com);
    if (keyingFd >= 0) line.keyingReady(line.self);
    takeLineNotice(pc);
    printerService(pc.printer, printerFd >= 0 && ready(printerFd));
}

Failure flushPrinter(Pc& pc) {
    while (printerQueued(pc.printer) > 0 && printerFailure(pc.printer) == 0) waitForEvent(pc);
    return printerFailure(pc.printer);
}

KeyText readKey(Pc& pc, int timeoutMs) {
    if (pc.keyboard.buffer.empty()) waitForEvent(pc, timeoutMs);
    KeyText key = keyboardTake(pc.keyboard);
    if (!key.empty()) comForgetDrained(pc.com);  // handling it may take a while
    return key;
}

KeyText waitKey(Pc& pc) {
    for (;;) {
        KeyText key = readKey(pc);
        if (!key.empty()) return key;
    }
}

bool answeredYes(Pc& pc) {
    pc.keyboard.answering = true;
    KeyText key;
    try {
        key = waitKey(pc);
    } catch (...) {
        pc.keyboard.answering = false;
        throw;
    }
    pc.keyboard.answering = false;
    return key == "y" || key == "Y";
}

void flushKeyboard(Pc& pc) {
    takeInput(pc);
    pc.keyboard.buffer.clear();
}

void setCapsLock(Pc& pc, bool on) { pc.keyboard.capsLock = on; }

void wantMouse(Pc& pc, bool on) {
    pc.keyboard.mouseWanted = on;
    if (on) return;
    std::erase_if(pc.keyboard.buffer, [](const KeyText& key) { return isMouseKey(key); });
}

void beep(Pc& pc) {
    ++pc.beeps;
    if (pc.host->terminal.outputFd >= 0) terminalBeep(pc.host->terminal);
}

int pcRowsBelow(const Pc& pc) { return terminalRowsBelow(pc.host->terminal); }
void pcShowBelow(Pc& pc, std::vector<Cell> cells) { terminalSetBelow(pc.host->terminal, std::move(cells)); }
void pcShowBelowMoved(Pc& pc, std::vector<Cell> cells, int rows, int by) {
    terminalSetBelowMoved(pc.host->terminal, std::move(cells), rows, by);
}

BelowColours pcBelowColours(const Pc& pc) {
    const TerminalHost& terminal = pc.host->terminal;
    if (!terminal.colour || terminal.charset == Charset::ascii) return BelowColours::characters;
    return terminal.manyColours ? BelowColours::many : BelowColours::eight;
}

namespace {

constexpr int responsiveMs = 100;  // a long send still draws and takes keys and signals this often
// At the fast rates a character lasts half a millisecond, and the holding register must be
// filled again within it: the kernel's default slack on a timer (50 us, often more) is too
// much, so the waits for room are timed closely.
constexpr long long fastCharacterUs = 2000;
constexpr unsigned long closeSlackNs = 10'000;

// False when the port failed, or the stop was pressed, while waiting.
bool waitForQueueBelow(Pc& pc, int limit) {
    for (;;) {
        if (pc.keyboard.stopRequested) return false;
        switch (comQueueBelow(pc.com, limit)) {
            case ComQueue::Below: return true;
            case ComQueue::Failed: return false;
            case ComQueue::Full: break;
        }
        waitForEventUs(pc, comQueueWaitUs(pc.com, limit));
        if (!comUsable(pc.com)) return false;
    }
}

}  // namespace

bool lineWaiting(Pc& pc) { return comWaiting(pc.com); }

ComRead lineRead(Pc& pc, std::uint8_t& ch) {
    for (;;) {
        const ComRead read = comRead(pc.com, ch);
        if (read != ComRead::Empty) return read;
        waitForEvent(pc);
    }
}

void stayResponsive(Pc& pc) {
    const long long now = monotonicMs();
    if (now - pc.lastLookMs < responsiveMs) return;
    pc.lastLookMs = now;
    waitForEvent(pc, 0);
}

bool lineWrite(Pc& pc, std::string_view bytes) {
    stayResponsive(pc);
    if (comUsable(pc.com) && comCharacterUs(pc.com) < fastCharacterUs) prctl(PR_SET_TIMERSLACK, closeSlackNs);
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (!comUsable(pc.com) || !waitForQueueBelow(pc, comUnsentLimit(pc.com))) return false;
        std::size_t taken = 0;
        if (comWrite(pc.com, bytes.substr(done), taken) != 0) return false;
        if (taken == 0) waitForEventUs(pc, comCharacterUs(pc.com));
        done += taken;
    }
    return true;
}

void lineClose(Pc& pc) {
    if (!pc.com.open) return;
    const bool drained = comUsable(pc.com) && waitForQueueBelow(pc, 1);
    comClose(pc.com, drained);
}
