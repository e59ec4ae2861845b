// zep_ptt: how long keying and unkeying through a rig daemon take, and how long the program's
// thread is held for them. Each command is waited for as the event wait does (poll on the
// daemon's socket, then pttService), and the clock read around both.
//
//   zep_ptt --ptt rigctld:HOST:PORT [--rounds N]
//
// Prints, for key-up and unkey: the median, 90th percentile and worst, in milliseconds, of the
// time pttSet holds the thread and of the time until the daemon's answer is read.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/ptt.h"

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void waitSettled(PttControl& ptt) {
    while (ptt.daemon.phase != DaemonPhase::Idle) {
        short events = 0;
        int dueMs = -1;
        pollfd entry{pttWatchFd(ptt, events, dueMs), events, 0};
        poll(&entry, 1, dueMs);
        pttService(ptt);
    }
}

void print(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-24s median %8.3f ms   p90 %8.3f ms   worst %8.3f ms\n", what, ms[ms.size() / 2],
                ms[ms.size() * 9 / 10], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    std::string text;
    int rounds = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--ptt") == 0) text = argv[i + 1];
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    PttSpec spec;
    std::string reason;
    if (!parsePttSpec(text, spec, reason) || spec.method != PttMethod::Rigctld) {
        std::fprintf(stderr, "zep_ptt: --ptt rigctld:HOST:PORT %s\n", reason.c_str());
        return 2;
    }
    PttControl ptt;
    if (const Failure err = pttOpen(ptt, spec); err != 0) {
        std::fprintf(stderr, "zep_ptt: %s\n", pttFailureText(ptt, err).c_str());
        return 1;
    }
    std::vector<double> held[2], answered[2];
    for (int i = 0; i < rounds; ++i) {
        for (const bool on : {true, false}) {
            const auto start = std::chrono::steady_clock::now();
            Failure err = pttSet(ptt, on);
            held[on].push_back(msSince(start));
            waitSettled(ptt);
            answered[on].push_back(msSince(start));
            bool keying = false;
            if (err != 0 || pttTakeFailure(ptt, err, keying)) {
                std::fprintf(stderr, "zep_ptt: %s\n", pttFailureText(ptt, err).c_str());
                return 1;
            }
        }
    }
    print("key-up, thread held", held[1]);
    print("key-up, answered", answered[1]);
    print("unkey, thread held", held[0]);
    print("unkey, answered", answered[0]);
    pttClose(ptt);
    return 0;
}
