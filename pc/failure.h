// The two ways out of the program that no guard catches. Both are thrown where they happen
// and caught once, in main(), which closes every file, restores the terminal and exits.
#pragma once

#include <string>
#include <string_view>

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
