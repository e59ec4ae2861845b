#include "host/signals.h"

#include <csignal>
#include <initializer_list>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGWINCH}) sigaddset(&set, sig);
    return set;
}

}  // namespace

bool signalsStart(SignalWatch& watch) {
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = watchedSignals();
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return false;
    watch.fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    return watch.fd >= 0;
}

int signalsTake(SignalWatch& watch) {
    if (watch.fd < 0) return 0;
    signalfd_siginfo info{};
    if (read(watch.fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
    return static_cast<int>(info.ssi_signo);
}

void signalsResetForChild() {
    std::signal(SIGPIPE, SIG_DFL);
    const sigset_t set = watchedSignals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
