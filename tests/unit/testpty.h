// A pseudo-terminal pair standing in for the serial port: the test holds the master side,
// the code under test opens the slave by its name.
#pragma once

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
