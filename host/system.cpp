// The monotonic clock, the sleep and the write-everything shared by host/ and pc/.
#include "host/system.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

long long monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 2 s and 345678901 ns give 2345.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleepMs(int ms) {
    if (ms <= 0) return;
    // 1500 ms becomes 1 s and 500000000 ns, as tv_nsec must stay below a second.
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
    // nanosleep leaves the unslept time in `left`, so each retry sleeps only the remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

Failure writeAll(int fd, std::string_view bytes) {
    // Counts what was written, so a partial write goes on from there.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return EIO;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}
