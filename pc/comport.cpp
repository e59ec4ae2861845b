/*
 * Emulates the COM1 device and its UART over a line driver reached through the function pointers
 * in com.line. comOpen parses the device text, loads the registers and applies them to the port;
 * received bytes then flow from the driver through comTakeIn into a buffer that comRead empties,
 * and comWrite sends as much as the unsent limit leaves room for. `open` says file 1 is open,
 * while the port below may have been closed by a failure, so comUsable checks both. comQueueBelow
 * refreshes the count of unsent characters that comWrite relies on.
 */
#include "pc/comport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "host/system.h"

namespace {

// Rate = 115200 / divisor: 110 baud gives 1047, the fraction dropped.
constexpr int uartBaudBase = 115200;
constexpr std::array offeredSpeeds = {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200};
constexpr int shutdownDrainMs = 500;    // the way out keeps within about a second

// Line-control register: word length in bits 0-1, two stop bits in bit 2, parity in 3-5.
constexpr std::uint8_t lcrTwoStopBits = 0x04;
constexpr std::uint8_t lcrParityEnable = 0x08;
constexpr std::uint8_t lcrParityMask = 0x38;

struct ParityCode {
    char letter;
    Parity parity;
    std::uint8_t lcrBits;  // enable 0x08, even 0x10, stick 0x20
};

constexpr ParityCode parityCodes[] = {
    {'N', Parity::None, 0x00},
    {'O', Parity::Odd, 0x08},
    {'E', Parity::Even, 0x18},
    {'M', Parity::Mark, 0x28},
    {'S', Parity::Space, 0x38},
};

// --- the device parameter text -------------------------------------------------------------

std::string_view trimBlanks(std::string_view field) {
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    return field;
}

// Splits at each comma and keeps empty fields, so that a field's position tells its meaning:
// "110,,7" gives "110", "" and "7". An empty text gives one empty field.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = text.find(',');
        fields.push_back(trimBlanks(text.substr(0, comma)));
        if (comma == std::string_view::npos) return fields;
        text.remove_prefix(comma + 1);
    }
}

bool readNumber(std::string_view field, int& value) {
    // Five digits at most keep the value, 99999 or less, within an int.
    if (field.empty() || field.size() > 5) return false;
    value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return upper(x) == upper(y); });
}

std::string quoted(std::string_view field) { return "\"" + std::string{field} + "\""; }

bool readSpeed(std::string_view field, int& speed, std::string& refusal) {
    if (field.empty()) return true;
    if (readNumber(field, speed) &&
        std::find(offeredSpeeds.begin(), offeredSpeeds.end(), speed) != offeredSpeeds.end())
        return true;
    refusal = "speed " + quoted(field) + " not offered";
    return false;
}

bool readParity(std::string_view field, Parity& parity, std::string& refusal) {
    if (field.empty()) return true;
    for (const ParityCode& code : parityCodes) {
        if (field.size() == 1 && upper(field[0]) == code.letter) {
            parity = code.parity;
            return true;
        }
    }
    refusal = "parity " + quoted(field) + " unknown";
    return false;
}

bool readDataBits(std::string_view field, int& dataBits, std::string& refusal) {
    if (field.empty()) return true;
    if (readNumber(field, dataBits) && dataBits >= 5 && dataBits <= 8) return true;
    refusal = "data bits " + quoted(field) + " not possible";
    return false;
}

// Unlike its neighbours it refuses an empty field; parseDeviceText calls it only when the field
// has text, since the default depends on the speed.
bool readStopBits(std::string_view field, int& stopBits, std::string& refusal) {
    if (readNumber(field, stopBits) && (stopBits == 1 || stopBits == 2)) return true;
    refusal = "stop bits " + quoted(field) + " not possible";
    return false;
}

bool readOption(std::string_view field, LineSetting& setting, std::string& refusal) {
    if (equalsIgnoringCase(field, "RS")) {
        setting.rtsOff = true;
        return true;
    }
    // The device never waits for CTS, DSR or CD: these ask for exactly that.
    for (const std::string_view noWait : {"CS0", "DS0", "CD0"})
        if (equalsIgnoringCase(field, noWait)) return true;
    refusal = "option " + quoted(field) + " not offered";
    return false;
}

// --- the UART's registers ----------------------------------------------------------------

std::uint8_t lineControlFor(const LineSetting& setting) {
    // 7 data bits, mark parity and 2 stop bits give 2 + 0x04 + 0x28 = 0x2E.
    std::uint8_t lcr = static_cast<std::uint8_t>(setting.dataBits - 5);
    if (setting.stopBits == 2) lcr |= lcrTwoStopBits;
    for (const ParityCode& code : parityCodes)
        if (code.parity == setting.parity) lcr |= code.lcrBits;
    return lcr;
}

SerialSetting settingFromRegisters(const ComPort& com) {
    SerialSetting setting;
    setting.divisor = com.dlm * 256 + com.dll;
    setting.dataBits = (com.lcr & 0x03) + 5;
    setting.stopBits = (com.lcr & lcrTwoStopBits) ? 2 : 1;
    // With parity not enabled the even and stick bits mean nothing, so they are cleared to match
    // the None row; with it enabled, each combination has its row.
    const std::uint8_t parityBits = (com.lcr & lcrParityEnable) ? (com.lcr & lcrParityMask) : 0;
    for (const ParityCode& code : parityCodes)
        if (code.lcrBits == parityBits) setting.parity = code.parity;
    return setting;
}

std::string rateText(int divisor) {
    // Hundredths of a baud, rounded to the nearest: 2535 gives 4544, shown as 45.44, and 384 gives
    // 30000, shown as 300. The divisor must not be 0.
    const long hundredths = (uartBaudBase * 100L + divisor / 2) / divisor;
    std::string text = std::to_string(hundredths / 100);
    if (hundredths % 100 != 0) {
        text += '.';
        text += static_cast<char>('0' + hundredths % 100 / 10);
        text += static_cast<char>('0' + hundredths % 10);
    }
    return text;
}

bool portOpen(const ComPort& com) { return com.line.self != nullptr && com.line.watchFd(com.line.self) >= 0; }

// --- failures --------------------------------------------------------------------------------

void reportFailure(ComPort& com, Failure err, std::string text) {
    // Kept twice: comTakeMessage empties the message, while failureReport stays for
    // comRepeatFailure until an open succeeds.
    com.failure = err;
    com.failureReport = text;
    com.message = std::move(text);
}

}  // namespace

long long steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string comOpenFailureText(const ComPort& com, Failure err) {
    if (com.line.openFailureText != nullptr)
        if (const char* text = com.line.openFailureText(com.line.self, err)) return text;
    return failureText(err);
}

namespace {

// The port is given up: the next open opens it anew.
void failPort(ComPort& com, Failure err) {
    reportFailure(com, err, com.device + ": " + comOpenFailureText(com, err));
    com.line.close(com.line.self);
}

// Fails with the line's failure to apply the setting; the port is given up then.
Failure applyRegisters(ComPort& com) {
    const SerialSetting setting = settingFromRegisters(com);
    if (!portOpen(com) || setting.divisor == 0) return 0;
    // An unchanged setting is not sent again. comOpen clears appliedValid after it has opened the
    // port anew, which forces an apply.
    if (com.appliedValid && setting == com.applied) return 0;
    RateMethod method = RateMethod::Standard;
    if (const Failure err = com.line.apply(com.line.self, setting, method); err != 0) {
        reportFailure(com, err, com.device + ": " + rateText(setting.divisor) + " baud refused: " + failureText(err));
        com.line.close(com.line.self);
        return err;
    }
    com.applied = setting;
    com.appliedValid = true;
    com.timed = method != RateMethod::NoRate;
    com.nearestWhole = method == RateMethod::NearestWhole;
    // From here character times follow the new rate, so the old estimate of when the line falls
    // idle is dropped.
    com.lineFreeAtUs = 0;
    // Said once, to the operator of a real adapter; a pty has no rate to be wrong about.
    if (method == RateMethod::NearestWhole && !com.nearestRateNoticed) {
        com.nearestRateNoticed = true;
        com.message = com.device + " has no divisor latch: " + rateText(setting.divisor) + " baud runs as " +
                      std::to_string((uartBaudBase + setting.divisor / 2) / setting.divisor) + " baud";
    }
    return 0;
}

// --- receiving -----------------------------------------------------------------------------

void storeReceived(ComPort& com, std::uint8_t byte) {
    if (com.received.full()) {
        com.overflowPending = true;
        return;
    }
    com.received.push_back(byte);
}

// A damaged character (a framing error or a break) is reported by the next read and stored
// with bit 7 set.
void takeReceived(ComPort& com, const LineCharacter& c) {
    if (!c.framingError && !c.isBreak) {
        storeReceived(com, c.byte);
        return;
    }
    com.errorPending = true;
    // For example 0x41 is stored as 0xC1. The byte keeps its place in the buffer, while the error
    // is reported ahead of everything still unread.
    storeReceived(com, static_cast<std::uint8_t>(c.byte | 0x80));
}

// The flags go with the bytes, so that an error or overflow from before an open or close is not
// reported after it.
void emptyReceiveBuffer(ComPort& com) {
    com.received.clear();
    com.overflowPending = false;
    com.errorPending = false;
    com.kernelDrained = false;
    com.backlogged = false;
}


}  // namespace

// Fills `setting` from text such as "COM1:110,N,5,2,RS,CS0,DS0,CD0": speed, parity, data bits and
// stop bits by position, then options in any order. On false `refusal` says why, and `setting` may
// be partly filled.
bool parseDeviceText(std::string_view text, LineSetting& setting, std::string& refusal) {
    constexpr std::string_view prefix = "COM1:";
    if (text.size() < prefix.size() || !equalsIgnoringCase(text.substr(0, prefix.size()), prefix)) {
        refusal = "device not COM1:";
        return false;
    }
    const std::vector<std::string_view> fields = splitFields(text.substr(prefix.size()));
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string_view{}; };

    setting = LineSetting{};
    if (!readSpeed(field(0), setting.speed, refusal) || !readParity(field(1), setting.parity, refusal) ||
        !readDataBits(field(2), setting.dataBits, refusal))
        return false;
    // Needs the speed read above: 110 baud or less defaults to 2 stop bits, faster speeds to 1.
    setting.stopBits = setting.speed <= 110 ? 2 : 1;
    if (!field(3).empty() && !readStopBits(field(3), setting.stopBits, refusal)) return false;
    if (setting.dataBits == 8 && setting.parity != Parity::None) {
        refusal = "8 data bits allow no parity";
        return false;
    }
    for (std::size_t i = 4; i < fields.size(); ++i)
        if (!readOption(fields[i], setting, refusal)) return false;
    return true;
}

Failure comOpen(ComPort& com, std::string_view deviceText) {
    com.deviceText = deviceText;
    std::string refusal;
    if (!parseDeviceText(deviceText, com.setting, refusal)) {
        reportFailure(com, failureDeviceTextRefused, std::string{deviceText} + ": " + refusal);
        return failureDeviceTextRefused;
    }
    // Neither comClose nor comAbort closes the port underneath, so a reopen normally skips this; a
    // port given up after a failure is opened again here.
    if (!portOpen(com)) {
        if (const Failure err = com.line.self == nullptr ? ENODEV : com.line.open(com.line.self, com.device); err != 0) {
            reportFailure(com, err, com.device + ": " + comOpenFailureText(com, err));
            return err;
        }
        com.appliedValid = false;
    }
    const std::uint8_t framing = lineControlFor(com.setting);
    const int divisor = uartBaudBase / com.setting.speed;
    // DLAB routes the next two writes to the divisor latch and holds back the apply until both
    // bytes are in: 110 baud is 1047, sent as 0x17 and 0x04.
    portOut(com, uartLineControl, framing | uartDlab);
    portOut(com, uartDivisorLow, static_cast<std::uint8_t>(divisor & 0xFF));
    portOut(com, uartDivisorHigh, static_cast<std::uint8_t>(divisor >> 8));
    com.lcr = framing;  // what portOut(uartLineControl, framing) does, with the failure seen
    if (const Failure err = applyRegisters(com); err != 0) return err;

    // Earlier input is thrown away only now, with the new setting in force: bytes received at the
    // old rate must not reach the reader. The error count read next is the baseline that comTakeIn
    // compares with.
    com.line.flushInput(com.line.self);
    emptyReceiveBuffer(com);
    com.unmarkedErrors = com.line.unmarkedErrors(com.line.self);
    com.line.setDtr(com.line.self, true);
    com.line.setRts(com.line.self, !com.setting.rtsOff);
    com.ier = uartReceiveInterrupt;
    com.open = true;
    com.failure = 0;
    com.failureReport.clear();
    return 0;
}

Failure comStart(ComPort& com) {
    if (com.line.self == nullptr) return ENODEV;
    if (const Failure err = com.line.open(com.line.self, com.device); err != 0) return err;
    // Linux raises both lines on open; file 1 is closed until a mode opens it.
    com.line.setRts(com.line.self, false);
    com.line.setDtr(com.line.self, false);
    return 0;
}

bool comUsable(const ComPort& com) { return com.open && portOpen(com); }

// The kernel is asked only when the buffer has run dry: while it holds bytes the receive
// loop reads them without a system call, and what arrives meanwhile waits in the kernel.
// Nor is it asked again straight after the event wait found it empty: the next wait's
// poll tells.
bool comWaiting(ComPort& com) {
    if (com.received.empty() && !com.kernelDrained) comTakeIn(com);
    return !com.received.empty();
}

// While kernelDrained stands and the buffer is empty, comWaiting reports nothing without asking
// the kernel; this makes it ask again.
void comForgetDrained(ComPort& com) { com.kernelDrained = false; }

// One outcome per call, in fixed order: a pending error, a pending overflow, then the oldest byte.
// `ch` is set only with Char. Bytes already buffered can still be read after the port has failed;
// Failed comes when they are gone.
ComRead comRead(ComPort& com, std::uint8_t& ch) {
    if (com.received.empty()) comTakeIn(com);
    if (com.errorPending) {
        com.errorPending = false;
        return ComRead::DeviceError;
    }
    if (com.overflowPending) {
        com.overflowPending = false;
        return ComRead::Overflow;
    }
    if (!com.received.empty()) {
        ch = com.received.front();
        com.received.pop_front();
        return ComRead::Char;
    }
    return comUsable(com) ? ComRead::Empty : ComRead::Failed;
}

namespace {

// Unsent by the time the writes took: a character leaves the wire one character time after
// the one before it has.
int modelledUnsent(const ComPort& com, long long nowUs) {
    if (!com.timed || com.lineFreeAtUs <= nowUs) return 0;
    const long long ct = comCharacterUs(com);
    // Rounded up, so a character partly sent still counts: 2500 us left at 1000 us each is 3.
    return static_cast<int>((com.lineFreeAtUs - nowUs + ct - 1) / ct);
}

}  // namespace

ComQueue comQueueBelow(ComPort& com, int limit) {
    if (!comUsable(com)) return ComQueue::Failed;
    if (const Failure err = com.line.queued(com.line.self, com.lineQueued); err != 0) {
        failPort(com, err);
        return ComQueue::Failed;
    }
    // The larger count wins: characters the driver no longer counts may, by the time model, still
    // be on their way out.
    com.queued = std::max(com.lineQueued, modelledUnsent(com, com.nowUs()));
    return com.queued < limit ? ComQueue::Below : ComQueue::Full;
}

long long comCharacterUs(const ComPort& com) {
    const SerialSetting& s = com.applied;
    const int bits = 1 + s.dataBits + (s.parity == Parity::None ? 0 : 1) + s.stopBits;
    // A port without a divisor latch runs at the nearest whole rate.
    const double baud = com.nearestWhole ? static_cast<double>((uartBaudBase + s.divisor / 2) / s.divisor)
                                         : static_cast<double>(uartBaudBase) / std::max(1, s.divisor);
    return std::max(1LL, static_cast<long long>(std::ceil(bits * 1e6 / baud)));
}

// Until the line's own count and the time model are both below `limit`.
long long comQueueWaitUs(const ComPort& com, int limit) {
    const long long ct = comCharacterUs(com);
    // With 5 queued and a limit of 3, 5 - 3 + 1 = 3 characters must leave before the count is 2.
    long long wait = (com.lineQueued - limit + 1) * ct;
    if (com.timed) wait = std::max(wait, com.lineFreeAtUs - (limit - 1) * ct - com.nowUs());
    // The lower bound is itself capped at longestQueueWaitUs, as std::clamp requires its bounds in
    // order; it also lifts a zero or negative wait.
    return std::clamp(wait, std::min(50LL, com.longestQueueWaitUs), com.longestQueueWaitUs);
}

int comUnsentLimit(const ComPort& com) {
    if (!com.timed) return unsentLimit;
    return std::max(unsentLimit, static_cast<int>(unsentSpanUs / comCharacterUs(com)));
}

// Needs a current com.queued, so comQueueBelow comes first. `taken` may be less than the bytes
// offered, even 0 without a failure; the caller has to offer the rest again.
Failure comWrite(ComPort& com, std::string_view bytes, std::size_t& taken) {
    taken = 0;
    const std::size_t room = static_cast<std::size_t>(std::max(0, comUnsentLimit(com) - com.queued));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (const Failure err = com.line.write(com.line.self, data, std::min(room, bytes.size()), taken); err != 0) {
        failPort(com, err);
        return err;
    }
    // New characters follow those still going out, or start now on an idle line: at 1000 us each,
    // 2 taken at 3000 with the line busy until 5000 end at 7000; taken at 9000 they end at 11000.
    if (com.timed && taken > 0)
        com.lineFreeAtUs = std::max(com.lineFreeAtUs, com.nowUs()) + static_cast<long long>(taken) * comCharacterUs(com);
    com.queued += static_cast<int>(taken);
    return 0;
}

// Closes file 1 at once: unsent output is discarded, RTS and DTR drop, and the port underneath
// stays open for the next comOpen.
void comAbort(ComPort& com) {
    if (!com.open) return;
    com.lineFreeAtUs = 0;
    if (portOpen(com)) {
        com.line.flushOutput(com.line.self);
        com.line.setRts(com.line.self, false);
        com.line.setDtr(com.line.self, false);
    }
    com.ier = 0;
    com.open = false;
    emptyReceiveBuffer(com);
}

// With `drained`, the output is sent and the pause kept before RTS and DTR drop, so the last
// characters go out with RTS unchanged. Without it, pending output and both control lines are left
// alone.
void comClose(ComPort& com, bool drained) {
    if (!com.open) return;
    if (drained && comUsable(com)) {
        com.line.drain(com.line.self);
        sleepMs(com.closePauseMs);
        com.line.setRts(com.line.self, false);
        com.line.setDtr(com.line.self, false);
    }
    com.ier = 0;
    com.open = false;
    emptyReceiveBuffer(com);
}

std::string comTakeMessage(ComPort& com) {
    std::string text = std::move(com.message);
    com.message.clear();
    return text;
}

void comRepeatFailure(ComPort& com) { com.message = com.failureReport; }

std::uint8_t portIn(const ComPort& com, std::uint16_t port) {
    const bool dlab = (com.lcr & uartDlab) != 0;
    switch (port) {
        case uartDivisorLow: return dlab ? com.dll : 0;  // the receive buffer is the device's own
        case uartInterruptEnable: return dlab ? com.dlm : com.ier;
        case uartLineControl: return com.lcr;
        default: return 0xFF;
    }
}

// Divisor bytes only change the stored latch; a write to the line-control register with DLAB clear
// is what applies them. A refusal is not returned: it closes the port, which comUsable then shows.
void portOut(ComPort& com, std::uint16_t port, std::uint8_t value) {
    const bool dlab = (com.lcr & uartDlab) != 0;
    switch (port) {
        case uartDivisorLow:
            if (dlab) com.dll = value;
            return;
        case uartInterruptEnable:
            (dlab ? com.dlm : com.ier) = value;
            return;
        case uartLineControl:
            com.lcr = value;
            if (!(value & uartDlab)) applyRegisters(com);
            return;
        default:
            return;
    }
}

// poll skips a negative descriptor. With a full buffer the unread bytes would stay in the kernel
// and end each wait at once.
int comWatchFd(const ComPort& com) { return comUsable(com) && com.received.room() > 0 ? com.line.watchFd(com.line.self) : -1; }

namespace {

// `more`: the request was filled, ask again; `drained`: the kernel had no more; `stopped`: the
// buffer is full or the port failed.
enum class Taken { more, drained, stopped };

Taken takeChunk(ComPort& com, std::span<LineCharacter> chunk) {
    // Asks for no more than the buffer can hold, so what does not fit waits in the kernel instead
    // of being dropped.
    const std::size_t want = std::min(chunk.size(), com.received.room());
    if (want == 0) {
        // `backlogged` limits this to one overflow report until comTakeIn has drained the kernel
        // or the buffer is emptied.
        if (!com.backlogged && com.line.waiting(com.line.self) > 0) com.overflowPending = com.backlogged = true;
        com.kernelDrained = false;
        return Taken::stopped;
    }
    std::size_t n = 0;
    if (const Failure err = com.line.read(com.line.self, chunk.data(), want, n); err != 0) {
        failPort(com, err);
        return Taken::stopped;
    }
    for (std::size_t i = 0; i < n; ++i) takeReceived(com, chunk[i]);
    return n < want ? Taken::drained : Taken::more;  // fewer: the kernel had no more
}

}  // namespace

void comTakeIn(ComPort& com) {
    if (!comUsable(com)) return;
    // A wake-up mostly brings a character or a few: a small chunk first, so that the large
    // one's initialisation (12 KiB) is paid only in a burst.
    LineCharacter first[32];
    Taken taken = takeChunk(com, first);
    if (taken == Taken::more) {
        LineCharacter chunk[4096];
        while ((taken = takeChunk(com, chunk)) == Taken::more) {}
    }
    if (taken == Taken::stopped) return;
    com.kernelDrained = true;
    com.backlogged = false;
    // Overruns never show in the data; the kernel only counts them.
    const long errors = com.line.unmarkedErrors(com.line.self);
    // However many were counted since the last look, they make one pending error.
    if (errors != com.unmarkedErrors) {
        com.unmarkedErrors = errors;
        com.errorPending = true;
    }
}

void comShutdown(ComPort& com) {
    if (!portOpen(com)) return;
    if (com.open) {
        int queued = 0;
        for (int waited = 0; waited < shutdownDrainMs && com.line.queued(com.line.self, queued) == 0 && queued > 0;
             waited += 20)
            sleepMs(20);
    }
    // What is still unsent after the wait is discarded first, so that the drain does not wait on
    // it.
    com.line.flushOutput(com.line.self);
    com.line.drain(com.line.self);
    com.line.setRts(com.line.self, false);
    com.line.setDtr(com.line.self, false);
    com.line.close(com.line.self);
    com.open = false;
}

// The tone calls are optional in a driver: a null pointer means the line does not have them.
bool comHasTones(const ComPort& com) { return com.line.tuning != nullptr && com.line.retune != nullptr; }

bool comTuning(const ComPort& com, LineTuning& out) {
    return comHasTones(com) && com.line.tuning(com.line.self, out);
}

bool comSpectrum(const ComPort& com, LineSpectrum& out) {
    out.bins = 0;
    if (com.line.spectrum != nullptr)
        out.bins = com.line.spectrum(com.line.self, out.db.data(), LineSpectrum::maxBins, out.lowHz, out.highHz);
    return out.bins > 0;
}

bool comKeyedTime(const ComPort& com, int& seconds, int& timeoutSeconds) {
    return com.open && com.line.keyedTime != nullptr && com.line.keyedTime(com.line.self, seconds, timeoutSeconds);
}

bool comRadio(const ComPort& com, double& dialHz, double& signalHz) {
    return com.open && com.line.radio != nullptr && com.line.radio(com.line.self, dialHz, signalHz);
}

bool comSetTones(ComPort& com, bool reverse, bool afc) {
    if (!comHasTones(com) || com.line.setTones == nullptr) return false;
    com.line.setTones(com.line.self, reverse, afc);
    return true;
}

bool comRetune(ComPort& com, double hz) {
    if (!comHasTones(com)) return false;
    com.line.retune(com.line.self, hz);
    return true;
}
