#include "pc/pc.h"

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <vector>

#include "pc/clock.h"
#include "pc/failure.h"

namespace {

void storeKeys(Pc& pc, const std::vector<KeyText>& keys) {
    for (const KeyText& key : keys) keyboardStore(pc.keyboard, key);
}

void takeSignals(Pc& pc) {
    while (const int sig = signalsTake(pc.signals)) {
        if (sig == SIGWINCH)
            terminalResized(pc.terminal);
        else
            throw ProgramInterrupted{sig};
    }
}

void takeKeys(Pc& pc) {
    if (pc.terminal.inputFd < 0) return;
    std::vector<KeyText> keys;
    const bool inputAlive = terminalReadKeys(pc.terminal, keys);
    if (terminalKeyPauseMs(pc.terminal) == 0) terminalKeyPause(pc.terminal, keys);
    storeKeys(pc, keys);
    if (!inputAlive) throw ProgramInterrupted{SIGHUP};
}

void drawShownPage(Pc& pc) {
    if (pc.terminal.outputFd < 0) return;
    const VideoPage& page = pageShown(pc.video);
    terminalDraw(pc.terminal, page.cells, page.cursorRow, page.cursorColumn, pc.video.cursorShown);
}

}  // namespace

void takeInput(Pc& pc) {
    takeSignals(pc);
    takeKeys(pc);
    comTakeIn(pc.com);
}

void waitForEvent(Pc& pc, int timeoutMs) {
    drawShownPage(pc);
    if (timeoutMs < 0) timeoutMs = millisecondsToNextShownSecond();
    const int keyPause = terminalKeyPauseMs(pc.terminal);
    if (keyPause >= 0) timeoutMs = std::min(timeoutMs, keyPause);

    pollfd fds[3];
    nfds_t count = 0;
    for (const int fd : {pc.signals.fd, pc.terminal.inputFd, comWatchFd(pc.com)})
        if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    if (poll(fds, count, timeoutMs) < 0 && errno != EINTR) failUnguarded("poll", errno);
    takeInput(pc);
}

KeyText readKey(Pc& pc) {
    if (pc.keyboard.buffer.empty()) waitForEvent(pc);
    return keyboardTake(pc.keyboard);
}

KeyText waitKey(Pc& pc) {
    for (;;) {
        KeyText key = readKey(pc);
        if (!key.empty()) return key;
    }
}

void flushKeyboard(Pc& pc) {
    takeInput(pc);
    pc.keyboard.buffer.clear();
}

void setCapsLock(Pc& pc, bool on) { pc.keyboard.capsLock = on; }

void beep(Pc& pc) {
    ++pc.beeps;
    if (pc.terminal.outputFd >= 0) terminalBeep(pc.terminal);
}
