/*
 * Turns six signals into flags that the main loop collects: signalsStart blocks them and installs
 * the handler, and signalsTake hands out what was noted during a wait.
 */
#include "host/signals.h"

#include <array>
#include <cerrno>
#include <cstddef>

namespace {

constexpr std::array<int, 6> watched = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGCONT, SIGTSTP};

// Set by the handler, which runs only inside the wait; read and cleared outside it, where the
// signals are blocked.
volatile std::sig_atomic_t noted[watched.size()] = {};

void noteSignal(int sig) {
    for (std::size_t i = 0; i < watched.size(); ++i)
        if (watched[i] == sig) noted[i] = 1;
}

sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : watched) sigaddset(&set, sig);
    return set;
}

}  // namespace

Failure signalsStart(SignalWatch& watch) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const sigset_t set = watchedSignals();
    sigset_t before;
    // Blocked before the handler is installed, so it cannot run outside the wait.
    if (sigprocmask(SIG_BLOCK, &set, &before) != 0) return errno;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    action.sa_mask = set;
    for (const int sig : watched)
        if (sigaction(sig, &action, nullptr) != 0) return errno;
    watch.waitMask = before;
    // Removed even if the caller had them blocked, or the wait would never see them.
    for (const int sig : watched) sigdelset(&watch.waitMask, sig);
    watch.started = true;
    return 0;
}

int signalsTake(SignalWatch& watch) {
    if (!watch.started) return 0;
    // Pending signals come in the order of `watched`, one a call; repeats before a take count
    // once.
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (noted[i] != 0) {
            noted[i] = 0;
            return watched[i];
        }
    }
    return 0;
}

const sigset_t* signalsWaitMask(const SignalWatch& watch) { return watch.started ? &watch.waitMask : nullptr; }
