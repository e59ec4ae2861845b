// Key reading: the bytes that are ready on the input, read without ever blocking and in a
// bounded number of reads, decoded into keys; an escape sequence cut short becomes keys once
// its pause has passed.
#include "host/terminalparts.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "host/system.h"

bool terminalReadKeys(TerminalHost& host, std::vector<KeyText>& keys) {
    if (host.inputFd < 0) return true;
    const std::string pendingBefore = host.decoder.pending;
    bool alive = true;
    std::array<char, 4096> buffer{};
    // Bounded, so that a flood of input cannot keep the program from drawing.
    for (int reads = 0; reads < 64; ++reads) {
        // Asked first: the descriptor may be one the shell shares and has made blocking.
        pollfd entry{host.inputFd, POLLIN, 0};
        const int ready = poll(&entry, 1, 0);
        if (ready == 0) break;
        if (ready < 0 && errno == EINTR) continue;
        const ssize_t count = read(host.inputFd, buffer.data(), buffer.size());
        if (count > 0) {
            decodeKeyBytes(host.decoder, std::string_view(buffer.data(), static_cast<std::size_t>(count)), keys);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        alive = false;  // end of input, or EIO: the terminal is gone
        break;
    }
    if (!alive) decodeKeyPause(host.decoder, keys);  // nothing more can complete a sequence
    const std::string& pending = host.decoder.pending;
    if (pending.empty()) {
        host.pendingSince = 0;
    } else if (pendingBefore.empty() || !startsWith(pending, pendingBefore)) {
        host.pendingSince = monotonicMs();
    }
    return alive;
}

int terminalKeyPauseMs(const TerminalHost& host) {
    if (!decoderHasPending(host.decoder)) return -1;
    const long long left = host.pendingSince + escapePauseMs - monotonicMs();
    return static_cast<int>(std::clamp(left, 0LL, static_cast<long long>(escapePauseMs)));
}

void terminalKeyPause(TerminalHost& host, std::vector<KeyText>& keys) {
    if (!decoderHasPending(host.decoder) || terminalKeyPauseMs(host) > 0) return;
    decodeKeyPause(host.decoder, keys);
    host.pendingSince = 0;
}

