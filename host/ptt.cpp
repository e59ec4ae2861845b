// The text of --ptt, the choice among the ways of keying, and the operator's words for what
// failed; each way is a file of its own (host/pttparts.h).
#include "host/ptt.h"

#include <cerrno>
#include <charconv>
#include <utility>

#include "host/pttparts.h"
#include "host/sharedlibrary.h"

namespace {

// Quoted by parsePttSpec when the text names no known way; a known way with a bad detail gets a
// narrower reason instead.
constexpr std::string_view acceptedForms =
    "vox, rts:DEVICE, dtr:DEVICE, cat:MODEL:DEVICE[:BAUD], rigctld or rigctld:HOST:PORT";

// --- the text ---------------------------------------------------------------------------------


constexpr const char* noRigLibrary = "cat: needs hamlib's library (libhamlib4), which cannot be loaded";

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// MODEL:DEVICE[:BAUD]. A port's name may itself hold colons (/dev/serial/by-path/...-0:1.0):
// the last part is the rate only when it is a number.
bool parseCat(std::string_view text, PttSpec& spec, std::string& reason) {
    // The model ends at the first colon, while the rate is looked for after the last one. In
    // 1034:/dev/serial/by-path/x-0:1.0 the tail "1.0" is not a whole number and not all digits, so
    // it stays part of the port's name.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || !pttReadNumber(text.substr(0, colon), 1, 1 << 30, spec.model)) {
        reason = "cat needs a rig model number and a port, as in cat:1034:/dev/ttyUSB0[:BAUD]";
        return false;
    }
    std::string_view device = text.substr(colon + 1);
    const std::size_t last = device.rfind(':');
    // A tail that reads as a rate is cut off the name; when it doesn't, spec.baud keeps the value
    // PttSpec gave it.
    if (last != std::string_view::npos && pttReadNumber(device.substr(last + 1), 1, 4000000, spec.baud))
        device = device.substr(0, last);
    else if (last != std::string_view::npos && !device.substr(last + 1).empty() &&
             device.substr(last + 1).find_first_not_of("0123456789") == std::string_view::npos) {
        // An all-digit tail outside 1 to 4000000, such as 9999999, is refused here rather than
        // taken as part of the port's name.
        reason = quoted(device.substr(last + 1)) + " is not a serial rate";
        return false;
    }
    if (device.empty()) {
        reason = "cat needs the rig's serial port, as in cat:" + std::to_string(spec.model) + ":/dev/ttyUSB0";
        return false;
    }
    // The library is tried before the model is looked up, so that a missing library is not
    // reported as an unknown model. This makes a cat text fail while it is parsed, before any port
    // is opened.
    if (!pttRigLibraryLoads()) {
        reason = sharedLibrariesLoad() ? noRigLibrary : failureText(failureLinkedStatically);
        return false;
    }
    if (!pttRigModelKnown(spec.model)) {
        reason = "hamlib knows no rig model " + std::to_string(spec.model) + " (rigctl -l lists them)";
        return false;
    }
    spec.device = device;
    return true;
}

// HOST[:PORT]; an IPv6 address in brackets.
bool parseDaemon(std::string_view text, PttSpec& spec, std::string& reason) {
    // Brackets come off first because an unbracketed text is split at its last colon: [::1]:4532
    // gives host ::1 and port 4532, whereas a bare ::1 would give host ":" and port 1.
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
        // Kept apart from the port text so that "localhost:" is refused for its empty port instead
        // of quietly getting the default.
        portGiven = true;
    }
    if (host.empty()) {
        reason = "rigctld: needs a host, as in rigctld:localhost:4532";
        return false;
    }
    if (portGiven && !pttReadNumber(port, 1, 65535, spec.port)) {
        reason = quoted(port) + " is not a TCP port (1 to 65535)";
        return false;
    }
    spec.host = host;
    return true;
}

}  // namespace

// Works on a local spec and copies it to `out` only on success, so a refused text leaves the
// caller's spec as it was; `reason` is set on each refusal.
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
        // Plain "rigctld" keeps the host and port that PttSpec starts with; "rigctld:" has an
        // empty rest and is refused for want of a host.
        ok = !hasRest || parseDaemon(rest, spec, reason);
        if (!ok) return false;
    }
    // Only an unknown kind, or vox with something after it, gets this far without being ok.
    if (!ok) {
        reason = quoted(text) + " is not a way to key the transmitter: use " + std::string(acceptedForms);
        return false;
    }
    out = spec;
    return true;
}

namespace {

// Sends one keying command by serial line or CAT. VOX has nothing to send, and rigctld never
// depends on this: pttSet and pttClose hand it to the daemon functions first.
Failure setNow(PttControl& ptt, bool on) {
    switch (ptt.spec.method) {
        case PttMethod::Vox: return 0;
        case PttMethod::Rts:
        case PttMethod::Dtr: return pttSerialSet(ptt, on);
        case PttMethod::Cat: return pttRigSet(ptt, on);
        case PttMethod::Rigctld: break;
    }
    return 0;
}

// Calls the closers of all the ways whatever the method, which also serves an open that failed
// halfway. The spec and rigError are not among the fields reset here, as pttFailureText needs them
// to word a failed open.
void releaseAll(PttControl& ptt) {
    pttRigClose(ptt);
    pttSerialClose(ptt);
    pttDaemonHangUp(ptt);
    ptt.opened = false;
    ptt.wanted = ptt.on = ptt.known = ptt.mayBeKeyed = false;
    ptt.failure = 0;
}

}  // namespace

// The whole text must be the number: "4800x" fails because the parse stops early, and an
// overflowing number fails through err. `out` is written only on success, which is how callers
// keep a default.
bool pttReadNumber(std::string_view text, int low, int high, int& out) {
    int value = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || err != std::errc{} || end != text.data() + text.size()) return false;
    if (value < low || value > high) return false;
    out = value;
    return true;
}

// Records the outcome of a command. After an error the real state is unknown, so `on` keeps its
// old value but `known` is false. Only a confirmed off clears mayBeKeyed.
void pttTold(PttControl& ptt, bool on, Failure err) {
    ptt.known = err == 0;
    if (err != 0) return;
    ptt.on = on;
    if (!on) ptt.mayBeKeyed = false;
}

// Whatever was open is closed first, and the result of that close is dropped. On success the state
// is recorded as known to be off, so an off request or a close straight afterwards sends no serial
// or CAT command.
Failure pttOpen(PttControl& ptt, const PttSpec& spec) {
    pttClose(ptt);
    ptt.spec = spec;
    ptt.rigError = 0;
    Failure err = 0;
    switch (spec.method) {
        case PttMethod::Vox: break;
        case PttMethod::Rts:
        case PttMethod::Dtr: err = pttSerialOpen(ptt); break;
        case PttMethod::Cat: err = pttRigOpen(ptt); break;
        case PttMethod::Rigctld: err = pttDaemonOpen(ptt); break;
    }
    if (err != 0) {
        releaseAll(ptt);
        return err;
    }
    ptt.opened = true;
    pttTold(ptt, false, 0);
    return 0;
}

Failure pttSet(PttControl& ptt, bool on) {
    if (!ptt.opened) return EBADF;
    // Stored before the daemon call, which is passed only `ptt` and not the requested state.
    ptt.wanted = on;
    if (ptt.spec.method == PttMethod::Rigctld) return pttDaemonSet(ptt);
    // A repeated request is skipped only while the state is known; after a failure the same
    // request is sent again.
    if (ptt.known && ptt.on == on) return 0;
    // Set before the attempt, because a command that reports failure may still have keyed the
    // transmitter.
    if (on) ptt.mayBeKeyed = true;
    const Failure err = setNow(ptt, on);
    pttTold(ptt, on, err);
    return err;
}

// Without an open rigctld connection there is no descriptor to watch and no deadline, both given
// as -1.
int pttWatchFd(const PttControl& ptt, short& events, int& dueMs) {
    if (ptt.opened && ptt.spec.method == PttMethod::Rigctld) return pttDaemonWatchFd(ptt, events, dueMs);
    events = 0;
    dueMs = -1;
    return -1;
}

void pttService(PttControl& ptt) {
    if (!ptt.opened) return;
    if (ptt.spec.method == PttMethod::Rigctld) pttDaemonService(ptt);
    if (ptt.spec.method == PttMethod::Cat) pttRigReadDial(ptt);
}

bool pttDial(const PttControl& ptt, double& hz, Sideband& sideband) {
    if (!ptt.opened || !ptt.dial.known) return false;
    hz = ptt.dial.hz;
    sideband = ptt.dial.sideband;
    return true;
}

// Names must match exactly; an unlisted or empty mode counts as upper.
Sideband sidebandOfMode(std::string_view mode) {
    if (mode == "RTTY" || mode == "RTTYR") return Sideband::dial;
    if (mode == "LSB" || mode == "PKTLSB" || mode == "CWR") return Sideband::lower;
    return Sideband::upper;
}

// Hands over a stored failure once: taking it resets it to 0, so the next call returns false and
// leaves the outputs alone.
bool pttTakeFailure(PttControl& ptt, Failure& err, bool& keying) {
    if (ptt.failure == 0) return false;
    err = std::exchange(ptt.failure, 0);
    keying = ptt.failedKeying;
    return true;
}

// After a failed command `known` is false, so this stays false until a later command succeeds.
bool pttSettled(const PttControl& ptt) {
    return ptt.known && ptt.on == ptt.wanted && ptt.daemon.phase == DaemonPhase::Idle;
}

// Unkeys where needed, then releases everything even if the unkey failed. releaseAll must come
// last, since it closes the port and clears the flags tested here.
Failure pttClose(PttControl& ptt) {
    Failure err = 0;
    if (ptt.opened && ptt.spec.method == PttMethod::Rigctld) {
        err = pttDaemonClose(ptt);
    } else if (ptt.opened && !(ptt.known && !ptt.on)) {
        // An unkey that failed is tried once more; one that was taken is not repeated.
        ptt.wanted = false;
        err = ptt.spec.method == PttMethod::Cat ? pttRigUnkeyAtClose(ptt) : setNow(ptt, false);
        pttTold(ptt, false, err);
        // The error is returned only if the transmitter may still be keyed. For example, a failed
        // pttSet(true) leaves mayBeKeyed set, so a failed unkey here reaches the caller.
        if (!ptt.mayBeKeyed) err = 0;
    }
    releaseAll(ptt);
    return err;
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

// "1 s", "300 ms".
std::string duration(int ms) {
    // Whole seconds only: 1500 gives "1500 ms", 2000 gives "2 s".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Failure carries both the ptt codes and errno values; those without special wording here go to
// failureText. A refusal's detail comes from ptt.rigError, not from `err`.
std::string why(const PttControl& ptt, Failure err) {
    const bool daemon = ptt.spec.method == PttMethod::Rigctld;
    switch (err) {
        case pttNotASerialPort: return "not a serial port";
        case pttNoModemLines: return "the port has no RTS or DTR line to key with";
        case pttRigRefused: return (daemon ? "the rig refused: " : "") + pttRigErrorText(ptt.rigError);
        case pttNoAnswer:
            return "no answer within " + duration(ptt.daemon.boundMs) +
                   (daemon ? " (is rigctld stopped or busy?)" : "");
        case pttBadAnswer: return "the answer is not rigctld's";
        case pttHostUnknown: return "no such host";
        case ECONNREFUSED: return "connection refused (is rigctld running?)";
        case EBADF: return "not open";
        default: return failureText(err);
    }
}

}  // namespace

// Reads the spec and rigError from `ptt`, so ask for the text before the next pttOpen, which
// replaces both.
std::string pttFailureText(const PttControl& ptt, Failure err) { return what(ptt.spec) + ": " + why(ptt, err); }
