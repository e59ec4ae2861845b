// The serial device COM1 of the emulated PC, the UART model over a line backend (base/line.h:
// the serial port, host/serialport, or the terminal unit on a sound card or WAV files,
// tu/audioline), which it never tells apart from another:
// - the device parameter text ("COM1:speed,parity,data bits,stop bits,options") read into
//   a line setting, or refused with a reason;
// - the UART's registers 0x3F8, 0x3F9 and 0x3FB with the divisor-latch access bit, so the
//   program can write the divisor itself; clearing the bit applies framing and divisor
//   to the line;
// - the receive buffer, filled by comTakeIn whenever the event wait sees bytes and never
//   past its limit (what does not fit stays in the kernel), with its two reports
//   (overflow; framing, overrun or break error), each given once;
// - the holding register: the line takes a character only while fewer than two are unsent
//   (one on the wire, one waiting), so what is written (and echoed) is never more than two
//   characters ahead of the line. A write takes what fits and answers how much; the line
//   answers whether fewer than a number are unsent ("full", "drained") and how long until
//   that may be. Unsent is what the line says it holds (the kernel's output queue) or, on a
//   line with a rate, what the time since the writes says, whichever is more: the kernel
//   does not count a UART's FIFO or an adapter's own buffer;
// - closing: the send queue drained, then RTS and DTR off. The descriptor itself stays
//   open, and the port locked, from start-up to the end of the run, because Linux raises
//   RTS and DTR on every open of a tty.
// Operations that can fail answer a Failure (base/failure.h), or an answer such as
// ComRead::Failed whose failure is the one kept (0 when the line was never opened). A failure of the open line is kept in
// `failure`, with the operator's text of it in `failureReport` and `message`, since it is
// shown later and again. A port that goes away leaves the program going on, and the next
// open tries the port again.
// The device never waits for the line and never draws: the waits the program sees (a write
// while the queue is full, a close until it is empty, a read until a character is there)
// are the emulated PC's (lineWrite, lineClose, lineRead in pc/pc.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/line.h"

// 16 MiB: 2.4 hours at 19200 baud, 10 bits a character.
inline constexpr std::size_t receiveBufferLimit = std::size_t{16} << 20;
inline constexpr int unsentLimit = 2;  // a character is taken while fewer are unsent
// ... or, at the fast rates, while they last less than this: a program is not woken within
// half a millisecond as an interrupt is, and the line must not fall idle between characters.
inline constexpr long long unsentSpanUs = 4000;

// Microseconds on the monotonic clock.
long long steadyMicroseconds();

inline constexpr std::uint16_t uartDivisorLow = 0x3F8;       // while DLAB is set
inline constexpr std::uint16_t uartDivisorHigh = 0x3F9;      // while DLAB is set
inline constexpr std::uint16_t uartInterruptEnable = 0x3F9;  // while DLAB is clear
inline constexpr std::uint16_t uartLineControl = 0x3FB;
inline constexpr std::uint8_t uartDlab = 0x80;
inline constexpr std::uint8_t uartReceiveInterrupt = 0x01;

// A device parameter text as read, with the device's defaults filled in.
struct LineSetting {
    int speed = 300;
    Parity parity = Parity::Even;
    int dataBits = 7;
    int stopBits = 1;
    bool rtsOff = false;  // "RS"
    friend bool operator==(const LineSetting&, const LineSetting&) = default;
};

enum class ComRead { Char, DeviceError, Overflow, Failed, Empty };

// The driver's receive buffer, first in first out. It grows as bytes wait and gives its
// memory back as they are read, up to receiveBufferLimit: more than an hour of the fastest
// line the program offers, so that time in the menu, a dialog or a stopped process loses
// nothing.
struct ReceiveBuffer {
    std::size_t limit = receiveBufferLimit;  // smaller only in tests

    std::size_t size() const { return bytes.size(); }
    std::size_t room() const { return bytes.size() < limit ? limit - bytes.size() : 0; }
    bool empty() const { return bytes.empty(); }
    bool full() const { return room() == 0; }
    void clear() { bytes = {}; }
    void push_back(std::uint8_t byte) { bytes.push_back(byte); }  // not when full
    std::uint8_t front() const { return bytes.front(); }
    void pop_front() {
        bytes.pop_front();
        if (bytes.empty()) bytes = {};  // the block index of a long wait goes too
    }

    std::deque<std::uint8_t> bytes;
};

struct ComPort {
    std::string device = "/dev/ttyS0";  // set from the command line
    LineBackend line;  // set by the emulated PC; none: the registers alone

    // --- file 1 ---------------------------------------------------------------------------
    bool open = false;
    std::string deviceText;  // of the last open, as given
    LineSetting setting;     // ... as read

    // --- the UART's registers ---------------------------------------------------------------
    std::uint8_t ier = 0;
    std::uint8_t lcr = 0;
    std::uint8_t dll = 0;
    std::uint8_t dlm = 0;
    SerialSetting applied;      // what the line runs at
    bool appliedValid = false;

    // --- receiving ------------------------------------------------------------------------
    ReceiveBuffer received;
    bool overflowPending = false;
    bool errorPending = false;
    long unmarkedErrors = 0;            // the kernel's error counter when last looked at
    bool kernelDrained = false;         // the last take-in left nothing in the kernel, and no key came since
    bool backlogged = false;            // the buffer filled with more in the kernel, reported once

    // --- sending --------------------------------------------------------------------------
    int queued = 0;                     // characters unsent when last asked
    int lineQueued = 0;                 // ... of them, as the line counts them
    bool timed = false;                 // the line has a rate (not a pty): the time model runs
    bool nearestWhole = false;          // ... the nearest whole rate to the divisor's
    long long lineFreeAtUs = 0;         // when the last character written will have left the line
    long long (*nowUs)() = steadyMicroseconds;  // the model's clock; tests give their own
    // The real waits' bounds, shorter only in tests: how long one wait for room in the queue
    // lasts at most, and the pause after the drain that lets an adapter's own buffer empty
    // before RTS drops.
    long long longestQueueWaitUs = 1'000'000;
    int closePauseMs = 100;

    // --- for the operator -----------------------------------------------------------------
    Failure failure = 0;        // why the line cannot be used; cleared by a successful open
    std::string failureReport;  // ... as the operator reads it, naming the device or the text
    std::string message;  // not yet shown: the latest failure, or the nearest-rate notice
    bool nearestRateNoticed = false;
};

// Reads "COM1:..." into `setting`; false with `refusal` saying why the device cannot honour it.
bool parseDeviceText(std::string_view text, LineSetting& setting, std::string& refusal);

// At start-up: opens and locks `device` for the whole run, RTS and DTR off. Fails with the
// line's failure to open (ENODEV with no line behind the UART), nothing reported.
Failure comStart(ComPort& com);
// What an open's failure says to the operator: the line's own words ("port busy"), else failureText.
std::string comOpenFailureText(const ComPort& com, Failure err);
// Opens file 1 with a device parameter text: the port is opened if it is not yet, set up,
// the receive buffer emptied, DTR on and RTS on unless "RS". Fails with
// failureDeviceTextRefused (the text cannot be honoured), the line's failure to open, or its
// failure to take the rate, kept in `failure`; `failureReport` and `message` say it.
Failure comOpen(ComPort& com, std::string_view deviceText);
// Open and the port still there.
bool comUsable(const ComPort& com);
// A received character is waiting (takes in what arrived first).
bool comWaiting(ComPort& com);
// A key came: handling it may take a while, so the kernel may hold bytes again.
void comForgetDrained(ComPort& com);
// The next character without waiting; or, instead, a pending report; Empty when nothing is
// there yet; Failed when the port has failed or the line is not open.
ComRead comRead(ComPort& com, std::uint8_t& ch);

enum class ComQueue { Below, Full, Failed };
// Whether fewer than `limit` characters are unsent (1: the line is drained). Failed: the
// port failed (reported, and given up).
ComQueue comQueueBelow(ComPort& com, int limit);
// After Full: how long until fewer than `limit` may be unsent, in microseconds.
long long comQueueWaitUs(const ComPort& com, int limit);
// How long one character takes on the line, in microseconds.
long long comCharacterUs(const ComPort& com);
// How many may be unsent before the line takes no more: unsentLimit, or unsentSpanUs of
// characters where that is more.
int comUnsentLimit(const ComPort& com);
// Hands the line as many of `bytes` as fit below comUnsentLimit after the last comQueueBelow;
// `taken` 0 when the line took none. Fails with the line's failure, which gives the port up
// and is kept as comOpen keeps its failure.
Failure comWrite(ComPort& com, std::string_view bytes, std::size_t& taken);
// The emergency stop: what is queued for the line is discarded and RTS and DTR drop at
// once, without draining; then closed as comClose leaves it.
void comAbort(ComPort& com);
// Closes file 1: with `drained` (everything written has left the queue), the line drains,
// pauses, then RTS and DTR off; the receive buffer emptied either way. Closing a closed line
// does nothing.
void comClose(ComPort& com, bool drained);
// The text for the operator not yet shown, or empty; it counts as shown.
std::string comTakeMessage(ComPort& com);
// The failure is to be shown again, as if it had just happened.
void comRepeatFailure(ComPort& com);

// What a line of tones hears of the audio band around its tones, for the band scope: levels
// in dB below full scale (0 loudest), `bins` of them evenly spaced from lowHz to highHz.
struct LineSpectrum {
    static constexpr int maxBins = 256;
    std::array<float, maxBins> db{};
    int bins = 0;
    double lowHz = 0, highHz = 0;
};

// A line of tones (the serial port has none): what it hears, false when the line has no
// tones or hears nothing yet; the band around the tones, measured now, false when there is
// none yet; and moving its tones by `hz`, false when it has none.
bool comHasTones(const ComPort& com);
bool comTuning(const ComPort& com, LineTuning& out);
bool comSpectrum(const ComPort& com, LineSpectrum& out);
bool comRetune(ComPort& com, double hz);
bool comSetTones(ComPort& com, bool reverse, bool afc);
// A line that keys a transmitter, while keyed: seconds keyed so far and its time-out (0: none).
bool comKeyedTime(const ComPort& com, int& seconds, int& timeoutSeconds);
// A line that talks to the radio: its dial and the mark tone on the air, once read.
bool comRadio(const ComPort& com, double& dialHz, double& signalHz);

// The UART's I/O ports 0x3F8, 0x3F9 and 0x3FB.
std::uint8_t portIn(const ComPort& com, std::uint16_t port);
void portOut(ComPort& com, std::uint16_t port, std::uint8_t value);

// For the event wait: the descriptor to watch for received bytes, or -1 (also while the
// receive buffer is full: the bytes wait in the kernel).
int comWatchFd(const ComPort& com);
// Takes in, without waiting, what the port has received, as far as the buffer has room;
// a buffer that fills with more still waiting in the kernel reports an overflow.
void comTakeIn(ComPort& com);
// The program's way out, within about a second: drains for half a second at most, discards
// the rest, RTS and DTR off, the port's own divisor setting back, exclusive use given up,
// the descriptor closed; ignoring failures.
void comShutdown(ComPort& com);
