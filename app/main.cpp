// zep [--printer TARGET] [DEVICE]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>

#include "app/entries.h"
#include "app/terminalstate.h"
#include "pc/failure.h"

namespace {

const char* const usage =
    "usage: zep [--printer TARGET] [DEVICE]\n"
    "  DEVICE            the serial port of the terminal unit (default /dev/ttyS0)\n"
    "  --printer TARGET  where the printer copy goes: a file or device, appended to,\n"
    "                    or |command, run without a shell (default |lp)\n"
    "  --help            show this text\n"
    "  --version         show the version\n";

struct Options {
    std::string device = "/dev/ttyS0";
    std::string printer = defaultPrinterTarget;
};

// Returns -1 to go on, or the exit status.
int parseOptions(int argc, char** argv, Options& options) {
    bool deviceGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zep %s\n", ZEP_VERSION);
            return 0;
        }
        if (arg == "--printer" || arg.starts_with("--printer=")) {
            if (arg == "--printer") {
                if (++i == argc) {
                    std::fputs("zep: --printer needs a target\n", stderr);
                    return 2;
                }
                options.printer = argv[i];
            } else {
                options.printer = std::string(arg.substr(std::strlen("--printer=")));
            }
            if (options.printer.empty() || options.printer == "|") {
                std::fputs("zep: --printer needs a target\n", stderr);
                return 2;
            }
            continue;
        }
        if (arg.starts_with("-") && arg != "-") {
            std::fprintf(stderr, "zep: unknown option %s\n%s", argv[i], usage);
            return 2;
        }
        if (deviceGiven) {
            std::fprintf(stderr, "zep: only one DEVICE may be given\n%s", usage);
            return 2;
        }
        options.device = std::string(arg);
        deviceGiven = true;
    }
    return -1;
}

// The last screen drawn as it stands and left in place, the cursor on the line below its text.
bool leaveTerminal(TerminalState& t) { return terminalFinish(t.pc.terminal, pageShown(t.pc.video).cells); }

// The terminal back as it was, then the report below the last screen's text.
int endWithReport(TerminalState& t, const std::string& report, int status) {
    closeEverything(t);
    const bool onFreeLine = leaveTerminal(t);
    if (!report.empty()) std::fprintf(stderr, "%szep: %s\n", onFreeLine ? "" : "\r\n", report.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;

    static TerminalState t;  // large; lives for the whole run
    t.pc.printer.target = options.printer;
    t.pc.com.device = options.device;

    if (!signalsStart(t.pc.signals)) {
        std::perror("zep: signals");
        return 1;
    }
    std::string error;
    if (!terminalStart(t.pc.terminal, STDIN_FILENO, STDOUT_FILENO, error)) {
        std::fprintf(stderr, "zep: %s\n", error.c_str());
        return 1;
    }

    try {
        startUp(t);
        runEntries(t, Entry::enterMenu);
    } catch (const UnguardedFailure& failure) {
        return endWithReport(t, failure.report, 1);
    } catch (const ProgramInterrupted& interrupted) {
        const std::string report = interrupted.signal == SIGHUP ? "" : std::string("stopped by ") + strsignal(interrupted.signal);
        return endWithReport(t, report, 128 + interrupted.signal);
    } catch (const std::bad_alloc&) {
        // The program's own buffers are bounded; this is the machine running out, so the
        // same way out as any other unguarded failure.
        return endWithReport(t, "out of memory", 1);
    }
    closeEverything(t);
    leaveTerminal(t);
    return 0;
}
