#include "pc/printer.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int closeWaitMs = 5000;

long long nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleepMs(long ms) {
    const timespec pause{ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&pause, nullptr);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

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

int makeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
    return 0;
}

// The child starts with our signal mask and ignored signals undone (SIGPIPE above all), reads
// the pipe as its standard input and writes nowhere, so it never disturbs our screen.
int spawnCommand(const std::vector<std::string>& words, int input, pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int err = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

// A command that ignores the end of its input is left running rather than hang the program.
void reapCommand(pid_t pid) {
    const long long deadline = nowMs() + closeWaitMs;
    for (;;) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return;
        if (nowMs() >= deadline) return;
        sleepMs(10);
    }
}

int openCommand(Printer& printer, std::string_view commandLine) {
    const std::vector<std::string> words = splitOnBlanks(commandLine);
    if (words.empty()) return ENOENT;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return errno;
    pid_t pid = -1;
    const int spawnErr = spawnCommand(words, ends[0], pid);
    close(ends[0]);
    if (spawnErr != 0) {
        close(ends[1]);
        return spawnErr;
    }
    if (const int err = makeNonBlocking(ends[1]); err != 0) {
        close(ends[1]);
        reapCommand(pid);
        return err;
    }
    printer.fd = ends[1];
    printer.command = pid;
    return 0;
}

// Non-blocking so that a stuck device becomes a time-out and a pipe without a reader an
// error (ENXIO), never a hang.
int openPath(Printer& printer) {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    const int fd = open(printer.target.c_str(), flags, 0666);
    if (fd < 0) return errno;
    printer.fd = fd;
    return 0;
}

// Waits until the descriptor takes more, at most `limitMs` from `since`.
int waitWritable(int fd, long long since, int limitMs) {
    for (;;) {
        const long long left = since + limitMs - nowMs();
        if (left <= 0) return ETIMEDOUT;
        pollfd entry{fd, POLLOUT, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left));
        if (ready > 0) return 0;
        if (ready < 0 && errno != EINTR) return errno;
    }
}

int writeAll(int fd, std::string_view bytes, int stuckLimitMs) {
    std::size_t done = 0;
    long long lastProgress = nowMs();
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            lastProgress = nowMs();
        } else if (n == 0) {
            return EIO;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (const int err = waitWritable(fd, lastProgress, stuckLimitMs); err != 0) return err;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

}  // namespace

int printerOpen(Printer& printer) {
    if (printer.open) return 0;
    const int err = printer.target.starts_with('|')
                        ? openCommand(printer, std::string_view(printer.target).substr(1))
                        : openPath(printer);
    printer.open = err == 0;
    return err;
}

int printerWrite(Printer& printer, std::string_view bytes) {
    if (!printer.open) return EBADF;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        out += c;
        if (c == '\r') out += '\n';
    }
    return writeAll(printer.fd, out, printer.stuckLimitMs);
}

int printerClose(Printer& printer) {
    if (!printer.open) return 0;
    const int err = close(printer.fd) == 0 || errno == EINTR ? 0 : errno;
    if (printer.command > 0) reapCommand(printer.command);
    printer.fd = -1;
    printer.command = -1;
    printer.open = false;
    return err;
}

std::string printerName(const Printer& printer) { return "lpt1: (" + printer.target + ")"; }
