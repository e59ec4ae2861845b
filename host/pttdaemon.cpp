// Push-to-talk through a rig daemon over TCP ("T 1" keys, "T 0" unkeys, "RPRT 0" is done),
// without waiting: one command is on its way at a time, connecting included, each within its
// bound; a wish made meanwhile is sent once it is answered or has failed, so the last one
// wins and an unkey is never lost behind a key. Only the open and the close wait, each bounded.
#include <cerrno>
#include <charconv>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

#include "host/pttparts.h"

namespace {

using Link = PttDaemonLink;

// Looked up once, at open: a name server is no place to wait while keyed.
Failure lookUp(PttControl& ptt) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(ptt.spec.port);
    if (getaddrinfo(ptt.spec.host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr)
        return pttHostUnknown;
    ptt.daemon.addresses.clear();
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next)
        ptt.daemon.addresses.emplace_back(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen);
    freeaddrinfo(found);
    return 0;
}

void hangUp(Link& d) {
    if (d.fd >= 0) close(d.fd);
    d.fd = -1;
    d.answer.clear();
}

// The command settled: taken, or failed. A failed one drops the connection, so that an
// answer that comes late is never read as the next command's. A reading that failed gives
// the dial up: the radio cannot tell it, or the daemon is not answering.
void settle(PttControl& ptt, Failure err) {
    Link& d = ptt.daemon;
    d.phase = DaemonPhase::Idle;
    if (err != 0) hangUp(d);
    if (d.asking == DaemonAsk::ptt)
        pttTold(ptt, d.sending, err);
    else if (err != 0)
        ptt.dial = DialReading{.givenUp = true};
}

void record(PttControl& ptt, Failure err, bool keying) {
    ptt.failure = err;
    ptt.failedKeying = keying;
}

Failure dial(PttControl& ptt, std::size_t from, Failure before);

// A connection the daemon has closed (it restarted, or dropped a new client while busy) is
// made afresh once for each command.
Failure redial(PttControl& ptt) {
    Link& d = ptt.daemon;
    if (d.redialled) return EPIPE;
    d.redialled = true;
    hangUp(d);
    return dial(ptt, 0, pttHostUnknown);
}

Failure ask(PttControl& ptt) {
    Link& d = ptt.daemon;
    d.phase = DaemonPhase::Answering;
    d.answer.clear();
    const std::string_view command = d.asking == DaemonAsk::frequency ? "f\n"
                                     : d.asking == DaemonAsk::mode    ? "m\n"
                                     : d.sending                      ? "T 1\n"
                                                                      : "T 0\n";
    const ssize_t sent = send(d.fd, command.data(), command.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0 && d.asking == DaemonAsk::ptt && d.sending) ptt.mayBeKeyed = true;
    if (sent == static_cast<ssize_t>(command.size())) return 0;
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) return redial(ptt);
    return sent < 0 ? errno : EAGAIN;  // a socket with room for nothing is not the daemon's
}

// Starts connecting to the address `from` or a later one, and asks at once where the
// connection is made at once. `before`: the failure of the addresses tried so far.
Failure dial(PttControl& ptt, std::size_t from, Failure before) {
    Link& d = ptt.daemon;
    Failure err = before;
    for (d.address = from; d.address < d.addresses.size(); ++d.address) {
        const std::string& address = d.addresses[d.address];
        const sockaddr* where = reinterpret_cast<const sockaddr*>(address.data());
        d.fd = socket(where->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (d.fd < 0) return errno;
        const int one = 1;
        setsockopt(d.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (connect(d.fd, where, static_cast<socklen_t>(address.size())) == 0) return ask(ptt);
        err = errno;
        if (err == EINPROGRESS) {
            d.phase = DaemonPhase::Connecting;
            return 0;
        }
        hangUp(d);
    }
    return err;
}

// The socket of a connect under way is writable: connected, or on to the next address.
Failure connected(PttControl& ptt) {
    Link& d = ptt.daemon;
    Failure err = 0;
    socklen_t size = sizeof err;
    if (getsockopt(d.fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
    if (err == 0) return ask(ptt);
    hangUp(d);
    return dial(ptt, d.address + 1, err);
}

// "RPRT 0" is done; "RPRT -N" is the library's error N.
Failure readReport(PttControl& ptt, std::string_view line) {
    int code = 0;
    if (!line.starts_with("RPRT ") || !pttReadNumber(line.substr(5), -1000, 1000, code)) return pttBadAnswer;
    return code == 0 ? 0 : pttRigFailure(ptt, code);
}

// The dial in Hz ("14083000"), or the mode and its passband ("PKTUSB", "2400"), one a line;
// "RPRT -N" where the daemon has neither. `lines`: the answer is complete.
Failure readReading(PttControl& ptt, std::string_view answer, bool& complete) {
    Link& d = ptt.daemon;
    const std::size_t first = answer.find('\n');
    const std::string_view line = answer.substr(0, first);
    if (line.starts_with("RPRT ")) {
        complete = true;
        const Failure err = readReport(ptt, line);
        return err != 0 ? err : pttBadAnswer;
    }
    if (d.asking == DaemonAsk::mode) {
        complete = answer.find('\n', first + 1) != std::string_view::npos;
        if (complete) ptt.dial.sideband = sidebandOfMode(line);
        return 0;
    }
    complete = true;
    double hz = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), hz);
    if (error != std::errc() || end != line.data() + line.size() || !(hz > 0)) return pttBadAnswer;
    ptt.dial.hz = hz;
    return 0;
}

// What the daemon has sent; `done` once its answer's line is complete.
Failure hear(PttControl& ptt, bool& done) {
    Link& d = ptt.daemon;
    for (;;) {
        char buffer[128];
        const ssize_t got = recv(d.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0) return redial(ptt);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
            return errno == ECONNRESET ? redial(ptt) : errno;
        }
        d.answer.append(buffer, static_cast<std::size_t>(got));
        if (const std::size_t end = d.answer.find('\n'); end != std::string::npos) {
            if (d.asking != DaemonAsk::ptt) {
                const Failure err = readReading(ptt, d.answer, done);
                if (done || err != 0) return err;
                continue;
            }
            done = true;
            return readReport(ptt, std::string_view(d.answer).substr(0, end));
        }
        if (d.answer.size() > 256) return pttBadAnswer;
    }
}

bool ready(int fd, short events) {
    pollfd entry{fd, events, 0};
    return poll(&entry, 1, 0) > 0;
}

// One command for what is wanted, its bound starting now.
Failure begin(PttControl& ptt, DaemonAsk asking = DaemonAsk::ptt) {
    Link& d = ptt.daemon;
    d.asking = asking;
    if (asking == DaemonAsk::ptt) d.sending = ptt.wanted;
    d.redialled = false;
    d.boundMs = d.closing ? ptt.closeBoundMs : ptt.waitBoundMs;
    d.deadlineMs = ptt.nowMs() + d.boundMs;
    const Failure err = d.fd >= 0 ? ask(ptt) : dial(ptt, 0, pttHostUnknown);
    if (err != 0) settle(ptt, err);
    return err;
}

// As far as the command goes without waiting; the failure that settled it, if any.
Failure advance(PttControl& ptt) {
    Link& d = ptt.daemon;
    Failure err = 0;
    bool done = false;
    if (d.phase == DaemonPhase::Connecting && ready(d.fd, POLLOUT)) err = connected(ptt);
    if (err == 0 && d.phase == DaemonPhase::Answering) err = hear(ptt, done);
    if (err == 0 && !done && ptt.nowMs() >= d.deadlineMs) err = pttNoAnswer;
    if (err != 0 || done) settle(ptt, err);
    return err;
}

// Waits for the command on its way until `endMs` on the system's clock; one still on its way
// then fails unanswered.
void waitUntil(PttControl& ptt, long long endMs) {
    Link& d = ptt.daemon;
    while (d.phase != DaemonPhase::Idle) {
        const long long left = endMs - monotonicMs();
        if (left <= 0) {
            settle(ptt, pttNoAnswer);
            record(ptt, pttNoAnswer, d.sending);
            return;
        }
        pollfd entry{d.fd, d.phase == DaemonPhase::Connecting ? short{POLLOUT} : short{POLLIN}, 0};
        poll(&entry, 1, static_cast<int>(left));
        pttDaemonService(ptt);
    }
}

}  // namespace

Failure pttDaemonOpen(PttControl& ptt) {
    ptt.daemon.closing = false;
    if (const Failure err = lookUp(ptt); err != 0) return err;
    ptt.wanted = false;
    if (const Failure err = begin(ptt); err != 0) return err;
    waitUntil(ptt, monotonicMs() + ptt.waitBoundMs);
    Failure err = 0;
    bool keying = false;
    pttTakeFailure(ptt, err, keying);
    return err;
}

Failure pttDaemonSet(PttControl& ptt) {
    Link& d = ptt.daemon;
    if (d.phase != DaemonPhase::Idle && d.asking != DaemonAsk::ptt) {
        // PTT never waits behind a reading: the reading is dropped with its connection, so
        // that its answer is never read as the command's, and is made again later.
        hangUp(d);
        d.phase = DaemonPhase::Idle;
        ptt.dial.nextMs = ptt.nowMs() + dialReadMs;
    }
    if (d.phase != DaemonPhase::Idle || (ptt.known && ptt.on == ptt.wanted)) return 0;
    return begin(ptt);
}

int pttDaemonWatchFd(const PttControl& ptt, short& events, int& dueMs) {
    const Link& d = ptt.daemon;
    events = 0;
    dueMs = -1;
    if (d.phase == DaemonPhase::Idle) return -1;
    events = d.phase == DaemonPhase::Connecting ? POLLOUT : POLLIN;
    const long long left = d.deadlineMs - ptt.nowMs();
    dueMs = left < 0 ? 0 : static_cast<int>(left);
    return d.fd;
}

namespace {

// A reading settled: the mode after the dial, the next reading in dialReadMs.
void afterReading(PttControl& ptt, DaemonAsk asked, Failure err) {
    if (err == 0 && asked == DaemonAsk::frequency && !ptt.daemon.closing) {
        if (begin(ptt, DaemonAsk::mode) == 0) return;
    } else if (err == 0 && asked == DaemonAsk::mode) {
        ptt.dial.known = true;
    }
    ptt.dial.nextMs = ptt.nowMs() + dialReadMs;
}

// The dial is read while the transmitter is not keyed: an unkey never waits behind a reading.
void readDialWhenDue(PttControl& ptt) {
    const Link& d = ptt.daemon;
    if (d.phase != DaemonPhase::Idle || d.closing || ptt.dial.givenUp || ptt.on || ptt.wanted || !ptt.known ||
        ptt.nowMs() < ptt.dial.nextMs)
        return;
    begin(ptt, DaemonAsk::frequency);
}

}  // namespace

void pttDaemonService(PttControl& ptt) {
    Link& d = ptt.daemon;
    if (d.phase == DaemonPhase::Idle) {
        readDialWhenDue(ptt);
        return;
    }
    const bool keying = d.sending;
    const DaemonAsk asked = d.asking;
    const Failure err = advance(ptt);
    if (asked != DaemonAsk::ptt) {
        if (d.phase == DaemonPhase::Idle) afterReading(ptt, asked, err);
        return;
    }
    if (err != 0) record(ptt, err, keying);
    if (d.phase != DaemonPhase::Idle || d.closing || (ptt.known && ptt.on == ptt.wanted)) return;
    // A wish made meanwhile goes now; a command that failed is tried again at the next one.
    if (err == 0 || ptt.wanted != keying)
        if (const Failure next = begin(ptt); next != 0) record(ptt, next, ptt.wanted);
}

Failure pttDaemonClose(PttControl& ptt) {
    Link& d = ptt.daemon;
    const long long endMs = monotonicMs() + ptt.closeBoundMs;
    d.closing = true;
    ptt.wanted = false;
    ptt.failure = 0;
    if (d.phase != DaemonPhase::Idle && d.asking != DaemonAsk::ptt) {  // a reading is not waited for
        hangUp(d);
        d.phase = DaemonPhase::Idle;
    }
    // An unkey on its way is the attempt; after a key, one more is made in the time left.
    bool unkeySent = false;
    if (d.phase != DaemonPhase::Idle) {
        unkeySent = d.asking == DaemonAsk::ptt && !d.sending;
        d.boundMs = ptt.closeBoundMs;  // what it is waited for now, at the least
        waitUntil(ptt, endMs);
    }
    if (!unkeySent && ptt.mayBeKeyed) {
        if (monotonicMs() >= endMs)
            record(ptt, pttNoAnswer, false);
        else if (const Failure err = begin(ptt); err != 0)
            record(ptt, err, false);
        else
            waitUntil(ptt, endMs);
    }
    Failure err = 0;
    bool keying = false;
    pttTakeFailure(ptt, err, keying);
    return ptt.mayBeKeyed ? err : 0;
}

void pttDaemonHangUp(PttControl& ptt) {
    hangUp(ptt.daemon);
    ptt.daemon.phase = DaemonPhase::Idle;
    ptt.daemon.closing = false;
}
