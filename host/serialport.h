// A Linux serial port for the emulated COM1: the descriptor, exclusive use, raw termios
// settings for a framing and a rate given as a divisor of 115200, the modem lines, the
// send queue depth, draining, and the error counters the kernel keeps outside the data.
// Everything here is Linux-specific; nothing above host/ sees termios. The UART model in
// pc/ reaches the port only through its line backend record (serialLineBackend).
//
// Settings: raw, CLOCAL and HUPCL (a crash drops RTS and DTR), no flow control, PARMRK
// (a break, and with no parity a framing error, arrives as 0xFF 0x00 then the byte; a real
// 0xFF arrives doubled), decoded here into characters with their flags. Parity is never
// checked. Standard rates use their own constants;
// other divisors are set exactly on a port whose baud_base is 115200 (ASYNC_SPD_CUST and
// custom_divisor with B38400) and elsewhere as the nearest whole rate (termios2 BOTHER).
//
// Functions that can fail answer a Failure (0, or the system's error number); nothing here
// writes a message. The modem-line requests and their failures are ignored: a pseudo-terminal
// or a three-wire adapter has no modem lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/line.h"

struct SerialPort {
    int fd = -1;
    bool parityUsed = false;        // framing errors then go uncounted in-band
    bool customDivisorSet = false;  // the port's own serial settings are to be put back
    int savedSerialFlags = 0;
    int savedCustomDivisor = 0;
    bool pseudoTerminal = false;    // a pty stands in for the port: it has no line rate at all
    // The kernel's error counters move only with received data: they are asked for again
    // only after a read brought some, and never where the port keeps none.
    bool countsErrors = true;
    bool readSinceCount = true;
    long errorCount = 0;
    // The kernel's marks as far as the last read got: 1 after 0xFF, 2 after 0xFF 0x00; and
    // a character decoded that did not fit that read (the byte after a lone 0xFF).
    int markState = 0;
    bool carried = false;
    LineCharacter carry;

    // For tests, where a pseudo-terminal cannot show what was asked of a real port: with
    // `recordRequests`, every modem-line change, drain, queue query and write is noted in
    // `requests`; queue queries answer from `scriptedQueueDepths` first, oldest first.
    bool recordRequests = false;
    std::vector<std::string> requests;
    std::vector<int> scriptedQueueDepths;
};

// serialOpen's answers besides the system's error numbers.
inline constexpr Failure serialNotALine = -1;     // not a terminal device, or a console
inline constexpr Failure serialOwnTerminal = -2;  // the terminal this program runs in

// Opens `device` non-blocking for exclusive use (flock, then TIOCEXCL), after checking it is
// a serial line: a terminal device, not a console and not the terminal on descriptors 0 to 2
// or the controlling terminal. Fails with the errno, or failureNotALine (not a terminal device,
// or a console) or failureOwnTerminal (the terminal this program runs in); EWOULDBLOCK (flock)
// and EBUSY (TIOCEXCL) mean another program holds the port.
Failure serialOpen(SerialPort& port, const std::string& device);
// Puts back a custom divisor setting, gives up exclusive use and closes. Safe on a closed port.
void serialClose(SerialPort& port);

// Applies raw mode with `setting`; `method` says how the rate was made.
Failure serialApply(SerialPort& port, const SerialSetting& setting, RateMethod& method);
void serialSetDtr(SerialPort& port, bool on);
void serialSetRts(SerialPort& port, bool on);

// Reads what is ready, as characters: up to `size`, fewer only when no more are ready; `got`
// 0 when nothing is. Fails when the port failed or hung up.
Failure serialRead(SerialPort& port, LineCharacter* characters, std::size_t size, std::size_t& got);
// Received bytes not yet read, in the kernel (TIOCINQ) or decoded here; 0 where the port cannot tell.
int serialWaiting(SerialPort& port);
// Writes what the kernel takes; `taken` 0 when its buffer is full.
Failure serialWrite(SerialPort& port, const std::uint8_t* bytes, std::size_t size, std::size_t& taken);
// Bytes written and not yet sent (TIOCOUTQ), 0 where the port cannot tell.
Failure serialQueued(SerialPort& port, int& queued);
// Waits until the transmitter is empty (tcdrain).
Failure serialDrain(SerialPort& port);
// Discards received bytes not yet read, or written bytes not yet sent.
void serialFlushInput(SerialPort& port);
void serialFlushOutput(SerialPort& port);
// Framing errors and overruns that the data does not show (TIOCGICOUNT); 0 where the port
// keeps no counters.
long serialUnmarkedErrors(SerialPort& port);

// The port as the line behind COM1. Its apply answers NoRate on a pseudo-terminal.
LineBackend serialLineBackend(SerialPort& port);
