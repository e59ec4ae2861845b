// Push-to-talk: how the transmitter is keyed when the line is a sound card. A serial port's
// RTS or DTR (the usual interface cable), the radio's own command through the rig-control
// library, a rig daemon over TCP, or nothing at all (VOX: the radio keys on the audio).
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
    bool known = false;       // `on` is what the radio was last told with success
    bool opened = false;
    std::vector<std::string> addresses;  // Rigctld: the daemon's socket addresses, looked up at open
    int rigError = 0;         // Cat, Rigctld: the rig-control library's code for pttRigRefused
};

// The failures the system has no errno for.
inline constexpr Failure pttNotASerialPort = -50;
inline constexpr Failure pttNoModemLines = -51;   // a port without RTS and DTR (a pseudo-terminal)
inline constexpr Failure pttRigRefused = -52;     // the library's or the daemon's code in rigError
inline constexpr Failure pttNoAnswer = -53;       // the daemon said nothing within the bound
inline constexpr Failure pttBadAnswer = -54;      // not the daemon's protocol
inline constexpr Failure pttHostUnknown = -55;

// The longest any PTT call waits on the daemon, in milliseconds.
inline constexpr int pttWaitBoundMs = 1000;

// At start-up, PTT off. Fails with the system's error or a named code; pttFailureText says it.
Failure pttOpen(PttControl& ptt, const PttSpec& spec);
// Keys or unkeys the transmitter; never waits longer than a short bounded time.
Failure pttSet(PttControl& ptt, bool on);
// PTT off, then everything closed. Safe on a control never opened.
void pttClose(PttControl& ptt);
std::string pttFailureText(const PttControl& ptt, Failure err);
