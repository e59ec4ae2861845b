// Push-to-talk by the radio's own command, through the rig-control library. The library owns
// the port and its waits: a call is bounded by the timeout and retries it is given here, half
// the daemon's bound with one retry; the unkey at close gets only the close's bound.
#include <hamlib/rig.h>

#include <string_view>

#include "host/pttparts.h"
#include "host/sharedlibrary.h"

namespace {

// The library is loaded only when a rig is named (cat:, or rigctld's answers put in words):
// most runs key by RTS or not at all, and it brings a dozen libraries with it.
struct RigLibrary {
    void* handle = nullptr;  // none: the library cannot be loaded
    decltype(&::rig_set_debug) setDebug = nullptr;
    decltype(&::rig_check_backend) checkBackend = nullptr;
    decltype(&::rig_get_caps) getCaps = nullptr;
    decltype(&::rig_token_lookup) tokenLookup = nullptr;
    decltype(&::rig_set_conf) setConf = nullptr;
    decltype(&::rig_init) init = nullptr;
    decltype(&::rig_open) open = nullptr;
    decltype(&::rig_set_ptt) setPtt = nullptr;
    decltype(&::rig_get_freq) getFreq = nullptr;  // these three may be missing: no dial then
    decltype(&::rig_get_mode) getMode = nullptr;
    decltype(&::rig_strrmode) modeName = nullptr;
    decltype(&::rig_close) close = nullptr;
    decltype(&::rig_cleanup) cleanup = nullptr;
    decltype(&::rigerror) error = nullptr;
};

RigLibrary loadRigLibrary() {
    RigLibrary lib;
    Failure err = 0;
    lib.handle = openSharedLibrary({"libhamlib.so.4", "libhamlib.so"}, pttRigRefused, err);
    if (lib.handle == nullptr) return lib;
    void* h = lib.handle;
    const bool bound = bindFunction(h, "rig_set_debug", lib.setDebug) &&
                       bindFunction(h, "rig_check_backend", lib.checkBackend) &&
                       bindFunction(h, "rig_get_caps", lib.getCaps) &&
                       bindFunction(h, "rig_token_lookup", lib.tokenLookup) &&
                       bindFunction(h, "rig_set_conf", lib.setConf) &&
                       bindFunction(h, "rig_init", lib.init) &&
                       bindFunction(h, "rig_open", lib.open) &&
                       bindFunction(h, "rig_set_ptt", lib.setPtt) &&
                       bindFunction(h, "rig_close", lib.close) &&
                       bindFunction(h, "rig_cleanup", lib.cleanup) &&
                       bindFunction(h, "rigerror", lib.error);
    if (!bound) {
        lib.handle = nullptr;
        return lib;
    }
    if (!bindFunction(h, "rig_get_freq", lib.getFreq) || !bindFunction(h, "rig_get_mode", lib.getMode) ||
        !bindFunction(h, "rig_strrmode", lib.modeName))
        lib.getFreq = nullptr;
    // The library talks on stderr, over the split screen, unless told not to.
    lib.setDebug(RIG_DEBUG_NONE);
    return lib;
}

// Loaded once, when first asked for; only an open rig's calls take it without asking.
const RigLibrary& loadedRigLibrary() {
    static const RigLibrary lib = loadRigLibrary();
    return lib;
}

// The library, or nullptr when it cannot be loaded.
const RigLibrary* rigLibrary() {
    const RigLibrary& lib = loadedRigLibrary();
    return lib.handle != nullptr ? &lib : nullptr;
}

RIG* rigOf(const PttControl& ptt) { return static_cast<RIG*>(ptt.rig); }

void setRigConf(const RigLibrary& lib, RIG* rig, const char* name, const std::string& value) {
    const token_t token = lib.tokenLookup(rig, name);
    if (token != RIG_CONF_END) lib.setConf(rig, token, value.c_str());
}

}  // namespace

bool pttRigLibraryLoads() { return rigLibrary() != nullptr; }

bool pttRigModelKnown(int model) {
    const RigLibrary* lib = rigLibrary();
    if (lib == nullptr) return false;
    lib->checkBackend(model);
    return lib->getCaps(model) != nullptr;
}

// Newer versions of the library put the text after the debug lines they kept.
std::string pttRigErrorText(int code) {
    const RigLibrary* lib = rigLibrary();
    if (lib == nullptr) return "error " + std::to_string(code);
    std::string_view text = lib->error(-code);
    while (text.ends_with('\n')) text.remove_suffix(1);
    if (const std::size_t start = text.rfind('\n'); start != std::string_view::npos) text.remove_prefix(start + 1);
    return std::string(text);
}

Failure pttRigFailure(PttControl& ptt, int code) {
    ptt.rigError = code < 0 ? -code : code;
    return pttRigRefused;
}

Failure pttRigOpen(PttControl& ptt) {
    const RigLibrary* lib = rigLibrary();
    if (lib == nullptr) return pttRigFailure(ptt, RIG_ENIMPL);
    RIG* rig = lib->init(static_cast<rig_model_t>(ptt.spec.model));
    if (rig == nullptr) return pttRigFailure(ptt, RIG_ENIMPL);
    setRigConf(*lib, rig, "rig_pathname", ptt.spec.device);
    if (ptt.spec.baud > 0) setRigConf(*lib, rig, "serial_speed", std::to_string(ptt.spec.baud));
    setRigConf(*lib, rig, "ptt_type", "RIG");
    // A rig that does not answer must not hold the program long.
    setRigConf(*lib, rig, "timeout", std::to_string(ptt.waitBoundMs / 2));
    setRigConf(*lib, rig, "retry", "1");
    int err = lib->open(rig);
    if (err == RIG_OK) {
        err = lib->setPtt(rig, RIG_VFO_CURR, RIG_PTT_OFF);
        if (err != RIG_OK) lib->close(rig);
    }
    if (err != RIG_OK) {
        lib->cleanup(rig);
        return pttRigFailure(ptt, err);
    }
    ptt.rig = rig;
    return 0;
}

Failure pttRigSet(PttControl& ptt, bool on) {
    const int err = loadedRigLibrary().setPtt(rigOf(ptt), RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF);
    return err == RIG_OK ? 0 : pttRigFailure(ptt, err);
}

Failure pttRigUnkeyAtClose(PttControl& ptt) {
    setRigConf(loadedRigLibrary(), rigOf(ptt), "timeout", std::to_string(ptt.closeBoundMs));
    setRigConf(loadedRigLibrary(), rigOf(ptt), "retry", "0");
    return pttRigSet(ptt, false);
}

void pttRigReadDial(PttControl& ptt) {
    DialReading& dial = ptt.dial;
    const RigLibrary& lib = loadedRigLibrary();
    if (dial.givenUp || ptt.rig == nullptr || ptt.on || ptt.wanted || ptt.nowMs() < dial.nextMs) return;
    dial.nextMs = ptt.nowMs() + dialReadMs;
    freq_t hz = 0;
    rmode_t mode = RIG_MODE_NONE;
    pbwidth_t width = 0;
    if (lib.getFreq == nullptr || lib.getFreq(rigOf(ptt), RIG_VFO_CURR, &hz) != RIG_OK || !(hz > 0) ||
        lib.getMode(rigOf(ptt), RIG_VFO_CURR, &mode, &width) != RIG_OK) {
        dial = DialReading{.givenUp = true};
        return;
    }
    dial.known = true;
    dial.hz = static_cast<double>(hz);
    dial.sideband = sidebandOfMode(lib.modeName(mode));
}

void pttRigClose(PttControl& ptt) {
    if (RIG* rig = rigOf(ptt)) {
        loadedRigLibrary().close(rig);
        loadedRigLibrary().cleanup(rig);
    }
    ptt.rig = nullptr;
}
