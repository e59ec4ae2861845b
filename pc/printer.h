// The printer device "lpt1:". Where it leads is set on the command line: a file or device
// path, opened for appending, or "|command", run without a shell and fed on its standard
// input. The device passes every byte unchanged except that an LF follows each CR.
// A failure (the target cannot be opened or started, a write fails, the command has ended)
// is returned as the system's error number; the program never dies of SIGPIPE. A printer
// that takes nothing for `stuckLimitMs` is a time-out (ETIMEDOUT).
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

inline constexpr const char* defaultPrinterTarget = "|lp";

struct Printer {
    std::string target = defaultPrinterTarget;
    bool open = false;
    int fd = -1;
    pid_t command = -1;  // the "|command" child while open
    int stuckLimitMs = 30000;  // a write that cannot go on this long is a time-out
};

int printerOpen(Printer& printer);
int printerWrite(Printer& printer, std::string_view bytes);
// Closing a closed printer does nothing and succeeds.
int printerClose(Printer& printer);
// "lpt1: (target)", for reports.
std::string printerName(const Printer& printer);
