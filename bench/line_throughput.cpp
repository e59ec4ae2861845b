// COM1's holding register at the fast rates: how many characters a second lineWrite hands a
// serial line at 19200 baud ASCII (10 bits a character, PARMS.ARF's fastest), against the
// line's own 1920, and what the writer costs. The line is a pseudo-terminal pair taken for a
// port with a rate (as a real adapter is), so the time since the writes counts what is
// unsent; the far end reads everything at once and counts what arrives.
//
//     build/zep_line_throughput [seconds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "pc/pc.h"
#include "pc/pchost.h"

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
    Pc pc;
    pc.com.device = ptsname(master);
    if (comOpen(pc.com, "COM1:19200,N,8,1,CS0,DS0,CD0") != 0) return 1;
    pc.host->serial.pseudoTerminal = false;  // a port with a rate: the model runs
    pc.com.appliedValid = false;
    portOut(pc.com, uartLineControl, pc.com.lcr);
    if (!pc.com.timed) return 2;

    std::atomic<long> arrived{0};
    std::atomic<bool> done{false};
    std::thread far([&] {
        char buffer[4096];
        pollfd fd{master, POLLIN, 0};
        while (!done)
            if (poll(&fd, 1, 100) == 1)
                if (const ssize_t n = read(master, buffer, sizeof buffer); n > 0) arrived += n;
    });
    const std::string piece(1000, 'E');
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    long written = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        for (std::size_t i = 0; i < piece.size(); ++i) lineWrite(pc, piece.substr(i, 1));
        written += static_cast<long>(piece.size());
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    done = true;
    far.join();
    const double cpu = static_cast<double>(after.ru_utime.tv_sec - before.ru_utime.tv_sec + after.ru_stime.tv_sec -
                                           before.ru_stime.tv_sec) +
                       static_cast<double>(after.ru_utime.tv_usec - before.ru_utime.tv_usec + after.ru_stime.tv_usec -
                                           before.ru_stime.tv_usec) / 1e6;
    std::printf("19200 baud, 10 bits: %.0f characters a second written (the line's own: 1920, %.2f %%), "
                "%.1f %% of a core, %.0f wake-ups a second\n",
                static_cast<double>(written) / elapsed, 100 * static_cast<double>(written) / elapsed / 1920,
                100 * cpu / elapsed, static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / elapsed);
    comShutdown(pc.com);
    close(master);
    return 0;
}
