// A pseudo-terminal pair standing in for the serial port: the test holds the master side,
// the code under test opens the slave by its name.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

struct Pty {
    int master = -1;
    std::string slave;  // empty when the pair could not be made

    Pty() { open(); }
    ~Pty() { closeMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ready() const { return !slave.empty(); }
    // A fresh pair in place of the one held.
    bool open() {
        closeMaster();
        slave.clear();
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            if (const char* name = ptsname(master)) slave = name;
        return ready();
    }
    // The far end hangs up: the port vanishes under the code.
    void closeMaster() {
        if (master >= 0) close(master);
        master = -1;
    }
};

// Everything the other side has written, until it has been quiet for `quietMs`.
inline std::string drainPty(int fd, int quietMs) {
    std::string bytes;
    pollfd entry{fd, POLLIN, 0};
    char buffer[8192];
    while (poll(&entry, 1, quietMs) > 0) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

// The next `count` bytes the other side writes, as soon as they are all there; fewer only
// when they do not come within `boundMs`.
inline std::string readPty(int fd, std::size_t count, int boundMs = 5000) {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    char buffer[8192];
    while (bytes.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// What a writer that counts its bytes (`written` so far) has sent since `seen`, which moves on.
inline std::string readWritten(int fd, long long written, long long& seen) {
    std::string bytes = readPty(fd, static_cast<std::size_t>(written - seen));
    seen += static_cast<long long>(bytes.size());
    return bytes;
}
