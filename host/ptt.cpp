#include "host/ptt.h"

bool parsePttSpec(std::string_view text, PttSpec& out, std::string& reason) {
    if (text == "vox") {
        out = PttSpec{};
        return true;
    }
    reason = "\"" + std::string(text) + "\" is not vox";
    return false;
}

Failure pttOpen(PttControl& ptt, const PttSpec& spec) {
    ptt.spec = spec;
    ptt.on = false;
    return 0;
}

Failure pttSet(PttControl& ptt, bool on) {
    ptt.on = on;
    return 0;
}

void pttClose(PttControl& ptt) { ptt.on = false; }

std::string pttFailureText(const PttControl&, Failure err) { return failureText(err); }
