/*
 * Drives a Linux terminal device as a raw line for the emulated UART, with the open descriptor and
 * all decoding state kept in one SerialPort. serialOpen refuses unsuitable devices, takes
 * exclusive use and resets most of that state; serialApply then builds a termios2 and lets setRate
 * choose how the rate is made. Received bytes pass from the kernel through decodeByte, whose
 * unfinished marks and one spare character survive between reads. serialLineBackend gathers these
 * functions into the record its caller works through, adding the pseudo-terminal's answer about
 * rates.
 */
#include "host/serialport.h"

#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int uartBaudBase = 115200;

struct StandardRate {
    int divisor;
    unsigned int speedFlag;
};

// The rates the kernel names, by their divisor of 115200 (110 baud is 1047, as on a PC).
constexpr StandardRate standardRates[] = {
    {1536, B75},   {1047, B110},  {768, B150},  {384, B300},  {192, B600},
    {96, B1200},   {64, B1800},   {48, B2400},  {24, B4800},  {12, B9600},
    {6, B19200},   {3, B38400},   {2, B57600},  {1, B115200},
};

void note(SerialPort& port, const std::string& request) {
    if (port.recordRequests) port.requests.push_back(request);
}

// Any width other than 5, 6 or 7 gives eight data bits.
unsigned int sizeFlag(int dataBits) {
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

// CMSPAR turns odd parity into a parity bit that stays 1 (mark) and even parity into one that
// stays 0 (space).
unsigned int parityFlags(Parity parity) {
    switch (parity) {
        case Parity::None: return 0;
        case Parity::Even: return PARENB;
        case Parity::Odd: return PARENB | PARODD;
        case Parity::Mark: return PARENB | CMSPAR | PARODD;
        case Parity::Space: return PARENB | CMSPAR;
    }
    return 0;
}

// Only an exact divisor matches: 12 finds B9600, while 5 gives nullptr and leaves setRate to make
// the rate another way.
const StandardRate* findStandardRate(int divisor) {
    for (const StandardRate& rate : standardRates)
        if (rate.divisor == divisor) return &rate;
    return nullptr;
}

// Reads the current settings first and changes two fields, so the rest of the driver's record goes
// back as it was. The flag is cleared even when an ioctl fails, so this is tried once.
void restoreSerialSettings(SerialPort& port) {
    if (!port.customDivisorSet) return;
    serial_struct serial{};
    if (ioctl(port.fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags = port.savedSerialFlags;
        serial.custom_divisor = port.savedCustomDivisor;
        ioctl(port.fd, TIOCSSERIAL, &serial);
    }
    port.customDivisorSet = false;
}

// An 8250-type port with the PC's clock takes the divisor itself.
bool setCustomDivisor(SerialPort& port, int divisor) {
    serial_struct serial{};
    // The divisor counts from 115200, so on a port with another base clock the same number would
    // give a different rate.
    if (ioctl(port.fd, TIOCGSERIAL, &serial) != 0 || serial.baud_base != uartBaudBase) return false;
    // Saved only the first time: on a second custom divisor the kernel would answer with our own
    // values, and the port's original ones would be lost.
    if (!port.customDivisorSet) {
        port.savedSerialFlags = serial.flags;
        port.savedCustomDivisor = serial.custom_divisor;
    }
    // The ASYNC_SPD choices share bits, so the old choice is cleared before the custom one is set.
    serial.flags = (serial.flags & ~ASYNC_SPD_MASK) | ASYNC_SPD_CUST;
    serial.custom_divisor = divisor;
    // On failure customDivisorSet keeps its value, so a divisor set earlier is still put back by
    // setRate's last branch.
    if (ioctl(port.fd, TIOCSSERIAL, &serial) != 0) return false;
    port.customDivisorSet = true;
    return true;
}

// Expects the speed bits of c_cflag to be clear, since each branch ORs its own in, and a divisor
// above 0, since the last branch divides by it.
void setRate(SerialPort& port, termios2& tio, int divisor, RateMethod& method) {
    if (const StandardRate* rate = findStandardRate(divisor)) {
        // While a custom divisor is in force the driver uses it in place of B38400, so divisor 3
        // would run at the wrong rate without this.
        restoreSerialSettings(port);
        tio.c_cflag |= rate->speedFlag;
        method = RateMethod::Standard;
    } else if (setCustomDivisor(port, divisor)) {
        tio.c_cflag |= B38400;
        method = RateMethod::CustomDivisor;
    } else {
        restoreSerialSettings(port);
        tio.c_cflag |= BOTHER;
        // Adding half the divisor rounds to the nearest rate: for 11, (115200 + 5) / 11 gives
        // 10473, where plain division would cut 10472.7 to 10472.
        tio.c_ispeed = tio.c_ospeed = static_cast<unsigned int>((uartBaudBase + divisor / 2) / divisor);
        method = RateMethod::NearestWhole;
    }
}

void setModemLine(SerialPort& port, int line, bool on, const char* name) {
    note(port, std::string{name} + (on ? " on" : " off"));
    // These requests touch only the bits given, so changing DTR leaves RTS alone and the reverse.
    ioctl(port.fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace

namespace {

// Unix98 pseudo-terminal slaves have majors 136 to 143.
bool isPseudoTerminal(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

// The device behind a terminal descriptor, also where it is /dev/tty; 0 when it is none.
dev_t terminalDevice(int fd) {
    if (!isatty(fd)) return 0;
    unsigned int real = 0;
    if (ioctl(fd, TIOCGDEV, &real) == 0) return static_cast<dev_t>(real);
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_rdev : 0;
}

// The console and the virtual consoles.
bool isConsole(dev_t device) {
    // On major 4 the virtual consoles end at minor 63; ttyS0 is minor 64, so real serial ports
    // pass.
    return device == makedev(5, 1) || (major(device) == 4 && minor(device) < 64);
}

bool isOwnTerminal(dev_t device) {
    if (device == makedev(5, 0)) return true;  // /dev/tty
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (terminalDevice(fd) == device) return true;
    // Finds the controlling terminal even when descriptors 0 to 2 are all redirected. A process
    // without one fails to open it, and the device is then not its own.
    const int controlling = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (controlling < 0) return false;
    const bool same = terminalDevice(controlling) == device;
    close(controlling);
    return same;
}

}  // namespace

Failure serialOpen(SerialPort& port, const std::string& device) {
    struct stat st {};
    // Type and identity are checked by name first, so a console or our own terminal is refused
    // without being opened here.
    if (stat(device.c_str(), &st) != 0) return errno;
    if (!S_ISCHR(st.st_mode) || isConsole(st.st_rdev)) return failureNotALine;
    if (isOwnTerminal(st.st_rdev)) return failureOwnTerminal;
    // O_NONBLOCK keeps the open from waiting for carrier and makes later reads and writes answer
    // EAGAIN; O_NOCTTY keeps the port from becoming our controlling terminal.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    if (!isatty(fd)) {
        close(fd);
        return failureNotALine;
    }
    // flock stops only programs that lock too; TIOCEXCL makes the kernel refuse further opens by
    // ordinary users.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        // Saved before close, which may change errno.
        const Failure err = errno;
        close(fd);
        return err;
    }
    port.fd = fd;
    port.customDivisorSet = false;
    port.pseudoTerminal = isPseudoTerminal(fd);
    port.countsErrors = true;
    port.readSinceCount = true;
    port.errorCount = 0;
    port.markState = 0;
    port.carried = false;
    note(port, "open");
    return 0;
}

void serialClose(SerialPort& port) {
    if (port.fd < 0) return;
    // Needs the descriptor, so it comes before the close.
    restoreSerialSettings(port);
    // The flag outlives the descriptor while others hold the device open.
    ioctl(port.fd, TIOCNXCL);
    close(port.fd);
    port.fd = -1;
    note(port, "close");
}

Failure serialApply(SerialPort& port, const SerialSetting& setting, RateMethod& method) {
    termios2 tio{};
    if (ioctl(port.fd, TCGETS2, &tio) != 0) return errno;
    const bool parityUsed = setting.parity != Parity::None;
    // Checking input with no parity in use catches framing errors only.
    tio.c_iflag = PARMRK | (parityUsed ? 0 : INPCK);
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    // A plain assignment also clears the old speed bits, ready for setRate, and leaves hardware
    // flow control off.
    tio.c_cflag = CREAD | CLOCAL | HUPCL | sizeFlag(setting.dataBits) | parityFlags(setting.parity) |
                  (setting.stopBits == 2 ? CSTOPB : 0);
    // With VMIN 1 an idle non-blocking read fails with EAGAIN. With 0 it would return 0, which
    // serialRead takes for a hang-up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    setRate(port, tio, setting.divisor, method);
    if (ioctl(port.fd, TCSETS2, &tio) != 0) return errno;
    // Set only once the kernel has taken the settings, because serialUnmarkedErrors decides by it
    // which errors to count.
    port.parityUsed = parityUsed;
    note(port, "apply");
    return 0;
}

void serialSetDtr(SerialPort& port, bool on) { setModemLine(port, TIOCM_DTR, on, "DTR"); }
void serialSetRts(SerialPort& port, bool on) { setModemLine(port, TIOCM_RTS, on, "RTS"); }

namespace {

// One received byte through the kernel's marks: 0xFF 0xFF is a received 0xFF; 0xFF 0x00 then
// a byte is that byte damaged (PARMRK cannot tell a break from a framing error of a NUL:
// that one is taken as the break). A lone 0xFF before another byte is both bytes.
void decodeByte(SerialPort& port, std::uint8_t byte, LineCharacter* characters, std::size_t size, std::size_t& got) {
    // A character that no longer fits goes to the single carry slot, which serialRead hands out
    // first next time.
    const auto put = [&](LineCharacter c) {
        if (got < size) characters[got++] = c;
        else port.carry = c, port.carried = true;
    };
    // The state lives in the port because a mark may be split between reads. From state 0, FF 00
    // 41 gives 41 with a framing error, FF 00 00 a break, FF FF one FF, and FF 41 two plain
    // characters.
    switch (port.markState) {
        case 0:
            if (byte == 0xFF) port.markState = 1;
            else put({byte});
            return;
        case 1:
            port.markState = byte == 0x00 ? 2 : 0;
            if (byte == 0x00) return;
            put({0xFF});
            if (byte != 0xFF) put({byte});
            return;
        default:
            // The byte after FF 00 is data whatever its value, so an FF here does not begin
            // another mark.
            port.markState = 0;
            put({.byte = byte, .framingError = byte != 0, .isBreak = byte == 0});
            return;
    }
}

}  // namespace

Failure serialRead(SerialPort& port, LineCharacter* characters, std::size_t size, std::size_t& got) {
    got = 0;
    // The carried character came before anything still in the kernel, so it goes out first.
    if (port.carried && size > 0) {
        characters[got++] = port.carry;
        port.carried = false;
    }
    std::uint8_t bytes[4096];
    while (got < size) {
        // A byte never yields more than one character, but the one after a lone 0xFF (carried).
        const std::size_t want = std::min(sizeof bytes, size - got);
        const ssize_t n = read(port.fd, bytes, want);
        if (n > 0) {
            port.readSinceCount = true;
            for (ssize_t i = 0; i < n; ++i) decodeByte(port, bytes[i], characters, size, got);
            if (static_cast<std::size_t>(n) < want) return 0;  // the kernel had no more
            continue;
        }
        if (n == 0) return EIO;  // hung up: the other end or the adapter has gone
        if (errno == EAGAIN) return 0;
        if (errno != EINTR) return errno;
    }
    return 0;
}

int serialWaiting(SerialPort& port) {
    int waiting = 0;
    if (ioctl(port.fd, TIOCINQ, &waiting) != 0) waiting = 0;
    // The kernel counts raw bytes, marks included: a damaged byte waiting there counts as three.
    return waiting + (port.carried ? 1 : 0);
}

// May take fewer bytes than offered; the caller has to offer the rest again, starting at `taken`.
Failure serialWrite(SerialPort& port, const std::uint8_t* bytes, std::size_t size, std::size_t& taken) {
    taken = 0;
    for (;;) {
        const ssize_t n = write(port.fd, bytes, size);
        if (n >= 0) {
            note(port, "write " + std::to_string(n));
            taken = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno == EAGAIN) return 0;
        if (errno != EINTR) return errno;
    }
}

Failure serialQueued(SerialPort& port, int& queued) {
    queued = 0;
    if (!port.scriptedQueueDepths.empty()) {
        queued = port.scriptedQueueDepths.front();
        port.scriptedQueueDepths.erase(port.scriptedQueueDepths.begin());
    } else if (ioctl(port.fd, TIOCOUTQ, &queued) != 0) {
        // These two errors mean the device has no such query, which counts as an empty queue;
        // others are reported.
        if (errno != ENOTTY && errno != EINVAL) return errno;
        queued = 0;
    }
    note(port, "queue " + std::to_string(queued));
    return 0;
}

Failure serialDrain(SerialPort& port) {
    note(port, "drain");
    // On Linux TCSBRK with a nonzero argument sends no break and only waits for the output to go.
    while (ioctl(port.fd, TCSBRK, 1) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

void serialFlushInput(SerialPort& port) {
    ioctl(port.fd, TCFLSH, TCIFLUSH);
    // A half-read mark must go too: left in state 2, the next good byte would be reported as
    // damaged.
    port.markState = 0;
    port.carried = false;
}
void serialFlushOutput(SerialPort& port) {
    note(port, "flush output");
    ioctl(port.fd, TCFLSH, TCOFLUSH);
}

long serialUnmarkedErrors(SerialPort& port) {
    if (!port.countsErrors || !port.readSinceCount) return port.errorCount;
    port.readSinceCount = false;
    serial_icounter_struct counts{};
    if (ioctl(port.fd, TIOCGICOUNT, &counts) != 0) {
        // A port without counters is not asked again until reopened; after another error the next
        // read allows a new try.
        port.countsErrors = errno != ENOTTY && errno != EINVAL;
        return port.errorCount;
    }
    // Without parity, framing errors are already marked in the data and would count twice. With
    // overrun 2 and frame 3 the answer is 5 with parity, 2 without.
    port.errorCount = counts.overrun + (port.parityUsed ? counts.frame : 0);
    return port.errorCount;
}

namespace {

int watchFd(const SerialPort& port) { return port.fd; }

// A pseudo-terminal takes any rate and runs at none.
Failure applyToLine(SerialPort& port, const SerialSetting& setting, RateMethod& method) {
    // Still applied on a pseudo-terminal, which needs raw mode as much; only the reported method
    // is replaced.
    const Failure err = serialApply(port, setting, method);
    if (port.pseudoTerminal) method = RateMethod::NoRate;
    return err;
}

const char* openFailureText(const SerialPort&, Failure err) {
    switch (err) {
        case EWOULDBLOCK:
        case EBUSY: return "port busy";
        default: return nullptr;
    }
}

}  // namespace

// The record keeps the port's address, so the port must outlive it and stay in place.
LineBackend serialLineBackend(SerialPort& port) {
    return LineBackend{
        .self = &port,
        .open = lineEntry<serialOpen>,
        .close = lineEntry<serialClose>,
        .watchFd = lineEntry<watchFd>,
        .apply = lineEntry<applyToLine>,
        .setDtr = lineEntry<serialSetDtr>,
        .setRts = lineEntry<serialSetRts>,
        .read = lineEntry<serialRead>,
        .waiting = lineEntry<serialWaiting>,
        .unmarkedErrors = lineEntry<serialUnmarkedErrors>,
        .write = lineEntry<serialWrite>,
        .queued = lineEntry<serialQueued>,
        .drain = lineEntry<serialDrain>,
        .flushInput = lineEntry<serialFlushInput>,
        .flushOutput = lineEntry<serialFlushOutput>,
        .openFailureText = lineEntry<openFailureText>,
    };
}
