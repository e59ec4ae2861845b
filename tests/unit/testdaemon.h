// A server a test starts (a sound server, a rig daemon): spawned with its output in a log,
// ended and reaped by the destructor also when the test fails, so nothing stays running.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Whether `program` is on the PATH.
inline bool programInstalled(const std::string& program) {
    return std::system(("command -v '" + program + "' >/dev/null 2>&1").c_str()) == 0;
}

// Waits until `ready` holds or `ms` pass, looking every few milliseconds; false on time.
inline bool waitFor(const std::function<bool()>& ready, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        poll(nullptr, 0, 5);
    }
    return true;
}

struct Daemon {
    pid_t pid = -1;
    int pidfd = -1;  // readable once the process has ended
    bool reaped = false;

    Daemon() = default;
    ~Daemon() { stop(); }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Starts `args` with `extraEnv` ("NAME=value") added, stdout and stderr into `log`.
    bool start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
               const std::string& log) {
        std::vector<std::string> env = extraEnv;
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (err != 0) {
            pid = -1;
            return false;
        }
        pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        reaped = false;
        return pidfd >= 0;
    }

    bool running() const { return pid > 0 && !ended(0); }

    // Waits up to `ms` for the process to end; true when it has.
    bool ended(int ms) const {
        if (pidfd < 0) return true;
        pollfd entry{pidfd, POLLIN, 0};
        return poll(&entry, 1, ms) > 0;
    }

    // Waits, pacing itself on the process's own end, until `ready` holds or `ms` pass;
    // false when the process ended or the time ran out first.
    bool waitUntil(const std::function<bool()>& ready, int ms) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline || ended(10)) return false;
        }
        return true;
    }

    void signal(int sig) const {
        if (pid > 0 && !reaped) kill(pid, sig);
    }

    // SIGSTOP, and back once every thread has stopped (the signal itself is not the stop).
    bool pause() const {
        if (pid <= 0 || reaped || kill(pid, SIGSTOP) != 0) return false;
        int status = 0;
        while (waitpid(pid, &status, WUNTRACED) < 0)
            if (errno != EINTR) return false;
        return WIFSTOPPED(status);
    }

    // SIGTERM, then SIGKILL if it has not ended within a few seconds; reaped either way.
    void stop() {
        if (pid <= 0) return;
        if (!reaped) {
            kill(pid, SIGCONT);  // a stopped process would not act on SIGTERM
            kill(pid, SIGTERM);
            if (!ended(5000)) kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (pidfd >= 0) close(pidfd);
        pid = pidfd = -1;
        reaped = true;
    }
};
