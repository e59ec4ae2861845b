// Push-to-talk: how the transmitter is keyed when the line is a sound card. A serial port's
// RTS or DTR (the usual interface cable), the radio's own command through the rig-control
// library, a rig daemon over TCP, or nothing at all (VOX: the radio keys on the audio).
#pragma once

#include <string>
#include <string_view>

#include "base/failure.h"

enum class PttMethod { Vox, Rts, Dtr, Cat, Rigctld };

struct PttSpec {
    PttMethod method = PttMethod::Vox;
    std::string device;               // Rts, Dtr, Cat: the serial port
    int model = 0;                    // Cat: the rig model number
    int baud = 0;                     // Cat: 0 for the model's default
    std::string host = "localhost";   // Rigctld
    int port = 4532;                  // Rigctld
};

// Reads --ptt's text ("vox", "rts:DEVICE", "dtr:DEVICE", "cat:MODEL:DEVICE[:BAUD]",
// "rigctld[:HOST:PORT]"); false with `reason` in words.
bool parsePttSpec(std::string_view text, PttSpec& out, std::string& reason);

struct PttControl {
    PttSpec spec;
    int fd = -1;          // Rts, Dtr: the port; Rigctld: the socket
    void* rig = nullptr;  // Cat: the rig-control library's handle
    bool on = false;
};

// At start-up, PTT off. Fails with the system's error or a named code; pttFailureText says it.
Failure pttOpen(PttControl& ptt, const PttSpec& spec);
// Keys or unkeys the transmitter; never waits longer than a short bounded time.
Failure pttSet(PttControl& ptt, bool on);
// PTT off, then everything closed. Safe on a control never opened.
void pttClose(PttControl& ptt);
std::string pttFailureText(const PttControl& ptt, Failure err);
