// The Linux serial port over a pseudo-terminal pair. A pty keeps the stop-bit, odd and
// stick-parity flags and the speed of a setting but forces 8 bits and no parity, and it
// has no modem lines, send queue count or divisor latch.
#include <gtest/gtest.h>

#include "testpty.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/serialport.h"

namespace {

// An EXPECT, because gtest's ASSERT macros need a function that returns void. When the ioctl
// fails, the zeroed settings come back and the caller's comparisons go on with them.
termios2 readBack(const SerialPort& port) {
    termios2 tio{};
    EXPECT_EQ(ioctl(port.fd, TCGETS2, &tio), 0);
    return tio;
}

struct SettingCase {
    SerialSetting setting;
    RateMethod method;
    // The CBAUD part of c_cflag. BOTHER there means that no fixed rate code applies and that the
    // rate is the plain number in c_ospeed.
    unsigned int speedFlag;
    unsigned int speed;
    unsigned int keptFlags;  // of CSTOPB, PARODD, CMSPAR
};

// The first number is a divisor of 115200: 115200 / 768 is exactly 150, while 115200 / 1047 =
// 110.03 still counts as the standard 110. With no standard rate near, the nearest whole number is
// expected: 115200 / 2024 = 56.9 gives 57 and 115200 / 2535 = 45.4 gives 45. Mark parity shows as
// PARODD with CMSPAR, space as CMSPAR alone, odd as PARODD alone and even as neither.
const SettingCase settingCases[] = {
    {{1047, 5, Parity::None, 2}, RateMethod::Standard, B110, 110, CSTOPB},
    {{1047, 7, Parity::Mark, 2}, RateMethod::Standard, B110, 110, CSTOPB | PARODD | CMSPAR},
    {{768, 7, Parity::Mark, 1}, RateMethod::Standard, B150, 150, PARODD | CMSPAR},
    {{96, 8, Parity::None, 1}, RateMethod::Standard, B1200, 1200, 0},
    {{384, 7, Parity::Space, 1}, RateMethod::Standard, B300, 300, CMSPAR},
    {{384, 7, Parity::Odd, 1}, RateMethod::Standard, B300, 300, PARODD},
    {{384, 7, Parity::Even, 2}, RateMethod::Standard, B300, 300, CSTOPB},
    {{2535, 5, Parity::None, 2}, RateMethod::NearestWhole, BOTHER, 45, CSTOPB},
    {{2024, 5, Parity::None, 2}, RateMethod::NearestWhole, BOTHER, 57, CSTOPB},
    {{1553, 5, Parity::None, 2}, RateMethod::NearestWhole, BOTHER, 74, CSTOPB},
};

TEST(SerialPort, SettingsReadBackFromThePty) {
    Pty pty;
    SerialPort port;
    ASSERT_EQ(serialOpen(port, pty.slave), 0);
    // All cases go through one open port, so a setting also has to clear what the one before it
    // set: 96 with no parity expects no kept flags straight after a mark parity case.
    for (const SettingCase& c : settingCases) {
        RateMethod method{};
        ASSERT_EQ(serialApply(port, c.setting, method), 0);
        const termios2 tio = readBack(port);
        const int divisor = c.setting.divisor;
        EXPECT_EQ(method, c.method) << divisor;
        EXPECT_EQ(tio.c_cflag & CBAUD, c.speedFlag) << divisor;
        EXPECT_EQ(tio.c_ospeed, c.speed) << divisor;
        EXPECT_EQ(tio.c_cflag & (CSTOPB | PARODD | CMSPAR), c.keptFlags) << divisor;
        // CRTSCTS is in the mask but not in the expected value, so hardware flow control must be
        // off.
        EXPECT_EQ(tio.c_cflag & (CLOCAL | HUPCL | CREAD | CRTSCTS), CLOCAL | HUPCL | CREAD) << divisor;
        // Raw: no line editing, echo, signals, translation or software flow control.
        EXPECT_EQ(tio.c_lflag, 0u) << divisor;
        EXPECT_EQ(tio.c_oflag, 0u) << divisor;
        // The whole of c_iflag is compared, so a stray ICRNL, ISTRIP or IXON would fail here.
        // PARMRK is expected with every parity, INPCK with Parity::None alone.
        const unsigned int inputChecks = c.setting.parity == Parity::None ? PARMRK | INPCK : PARMRK;
        EXPECT_EQ(tio.c_iflag, inputChecks) << divisor;
    }
    serialClose(port);
}

TEST(SerialPort, ASecondUserFindsThePortBusy) {
    Pty pty;
    SerialPort first, second;
    ASSERT_EQ(serialOpen(first, pty.slave), 0);
    // Root passes the exclusive mode and meets the lock; anyone else is refused by the open.
    const int refused = serialOpen(second, pty.slave);
    // open answers EBUSY for a tty in exclusive mode; EWOULDBLOCK is the answer of a lock that
    // would have to wait.
    EXPECT_TRUE(refused == EWOULDBLOCK || refused == EBUSY) << refused;
    // A refused open must leave no descriptor behind; the same object is used again below, once
    // the first user has closed.
    EXPECT_EQ(second.fd, -1);
    serialClose(first);
    EXPECT_EQ(serialOpen(second, pty.slave), 0);
    serialClose(second);
}

TEST(SerialPort, ClosingGivesUpExclusiveUseWhileOthersHoldTheDevice) {
    Pty pty;
    // Opened before the port, since exclusive mode would refuse a later open to anyone but root.
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    const int holder = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);  // as a test harness does
    ASSERT_GE(holder, 0);
    SerialPort port;
    ASSERT_EQ(serialOpen(port, pty.slave), 0);
    int exclusive = 0;
    // Exclusive mode belongs to the tty and not to one descriptor, so the holder can ask for it,
    // and it would outlast the port's own descriptor if closing did not end it.
    ASSERT_EQ(ioctl(holder, TIOCGEXCL, &exclusive), 0);
    EXPECT_NE(exclusive, 0);
    serialClose(port);
    ASSERT_EQ(ioctl(holder, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "a second user would be refused";
    close(holder);
}

TEST(SerialPort, AnythingButASerialLineIsRefusedBeforeItIsTouched) {
    const struct {
        const char* device;
        // serialOpen answers in a single int: 0 for success, an errno value such as ENOENT, or one
        // of these failure constants. The first three devices are a character device that is no
        // tty, a directory and a regular file.
        int answer;
    } cases[] = {
        {"/dev/null", failureNotALine},
        {"/", failureNotALine},
        {"/etc/passwd", failureNotALine},
        {"/dev/tty", failureOwnTerminal},
    };
    for (const auto& c : cases) {
        SerialPort port;
        EXPECT_EQ(serialOpen(port, c.device), c.answer) << c.device;
        EXPECT_EQ(port.fd, -1) << c.device;
    }
}

TEST(SerialPort, AMissingDeviceGivesTheSystemError) {
    SerialPort port;
    EXPECT_EQ(serialOpen(port, "/dev/zep-no-such-port"), ENOENT);
    EXPECT_EQ(port.fd, -1);
}

TEST(SerialPort, AHungUpPortFailsReadsAndWrites) {
    Pty pty;
    SerialPort port;
    ASSERT_EQ(serialOpen(port, pty.slave), 0);
    LineCharacter characters[8] = {};
    // Starts at 1 so that the 0 expected below must have been written by serialRead.
    std::size_t count = 1;
    EXPECT_EQ(serialRead(port, characters, std::size(characters), count), 0);  // nothing yet, not an error
    EXPECT_EQ(count, 0u);
    // Closing the master hangs up the slave. The same read that gave 0 with no characters must now
    // give an error, or a caller would wait for ever on a dead line.
    pty.closeMaster();
    EXPECT_NE(serialRead(port, characters, std::size(characters), count), 0);
    const std::uint8_t byte = 'x';
    EXPECT_NE(serialWrite(port, &byte, 1, count), 0);
    serialClose(port);
}

// The kernel's marks, sent as plain bytes with PARMRK off at the far end's side, read in
// pieces of every size: a mark split across reads is one character.
TEST(SerialPort, TheKernelsMarksBecomeCharactersWithTheirFlags) {
    // The flags sit on the character they belong to: a damaged byte keeps its value, while a break
    // is a zero byte with isBreak set.
    const LineCharacter damagedY{.byte = 'Y', .framingError = true}, brk{.byte = 0, .isBreak = true};
    const struct {
        // The literals below pass their length because a zero byte would otherwise end the string.
        // In the third case five bytes make three characters: R, then 0xFF 0x00 Y as one damaged
        // Y, then Z. Two 0xFF bytes stand for one real 0xFF.
        std::string raw;
        std::vector<LineCharacter> characters;
    } cases[] = {
        {"AB", {{'A'}, {'B'}}},
        {std::string("\xff\xff", 2), {{0xFF}}},
        {std::string("R\xff\x00YZ", 5), {{'R'}, damagedY, {'Z'}}},
        {std::string("\xff\x00\x00", 3), {brk}},
        {std::string("\xff" "Q", 2), {{0xFF}, {'Q'}}},  // a lone 0xFF: both bytes, as they came
    };
    for (const auto& c : cases) {
        // The piece is the room given to serialRead. A new pty and port for each size keep a
        // half-read mark from passing into the next round.
        for (std::size_t piece = 1; piece <= 3; ++piece) {
            SCOPED_TRACE(c.raw + " in pieces of " + std::to_string(piece));
            Pty pty;
            SerialPort port;
            ASSERT_EQ(serialOpen(port, pty.slave), 0);
            RateMethod method{};
            ASSERT_EQ(serialApply(port, SerialSetting{96, 8, Parity::None, 1}, method), 0);
            termios2 tio = readBack(port);
            // Must follow serialApply, which turns PARMRK on. With it on the kernel doubles a
            // received 0xFF, so the marks written at the master would not arrive as they were
            // sent.
            tio.c_iflag &= ~static_cast<unsigned int>(PARMRK);
            ASSERT_EQ(ioctl(port.fd, TCSETS2, &tio), 0);
            ASSERT_EQ(write(pty.master, c.raw.data(), c.raw.size()), static_cast<ssize_t>(c.raw.size()));
            std::vector<LineCharacter> got;
            // The bytes may take a moment to cross, so an empty read sleeps a millisecond and
            // tries again. 200 tries bound the wait; if characters are still missing, the
            // comparison after the loop fails.
            for (int tries = 0; tries < 200 && got.size() < c.characters.size(); ++tries) {
                LineCharacter chunk[3];
                std::size_t n = 0;
                ASSERT_EQ(serialRead(port, chunk, piece, n), 0);
                ASSERT_LE(n, piece);
                got.insert(got.end(), chunk, chunk + n);
                if (n == 0) usleep(1000);
            }
            EXPECT_EQ(got, c.characters);
            serialClose(port);
        }
    }
}

TEST(SerialPort, RecordsTheRequestsAPtyCannotShow) {
    Pty pty;
    SerialPort port;
    // Set before the port is opened, or "open" would be absent from the record.
    port.recordRequests = true;
    // Scripted depths are used up first: the first query gives 130 and the second falls through to
    // the device.
    port.scriptedQueueDepths = {130};
    ASSERT_EQ(serialOpen(port, pty.slave), 0);
    serialSetDtr(port, true);
    serialSetRts(port, false);
    int queued = 0;
    EXPECT_EQ(serialQueued(port, queued), 0);
    EXPECT_EQ(queued, 130);
    EXPECT_EQ(serialQueued(port, queued), 0);
    EXPECT_EQ(queued, 0);  // a pty's own answer
    EXPECT_EQ(serialDrain(port), 0);
    EXPECT_EQ(serialUnmarkedErrors(port), 0);  // no counters on a pty
    serialClose(port);
    // The list outlives the close and holds the requests in call order, with the answer in each
    // queue entry. Asking for unmarked errors adds no entry.
    EXPECT_EQ(port.requests,
              (std::vector<std::string>{"open", "DTR on", "RTS off", "queue 130", "queue 0", "drain", "close"}));
}

}  // namespace
