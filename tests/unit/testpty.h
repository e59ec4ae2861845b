// A pseudo-terminal pair standing in for the serial port: the test holds the master side,
// the code under test opens the slave by its name.
#pragma once

#include <cstdlib>
#include <fcntl.h>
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
