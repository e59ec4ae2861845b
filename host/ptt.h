// Push-to-talk: how the transmitter is keyed when the line is a sound card. A serial port's
// RTS or DTR (the usual interface cable, host/pttserial.cpp), the radio's own command through
// the rig-control library (host/pttrig.cpp), a rig daemon over TCP (host/pttdaemon.cpp), or
// nothing at all (VOX: the radio keys on the audio). The text of --ptt, the choice of way and
// the words for failures are host/ptt.cpp's.
//
// The modem lines and the library act within the call. The daemon's command is only sent:
// its answer is read when the socket is ready (pttWatchFd, pttService), so the program's
// thread never waits on the daemon but at start-up and at close, both bounded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "host/system.h"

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

// The failures the system has no errno for.
inline constexpr Failure pttNotASerialPort = -50;
inline constexpr Failure pttNoModemLines = -51;   // a port without RTS and DTR (a pseudo-terminal)
inline constexpr Failure pttRigRefused = -52;     // the library's or the daemon's code in rigError
inline constexpr Failure pttNoAnswer = -53;       // the daemon said nothing within the bound
inline constexpr Failure pttBadAnswer = -54;      // not the daemon's protocol
inline constexpr Failure pttHostUnknown = -55;

// The longest the daemon is given to connect and answer one command, in milliseconds.
inline constexpr int pttWaitBoundMs = 1000;
// The whole of the last unkey at close, a connect included: the way out stays within a second.
inline constexpr int pttCloseBoundMs = 300;

// The radio's dial, read every dialReadMs while the transmitter is not keyed (cat:, rigctld).
inline constexpr int dialReadMs = 3000;
// Where the tones stand on the air, from the mode the radio is in: above the dial (upper
// sideband), below it (lower sideband), or at it (the radio's own FSK mode: the dial is the mark).
enum class Sideband { upper, lower, dial };
struct DialReading {
    bool known = false;
    bool givenUp = false;  // the radio cannot tell: it is not asked again
    double hz = 0;
    Sideband sideband = Sideband::upper;
    long long nextMs = 0;  // on PttControl::nowMs's clock
};
// The sideband of a mode as the rig-control library names it ("USB", "PKTLSB", "RTTY").
Sideband sidebandOfMode(std::string_view mode);

enum class DaemonPhase { Idle, Connecting, Answering };
enum class DaemonAsk { ptt, frequency, mode };

// The rig daemon's connection and the one command on its way. A later wish waits in
// PttControl::wanted until this one is answered or has failed.
struct PttDaemonLink {
    std::vector<std::string> addresses;  // the daemon's socket addresses, looked up at open
    std::size_t address = 0;             // the one being tried
    int fd = -1;
    DaemonPhase phase = DaemonPhase::Idle;
    bool sending = false;      // the command's state: true keys
    bool redialled = false;    // it has made a connection the daemon closed afresh
    long long deadlineMs = 0;  // on PttControl::nowMs's clock: no answer by then is a failure
    int boundMs = 0;           // what the command was given, for the words of its failure
    bool closing = false;      // the last unkey: nothing more is begun after it
    std::string answer;        // what has come of the answer so far
    DaemonAsk asking = DaemonAsk::ptt;  // what the command on its way asks
};

struct PttControl {
    PttSpec spec;
    // The clock of the daemon's bounds, and the bounds; tests give their own. The waits at
    // open and close are real ones, on the system's clock, each within its bound.
    long long (*nowMs)() = monotonicMs;
    int waitBoundMs = pttWaitBoundMs;
    int closeBoundMs = pttCloseBoundMs;

    bool opened = false;
    bool wanted = false;      // what was asked last
    bool on = false;
    bool known = false;       // `on` is what the radio was last told with success
    bool mayBeKeyed = false;  // a key was sent and no unkey confirmed since
    Failure failure = 0;      // Rigctld: a command that failed, for pttTakeFailure
    bool failedKeying = false;

    int fd = -1;          // Rts, Dtr: the port
    void* rig = nullptr;  // Cat: the rig-control library's handle
    PttDaemonLink daemon;  // Rigctld
    int rigError = 0;      // Cat, Rigctld: the rig-control library's code for pttRigRefused
    DialReading dial;      // Cat, Rigctld
};

// At start-up, PTT off; the daemon is waited for, up to waitBoundMs. Fails with the system's
// error or a named code; pttFailureText says it.
Failure pttOpen(PttControl& ptt, const PttSpec& spec);
// Keys or unkeys the transmitter. The daemon's command is sent, or waits for the one on its
// way, the last wish winning; its failure comes later from pttTakeFailure. Answers a failure
// known now.
Failure pttSet(PttControl& ptt, bool on);
// The descriptor to wait on while the daemon's command is on its way, with the poll events
// and the milliseconds until its bound runs out; -1 (and dueMs -1) while nothing is.
int pttWatchFd(const PttControl& ptt, short& events, int& dueMs);
// Takes what the daemon has sent, goes on connecting, fails a command past its bound, and
// sends what is wanted next. Never waits.
void pttService(PttControl& ptt);
// A command that failed since last asked, once, and whether it was to key.
bool pttTakeFailure(PttControl& ptt, Failure& err, bool& keying);
// The radio is known to be as last asked.
bool pttSettled(const PttControl& ptt);
// The last unkey, within closeBoundMs, then everything closed. Answers 0, or the failure
// that leaves the transmitter perhaps keyed (it was keyed, and no unkey was confirmed).
// Safe on a control never opened.
Failure pttClose(PttControl& ptt);
std::string pttFailureText(const PttControl& ptt, Failure err);
// The radio's dial as last read; false while it is not known (no radio to ask, not read yet,
// or it cannot tell).
bool pttDial(const PttControl& ptt, double& hz, Sideband& sideband);
