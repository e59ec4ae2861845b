// How a failure is reported. Below the program (host/, pc/) an operation that can fail
// answers a Failure; the program's two ways out that no guard catches are thrown where they
// happen and caught once, in main(), which closes every file, restores the terminal and
// exits. Includes nothing of the project.
#pragma once

#include <string>
#include <string_view>

// The system's error number (errno), 0 for none. A failure the system has no number for is
// a negative code named by the device that reports it.
using Failure = int;

// A file or device failure outside every guard: `report` is the one line shown,
// naming the file or device and the system's error.
struct UnguardedFailure {
    std::string report;
};

// SIGTERM, SIGHUP or SIGINT from outside, or the terminal gone.
struct ProgramInterrupted {
    int signal;
};

// Throws UnguardedFailure with "`what`: strerror(err)".
[[noreturn]] void failUnguarded(std::string_view what, int err);
