#include "host/ptt.h"

#include <hamlib/rig.h>

#include <cerrno>
#include <dlfcn.h>
#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::string_view acceptedForms =
    "vox, rts:DEVICE, dtr:DEVICE, cat:MODEL:DEVICE[:BAUD], rigctld or rigctld:HOST:PORT";

// --- the text ---------------------------------------------------------------------------------

bool readNumber(std::string_view text, int low, int high, int& out) {
    int value = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || err != std::errc{} || end != text.data() + text.size()) return false;
    if (value < low || value > high) return false;
    out = value;
    return true;
}

// The rig-control library is loaded only when a rig is named (cat:, or rigctld's answers put
// in words): most runs key by RTS or not at all, and it brings a dozen libraries with it.
struct RigLibrary {
    bool tried = false;
    void* handle = nullptr;
    decltype(&::rig_set_debug) setDebug = nullptr;
    decltype(&::rig_check_backend) checkBackend = nullptr;
    decltype(&::rig_get_caps) getCaps = nullptr;
    decltype(&::rig_token_lookup) tokenLookup = nullptr;
    decltype(&::rig_set_conf) setConf = nullptr;
    decltype(&::rig_init) init = nullptr;
    decltype(&::rig_open) open = nullptr;
    decltype(&::rig_set_ptt) setPtt = nullptr;
    decltype(&::rig_close) close = nullptr;
    decltype(&::rig_cleanup) cleanup = nullptr;
    decltype(&::rigerror) error = nullptr;
};

template <typename F>
bool bind(void* handle, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(handle, name));
    return f != nullptr;
}

// The library, or nullptr when it cannot be loaded.
const RigLibrary* rigLibrary() {
    static RigLibrary lib;
    if (lib.tried) return lib.handle != nullptr ? &lib : nullptr;
    lib.tried = true;
    for (const char* name : {"libhamlib.so.4", "libhamlib.so"})
        if ((lib.handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    if (lib.handle == nullptr) return nullptr;
    const bool bound = bind(lib.handle, "rig_set_debug", lib.setDebug) &&
                       bind(lib.handle, "rig_check_backend", lib.checkBackend) &&
                       bind(lib.handle, "rig_get_caps", lib.getCaps) &&
                       bind(lib.handle, "rig_token_lookup", lib.tokenLookup) &&
                       bind(lib.handle, "rig_set_conf", lib.setConf) && bind(lib.handle, "rig_init", lib.init) &&
                       bind(lib.handle, "rig_open", lib.open) && bind(lib.handle, "rig_set_ptt", lib.setPtt) &&
                       bind(lib.handle, "rig_close", lib.close) && bind(lib.handle, "rig_cleanup", lib.cleanup) &&
                       bind(lib.handle, "rigerror", lib.error);
    if (!bound) {
        dlclose(lib.handle);
        lib.handle = nullptr;
        return nullptr;
    }
    // The library talks on stderr, over the split screen, unless told not to.
    lib.setDebug(RIG_DEBUG_NONE);
    return &lib;
}

constexpr const char* noRigLibrary = "cat: needs hamlib's library (libhamlib4), which cannot be loaded";

bool rigModelKnown(int model) {
    const RigLibrary* lib = rigLibrary();
    if (lib == nullptr) return false;
    lib->checkBackend(model);
    return lib->getCaps(model) != nullptr;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// MODEL:DEVICE[:BAUD]. A port's name may itself hold colons (/dev/serial/by-path/...-0:1.0):
// the last part is the rate only when it is a number.
bool parseCat(std::string_view text, PttSpec& spec, std::string& reason) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || !readNumber(text.substr(0, colon), 1, 1 << 30, spec.model)) {
        reason = "cat needs a rig model number and a port, as in cat:1034:/dev/ttyUSB0[:BAUD]";
        return false;
    }
    std::string_view device = text.substr(colon + 1);
    const std::size_t last = device.rfind(':');
    if (last != std::string_view::npos && readNumber(device.substr(last + 1), 1, 4000000, spec.baud))
        device = device.substr(0, last);
    else if (last != std::string_view::npos && !device.substr(last + 1).empty() &&
             device.substr(last + 1).find_first_not_of("0123456789") == std::string_view::npos) {
        reason = quoted(device.substr(last + 1)) + " is not a serial rate";
        return false;
    }
    if (device.empty()) {
        reason = "cat needs the rig's serial port, as in cat:" + std::to_string(spec.model) + ":/dev/ttyUSB0";
        return false;
    }
    if (rigLibrary() == nullptr) {
        reason = noRigLibrary;
        return false;
    }
    if (!rigModelKnown(spec.model)) {
        reason = "hamlib knows no rig model " + std::to_string(spec.model) + " (rigctl -l lists them)";
        return false;
    }
    spec.device = device;
    return true;
}

// HOST[:PORT]; an IPv6 address in brackets.
bool parseDaemon(std::string_view text, PttSpec& spec, std::string& reason) {
    std::string_view host = text, port;
    bool portGiven = false;
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) {
            reason = quoted(text) + " opens a bracket it does not close";
            return false;
        }
        port = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (!port.empty() && !port.starts_with(':')) {
            reason = quoted(text) + " is not HOST:PORT";
            return false;
        }
        portGiven = !port.empty();
        if (portGiven) port.remove_prefix(1);
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
        portGiven = true;
    }
    if (host.empty()) {
        reason = "rigctld: needs a host, as in rigctld:localhost:4532";
        return false;
    }
    if (portGiven && !readNumber(port, 1, 65535, spec.port)) {
        reason = quoted(port) + " is not a TCP port (1 to 65535)";
        return false;
    }
    spec.host = host;
    return true;
}

}  // namespace

bool parsePttSpec(std::string_view text, PttSpec& out, std::string& reason) {
    const std::size_t colon = text.find(':');
    const std::string_view kind = text.substr(0, colon);
    const std::string_view rest = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    const bool hasRest = colon != std::string_view::npos;
    PttSpec spec;
    bool ok = false;
    if (kind == "vox" && !hasRest) {
        ok = true;
    } else if ((kind == "rts" || kind == "dtr") && !rest.empty()) {
        spec.method = kind == "rts" ? PttMethod::Rts : PttMethod::Dtr;
        spec.device = rest;
        ok = true;
    } else if (kind == "rts" || kind == "dtr") {
        reason = std::string(kind) + " needs the serial port, as in " + std::string(kind) + ":/dev/ttyUSB0";
        return false;
    } else if (kind == "cat") {
        spec.method = PttMethod::Cat;
        ok = parseCat(rest, spec, reason);
        if (!ok) return false;
    } else if (kind == "rigctld") {
        spec.method = PttMethod::Rigctld;
        ok = !hasRest || parseDaemon(rest, spec, reason);
        if (!ok) return false;
    }
    if (!ok) {
        reason = quoted(text) + " is not a way to key the transmitter: use " + std::string(acceptedForms);
        return false;
    }
    out = spec;
    return true;
}

namespace {

// --- a serial port's modem line ---------------------------------------------------------------

int modemBit(PttMethod method) { return method == PttMethod::Rts ? TIOCM_RTS : TIOCM_DTR; }

Failure setLines(int fd, int bits, bool on) {
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return 0;
    // A pseudo-terminal, or a port whose driver has no modem lines.
    return errno == ENOTTY || errno == EINVAL ? pttNoModemLines : errno;
}

Failure openModemLine(PttControl& ptt) {
    const int fd = open(ptt.spec.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    Failure err = isatty(fd) ? 0 : pttNotASerialPort;
    // The kernel raises both lines on open: a radio keyed by either would transmit now.
    if (err == 0) err = setLines(fd, TIOCM_RTS | TIOCM_DTR, false);
    if (err != 0) {
        close(fd);
        return err;
    }
    ptt.fd = fd;
    return 0;
}

// --- the radio's own command ------------------------------------------------------------------

RIG* rigOf(const PttControl& ptt) { return static_cast<RIG*>(ptt.rig); }

void setRigConf(const RigLibrary& lib, RIG* rig, const char* name, const std::string& value) {
    const token_t token = lib.tokenLookup(rig, name);
    if (token != RIG_CONF_END) lib.setConf(rig, token, value.c_str());
}

Failure rigFailure(PttControl& ptt, int err) {
    ptt.rigError = err < 0 ? -err : err;
    return pttRigRefused;
}

Failure openRig(PttControl& ptt) {
    const RigLibrary* lib = rigLibrary();
    if (lib == nullptr) return rigFailure(ptt, RIG_ENIMPL);
    RIG* rig = lib->init(static_cast<rig_model_t>(ptt.spec.model));
    if (rig == nullptr) return rigFailure(ptt, RIG_ENIMPL);
    setRigConf(*lib, rig, "rig_pathname", ptt.spec.device);
    if (ptt.spec.baud > 0) setRigConf(*lib, rig, "serial_speed", std::to_string(ptt.spec.baud));
    setRigConf(*lib, rig, "ptt_type", "RIG");
    // A rig that does not answer must not hold the program long.
    setRigConf(*lib, rig, "timeout", std::to_string(pttWaitBoundMs / 2));
    setRigConf(*lib, rig, "retry", "1");
    int err = lib->open(rig);
    if (err == RIG_OK) {
        err = lib->setPtt(rig, RIG_VFO_CURR, RIG_PTT_OFF);
        if (err != RIG_OK) lib->close(rig);
    }
    if (err != RIG_OK) {
        lib->cleanup(rig);
        return rigFailure(ptt, err);
    }
    ptt.rig = rig;
    return 0;
}

void closeRig(PttControl& ptt) {
    if (RIG* rig = rigOf(ptt)) {
        rigLibrary()->close(rig);
        rigLibrary()->cleanup(rig);
    }
    ptt.rig = nullptr;
}

// --- a rig daemon over TCP --------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` on `fd` until `deadline`; false when the time ran out.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, msLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// Looked up once, at open: a name server is no place to wait while keyed.
Failure lookUpDaemon(PttControl& ptt) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(ptt.spec.port);
    if (getaddrinfo(ptt.spec.host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr)
        return pttHostUnknown;
    ptt.addresses.clear();
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next)
        ptt.addresses.emplace_back(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen);
    freeaddrinfo(found);
    return 0;
}

Failure connectTo(const std::string& address, Clock::time_point deadline, int& out) {
    const sockaddr* where = reinterpret_cast<const sockaddr*>(address.data());
    const int fd = socket(where->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    Failure err = 0;
    if (connect(fd, where, static_cast<socklen_t>(address.size())) != 0) {
        err = errno;
        if (err == EINPROGRESS) {
            err = waitFor(fd, POLLOUT, deadline) ? 0 : pttNoAnswer;
            socklen_t size = sizeof err;
            if (err == 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
        }
    }
    if (err != 0) {
        close(fd);
        return err;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    out = fd;
    return 0;
}

// Tries each address the name has (IPv6 and IPv4 alike) until one answers.
Failure connectDaemon(PttControl& ptt, Clock::time_point deadline) {
    Failure err = pttHostUnknown;
    for (const std::string& address : ptt.addresses) {
        err = connectTo(address, deadline, ptt.fd);
        if (err == 0 || err == pttNoAnswer) break;
    }
    return err;
}

void closeSocket(PttControl& ptt) {
    if (ptt.fd >= 0) close(ptt.fd);
    ptt.fd = -1;
}

// "RPRT 0" is done; "RPRT -N" is the library's error N.
Failure readReport(PttControl& ptt, std::string_view line) {
    int code = 0;
    if (!line.starts_with("RPRT ") || !readNumber(line.substr(5), -1000, 1000, code)) return pttBadAnswer;
    return code == 0 ? 0 : rigFailure(ptt, code);
}

// A connection the daemon has closed answers EPIPE, so the caller knows to connect again.
Failure exchange(PttControl& ptt, bool on, Clock::time_point deadline) {
    const std::string_view command = on ? "T 1\n" : "T 0\n";
    if (send(ptt.fd, command.data(), command.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(command.size()))
        return errno == ECONNRESET ? EPIPE : errno;
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        if (answer.size() > 256) return pttBadAnswer;
        if (!waitFor(ptt.fd, POLLIN, deadline)) return pttNoAnswer;
        char buffer[128];
        const ssize_t got = recv(ptt.fd, buffer, sizeof buffer, 0);
        if (got == 0) return EPIPE;
        if (got < 0 && errno != EAGAIN && errno != EINTR) return errno == ECONNRESET ? EPIPE : errno;
        if (got > 0) answer.append(buffer, static_cast<std::size_t>(got));
    }
    std::string_view line(answer.data(), answer.find('\n'));
    return readReport(ptt, line);
}

// One bound for all of it: connecting, asking and the answer. A connection the daemon has
// closed (it restarted, or dropped a new client while busy) is made afresh once; any failure
// drops it, so an answer that comes late is never taken for the next command's.
Failure setThroughDaemon(PttControl& ptt, bool on) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(pttWaitBoundMs);
    if (ptt.fd < 0)
        if (Failure err = connectDaemon(ptt, deadline)) return err;
    Failure err = exchange(ptt, on, deadline);
    if (err == EPIPE) {
        closeSocket(ptt);
        err = connectDaemon(ptt, deadline);
        if (err == 0) err = exchange(ptt, on, deadline);
    }
    if (err != 0) closeSocket(ptt);
    return err;
}

Failure setPtt(PttControl& ptt, bool on) {
    switch (ptt.spec.method) {
        case PttMethod::Vox: return 0;
        case PttMethod::Rts:
        case PttMethod::Dtr: return setLines(ptt.fd, modemBit(ptt.spec.method), on);
        case PttMethod::Cat: {
            const int err = rigLibrary()->setPtt(rigOf(ptt), RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
            return err == RIG_OK ? 0 : rigFailure(ptt, err);
        }
        case PttMethod::Rigctld: return setThroughDaemon(ptt, on);
    }
    return 0;
}

void releaseAll(PttControl& ptt) {
    closeRig(ptt);
    if (ptt.fd >= 0 && (ptt.spec.method == PttMethod::Rts || ptt.spec.method == PttMethod::Dtr))
        setLines(ptt.fd, TIOCM_RTS | TIOCM_DTR, false);
    if (ptt.fd >= 0) close(ptt.fd);
    ptt.fd = -1;
    ptt.opened = false;
    ptt.on = false;
    ptt.known = false;
}

}  // namespace

Failure pttOpen(PttControl& ptt, const PttSpec& spec) {
    pttClose(ptt);
    ptt.spec = spec;
    ptt.rigError = 0;
    Failure err = 0;
    switch (spec.method) {
        case PttMethod::Vox: break;
        case PttMethod::Rts:
        case PttMethod::Dtr: err = openModemLine(ptt); break;
        case PttMethod::Cat: err = openRig(ptt); break;
        case PttMethod::Rigctld:
            err = lookUpDaemon(ptt);
            if (err == 0) err = setThroughDaemon(ptt, false);
            break;
    }
    if (err != 0) {
        releaseAll(ptt);
        return err;
    }
    ptt.opened = true;
    ptt.on = false;
    ptt.known = true;
    return 0;
}

Failure pttSet(PttControl& ptt, bool on) {
    if (!ptt.opened) return EBADF;
    if (ptt.known && ptt.on == on) return 0;
    const Failure err = setPtt(ptt, on);
    ptt.known = err == 0;
    if (err == 0) ptt.on = on;
    return err;
}

void pttClose(PttControl& ptt) {
    if (!ptt.opened) {
        releaseAll(ptt);
        return;
    }
    // Off whatever the last word was: a failed unkey must not leave the transmitter on.
    ptt.known = false;
    setPtt(ptt, false);
    releaseAll(ptt);
}

namespace {

std::string what(const PttSpec& spec) {
    switch (spec.method) {
        case PttMethod::Vox: return "PTT by VOX";
        case PttMethod::Rts: return "PTT by RTS on " + spec.device;
        case PttMethod::Dtr: return "PTT by DTR on " + spec.device;
        case PttMethod::Cat: return "PTT by CAT (rig model " + std::to_string(spec.model) + " on " + spec.device + ")";
        case PttMethod::Rigctld: return "PTT through rigctld at " + spec.host + ":" + std::to_string(spec.port);
    }
    return "PTT";
}

// The library's text for its code, which newer versions put after the debug lines it kept.
std::string rigText(int code) {
    const RigLibrary* lib = rigLibrary();
    if (lib == nullptr) return "error " + std::to_string(code);
    std::string_view text = lib->error(-code);
    while (text.ends_with('\n')) text.remove_suffix(1);
    if (const std::size_t start = text.rfind('\n'); start != std::string_view::npos) text.remove_prefix(start + 1);
    return std::string(text);
}

std::string why(const PttControl& ptt, Failure err) {
    const bool daemon = ptt.spec.method == PttMethod::Rigctld;
    switch (err) {
        case pttNotASerialPort: return "not a serial port";
        case pttNoModemLines: return "the port has no RTS or DTR line to key with";
        case pttRigRefused: return (daemon ? "the rig refused: " : "") + rigText(ptt.rigError);
        case pttNoAnswer:
            return "no answer within " + std::to_string(pttWaitBoundMs / 1000) + " s" +
                   (daemon ? " (is rigctld stopped or busy?)" : "");
        case pttBadAnswer: return "the answer is not rigctld's";
        case pttHostUnknown: return "no such host";
        case ECONNREFUSED: return "connection refused (is rigctld running?)";
        case EBADF: return "not open";
        default: return failureText(err);
    }
}

}  // namespace

std::string pttFailureText(const PttControl& ptt, Failure err) { return what(ptt.spec) + ": " + why(ptt, err); }
