// COM1 of the emulated PC: the device parameter text, the UART's registers, and the
// receive buffer with its reports, over a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "pc/comport.h"
#include "pc/pc.h"
#include "pc/pchost.h"
#include "testpty.h"

namespace {

// --- the device parameter text ---------------------------------------------------------------

struct ParseCase {
    const char* text;
    LineSetting setting;  // when accepted
    const char* refusal;  // empty when accepted
};

const ParseCase parseCases[] = {
    {"COM1:110,N,5,2,RS,CS0,DS0,CD0", {110, Parity::None, 5, 2, true}, ""},
    {"COM1:110,N,5,2,CS0,DS0,CD0", {110, Parity::None, 5, 2, false}, ""},
    {"COM1: 110,M,7,2,RS,CS0,DS0,CD0", {110, Parity::Mark, 7, 2, true}, ""},
    {"COM1: 150,M,7,1,CS0,DS0,CD0", {150, Parity::Mark, 7, 1, false}, ""},
    {"COM1:1200,N,8,1,RS,CS0,DS0,CD0", {1200, Parity::None, 8, 1, true}, ""},
    {"COM1:  75,s,6,1", {75, Parity::Space, 6, 1, false}, ""},
    {"com1:300,o,7,2,rs,cs0,ds0,cd0", {300, Parity::Odd, 7, 2, true}, ""},
    {"COM1:19200,E,7,1", {19200, Parity::Even, 7, 1, false}, ""},
    // Empty fields take the device's defaults: 300 baud, even, 7 bits, 2 stop bits up to 110.
    {"COM1:,,,", {300, Parity::Even, 7, 1, false}, ""},
    {"COM1:", {300, Parity::Even, 7, 1, false}, ""},
    {"COM1: 110,,,", {110, Parity::Even, 7, 2, false}, ""},
    {"COM1:  75", {75, Parity::Even, 7, 2, false}, ""},
    {"COM1:150,N,8", {150, Parity::None, 8, 1, false}, ""},
    // Refused.
    {"COM1:1234,N,8,1", {}, "speed \"1234\" not offered"},
    {"COM1:3,N,7,2", {}, "speed \"3\" not offered"},
    {"COM1:12x0,N,7,2", {}, "speed \"12x0\" not offered"},
    {"COM1:300,X,7,1", {}, "parity \"X\" unknown"},
    {"COM1:300,NO,7,1", {}, "parity \"NO\" unknown"},
    {"COM1:300,E,4,1", {}, "data bits \"4\" not possible"},
    {"COM1:300,N,9,1", {}, "data bits \"9\" not possible"},
    {"COM1:300,E,8,1", {}, "8 data bits allow no parity"},
    {"COM1:300,N,7,3", {}, "stop bits \"3\" not possible"},
    {"COM1:300,N,7,1,XX", {}, "option \"XX\" not offered"},
    {"COM1:300,N,7,1,", {}, "option \"\" not offered"},
    {"COM2:300,N,7,1", {}, "device not COM1:"},
};

TEST(ComPortParse, TextsGiveSettingsOrRefusals) {
    for (const ParseCase& c : parseCases) {
        LineSetting setting;
        std::string refusal;
        const bool accepted = parseDeviceText(c.text, setting, refusal);
        EXPECT_EQ(accepted, c.refusal[0] == '\0') << c.text;
        if (accepted) EXPECT_EQ(setting, c.setting) << c.text;
        else EXPECT_EQ(refusal, c.refusal) << c.text;
    }
}

// --- the UART's registers ----------------------------------------------------------------

TEST(ComPortUart, DlabSwitchesPortsToTheDivisorLatch) {
    ComPort com;  // no port behind it: the registers alone
    portOut(com, uartInterruptEnable, 0x01);
    portOut(com, uartLineControl, 0x83);
    portOut(com, uartDivisorLow, 0x11);
    portOut(com, uartDivisorHigh, 0x06);
    EXPECT_EQ(portIn(com, uartDivisorLow), 0x11);
    EXPECT_EQ(portIn(com, uartDivisorHigh), 0x06);
    portOut(com, uartLineControl, 0x03);
    EXPECT_EQ(portIn(com, uartInterruptEnable), 0x01);
    EXPECT_EQ(com.dll, 0x11);
    EXPECT_EQ(com.dlm, 0x06);
}

// --- over a line of the test's own --------------------------------------------------------

// A line backend that is no serial port: the UART model must run over it unchanged.
struct FakeLine {
    bool open = false, dtr = false, rts = false;
    SerialSetting applied;
    Failure applyFailure = 0;  // what apply answers
    std::vector<LineCharacter> toRead;
    std::string written;
};

FakeLine& fakeOf(void* self) { return *static_cast<FakeLine*>(self); }

LineBackend fakeBackend(FakeLine& fake) {
    LineBackend line;
    line.self = &fake;
    line.open = [](void* self, const std::string&) { return fakeOf(self).open = true, Failure{0}; };
    line.close = [](void* self) { fakeOf(self).open = false; };
    line.watchFd = [](const void* self) { return static_cast<const FakeLine*>(self)->open ? 99 : -1; };
    line.apply = [](void* self, const SerialSetting& setting, RateMethod& method) {
        method = RateMethod::Standard;
        if (fakeOf(self).applyFailure != 0) return fakeOf(self).applyFailure;
        fakeOf(self).applied = setting;
        return Failure{0};
    };
    line.setDtr = [](void* self, bool on) { fakeOf(self).dtr = on; };
    line.setRts = [](void* self, bool on) { fakeOf(self).rts = on; };
    line.read = [](void* self, LineCharacter* characters, std::size_t size, std::size_t& got) {
        std::vector<LineCharacter>& from = fakeOf(self).toRead;
        got = std::min(size, from.size());
        std::copy_n(from.begin(), got, characters);
        from.erase(from.begin(), from.begin() + static_cast<long>(got));
        return Failure{0};
    };
    line.waiting = [](void* self) { return static_cast<int>(fakeOf(self).toRead.size()); };
    line.unmarkedErrors = [](void*) { return 0L; };
    line.write = [](void* self, const std::uint8_t* bytes, std::size_t size, std::size_t& taken) {
        fakeOf(self).written.append(reinterpret_cast<const char*>(bytes), size);
        taken = size;
        return Failure{0};
    };
    line.queued = [](void*, int& queued) { return queued = 0, Failure{0}; };
    line.drain = [](void*) { return Failure{0}; };
    line.flushInput = [](void* self) { fakeOf(self).toRead.clear(); };
    line.flushOutput = [](void*) {};
    return line;
}

TEST(ComPortLine, TheUartRunsOverAnyLineBackend) {
    FakeLine fake;
    ComPort com;
    com.line = fakeBackend(fake);
    ASSERT_EQ(comOpen(com, "COM1:300,E,7,1"), 0);
    EXPECT_TRUE(fake.dtr && fake.rts);
    EXPECT_EQ(fake.applied, (SerialSetting{384, 7, Parity::Even, 1}));
    // R, a Y with a framing error, a 0xFF, a break.
    fake.toRead = {{'R'}, {.byte = 'Y', .framingError = true}, {0xFF}, {.byte = 0, .isBreak = true}};
    std::uint8_t ch = 0;
    EXPECT_EQ(comRead(com, ch), ComRead::DeviceError);
    std::string got;
    for (ComRead read; (read = comRead(com, ch)) == ComRead::Char;) got += static_cast<char>(ch);
    EXPECT_EQ(got, std::string("R\xd9\xff\x80", 4));
    EXPECT_EQ(comQueueBelow(com, unsentLimit), ComQueue::Below);
    std::size_t taken = 0;
    ASSERT_EQ(comWrite(com, "RYRY", taken), 0);
    EXPECT_EQ(fake.written, "RY");  // the holding register: two at most
    comClose(com, true);
    EXPECT_FALSE(fake.dtr || fake.rts);
}

long long fakeUs = 0;
long long fakeMicroseconds() { return fakeUs; }

// A line with a rate whose own count says nothing (a UART's FIFO, an adapter's buffer): the
// time since the writes says what is unsent, and how long until a character may be taken.
TEST(ComPortLine, OnALineWithARateTheTimeSinceTheWritesCountsTheUnsent) {
    FakeLine fake;
    ComPort com;
    com.line = fakeBackend(fake);
    com.nowUs = fakeMicroseconds;
    fakeUs = 1'000'000;
    ASSERT_EQ(comOpen(com, "COM1:1200,N,8,1"), 0);  // 10 bits: 8333.3 us a character
    const long long ct = comCharacterUs(com);
    ASSERT_EQ(ct, 8334);
    EXPECT_EQ(comUnsentLimit(com), unsentLimit);
    std::size_t taken = 0;
    ASSERT_EQ(comQueueBelow(com, unsentLimit), ComQueue::Below);
    ASSERT_EQ(comWrite(com, "RYRY", taken), 0);
    EXPECT_EQ(taken, 2u);
    struct Step {
        long long afterUs;
        ComQueue below2, below1;
        long long waitUs;  // until fewer than two
    };
    const Step steps[] = {
        {0, ComQueue::Full, ComQueue::Full, ct},             // two on their way
        {ct - 1, ComQueue::Full, ComQueue::Full, 50},        // the first nearly gone
        {ct, ComQueue::Below, ComQueue::Full, 50},
        {2 * ct, ComQueue::Below, ComQueue::Below, 50},      // drained
    };
    const long long wroteAt = fakeUs;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.afterUs);
        fakeUs = wroteAt + step.afterUs;
        EXPECT_EQ(comQueueBelow(com, 1), step.below1);
        EXPECT_EQ(comQueueBelow(com, unsentLimit), step.below2);
        EXPECT_EQ(comQueueWaitUs(com, unsentLimit), step.waitUs);
    }
    // Written while one is still going: it follows that one.
    fakeUs = wroteAt + ct + ct / 2;
    ASSERT_EQ(comQueueBelow(com, unsentLimit), ComQueue::Below);
    ASSERT_EQ(comWrite(com, "RY", taken), 0);
    EXPECT_EQ(taken, 1u);
    EXPECT_EQ(com.lineFreeAtUs, wroteAt + 3 * ct);
    // At 19200 baud two characters last a millisecond: four milliseconds' worth may wait.
    ASSERT_EQ(comOpen(com, "COM1:19200,N,8,1"), 0);
    EXPECT_EQ(comUnsentLimit(com), 7);
}

TEST(ComPortLine, ALineThatRefusesTheRateFailsTheOpenAndIsGivenUp) {
    FakeLine fake;
    fake.applyFailure = EINVAL;
    ComPort com;
    com.device = "/dev/fake";
    com.line = fakeBackend(fake);
    EXPECT_EQ(comOpen(com, "COM1:1200,N,8,1"), EINVAL);
    EXPECT_EQ(com.failure, EINVAL);
    EXPECT_EQ(comTakeMessage(com), "/dev/fake: 1200 baud refused: Invalid argument");
    EXPECT_FALSE(fake.open || comUsable(com));
    EXPECT_FALSE(fake.dtr || fake.rts);

    fake.applyFailure = 0;  // the next open tries again
    EXPECT_EQ(comOpen(com, "COM1:1200,N,8,1"), 0);
    EXPECT_EQ(com.failure, 0);
    EXPECT_TRUE(comUsable(com));
}

// --- over a pseudo-terminal ----------------------------------------------------------------

constexpr const char* ascii1200 = "COM1:1200,N,8,1,RS,CS0,DS0,CD0";

struct ComOverPty : ::testing::Test {
    Pty pty;
    Pc pc;

    // A fresh pair on each call: a test sets up again after its port vanished.
    void SetUp() override {
        ASSERT_TRUE(pty.open());
        pc.com.device = pty.slave;
        pc.com.closePauseMs = 0;  // a pty has no adapter buffer to wait for
        pc.host->serial.recordRequests = true;
    }
    void TearDown() override {
        comShutdown(pc.com);
        pty.closeMaster();
    }

    void send(std::string_view bytes) const {
        ASSERT_EQ(write(pty.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Runs the event wait until the receive buffer holds `count` bytes or a report is pending.
    void receiveUntil(std::size_t count) {
        for (int i = 0; i < 200 && pc.com.received.size() < count && !pc.com.overflowPending; ++i)
            waitForEvent(pc, 10);
    }
    std::string readMaster(std::size_t count) const {
        std::string bytes;
        pollfd fd{pty.master, POLLIN, 0};
        while (bytes.size() < count && poll(&fd, 1, 2000) == 1) {
            char chunk[512];
            const ssize_t n = read(pty.master, chunk, sizeof chunk);
            if (n <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    std::string readAll() {
        std::string bytes;
        std::uint8_t ch = 0;
        while (comWaiting(pc.com)) {
            EXPECT_EQ(lineRead(pc, ch), ComRead::Char);
            bytes += static_cast<char>(ch);
        }
        return bytes;
    }
    std::vector<std::string> requestsSince(std::size_t first) const {
        const std::vector<std::string>& all = pc.host->serial.requests;
        return {all.begin() + static_cast<long>(first), all.end()};
    }
};

std::string everyByte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

TEST_F(ComOverPty, BytesPassBothWaysUnchanged) {
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    send(everyByte());  // 0xFF arrives doubled by the in-band error marking
    receiveUntil(256);
    EXPECT_EQ(readAll(), everyByte());
    ASSERT_TRUE(lineWrite(pc, everyByte()));
    EXPECT_EQ(readMaster(256), everyByte());
}

TEST_F(ComOverPty, ADoubled0xFFSplitAcrossReadsIsOneByte) {
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    const std::string sent = std::string(511, 'a') + "\xff" + "b";  // 0xFF 0xFF straddles 512
    send(sent);
    receiveUntil(sent.size());
    EXPECT_EQ(readAll(), sent);
}

TEST_F(ComOverPty, ADamagedCharacterIsReportedOnceThenReadWithBit7Set) {
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    // The kernel's mark for a framing error or break, sent as plain bytes.
    termios tio{};
    ASSERT_EQ(tcgetattr(pc.host->serial.fd, &tio), 0);
    tio.c_iflag &= ~static_cast<tcflag_t>(PARMRK);
    ASSERT_EQ(tcsetattr(pc.host->serial.fd, TCSANOW, &tio), 0);
    send(std::string{"A\xff\x00\x42" "B", 5});
    receiveUntil(3);
    std::uint8_t ch = 0;
    EXPECT_EQ(lineRead(pc, ch), ComRead::DeviceError);
    EXPECT_EQ(readAll(), "A\xc2" "B");
}

TEST_F(ComOverPty, AFullBufferLeavesTheRestInTheKernelAndReportsOverflowOnce) {
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    pc.com.received.limit = 100;
    std::string sent;
    for (int i = 0; i < 300; ++i) sent += static_cast<char>('0' + i % 10);
    send(sent);
    receiveUntil(100);
    EXPECT_EQ(pc.com.received.size(), 100u);
    EXPECT_EQ(comWatchFd(pc.com), -1);  // nothing to take in until there is room
    std::uint8_t ch = 0;
    EXPECT_EQ(lineRead(pc, ch), ComRead::Overflow);
    EXPECT_EQ(readAll(), sent);  // read as room is made, in order, none lost, one report
    send("Z");
    receiveUntil(1);
    EXPECT_EQ(readAll(), "Z");  // no second report
}

TEST_F(ComOverPty, AMarkStraddlingAFullBufferLosesNothing) {
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    pc.com.received.limit = 4;
    const std::string sent = "abc\xff" "def";  // the kernel doubles the 0xFF: the first read ends in it
    send(sent);
    receiveUntil(4);
    std::string got;
    std::uint8_t ch = 0;
    for (int i = 0; i < 50 && got.size() < sent.size(); ++i) {
        if (lineRead(pc, ch) == ComRead::Char) got += static_cast<char>(ch);
    }
    EXPECT_EQ(got, sent);
}

TEST_F(ComOverPty, ALongBurstIsKeptWhole) {
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    std::string sent;
    for (int i = 0; i < 100'000; ++i) sent += static_cast<char>('A' + i % 26);
    std::string got;
    std::uint8_t ch = 0;
    for (std::size_t at = 0; at < sent.size(); at += 2000) {
        send(std::string_view{sent}.substr(at, 2000));
        receiveUntil(at + 2000);
    }
    EXPECT_EQ(pc.com.received.size(), sent.size());
    while (comWaiting(pc.com) && lineRead(pc, ch) == ComRead::Char) got += static_cast<char>(ch);
    EXPECT_EQ(got, sent);
    EXPECT_FALSE(pc.com.overflowPending);
}

TEST_F(ComOverPty, CloseDrainsBeforeRtsAndDtrDropAndEmptiesTheBuffer) {
    ASSERT_EQ(comOpen(pc.com, "COM1:1200,N,8,1,CS0,DS0,CD0"), 0);
    ASSERT_TRUE(lineWrite(pc, "RYRY"));
    send("left over");
    receiveUntil(9);
    pc.host->serial.scriptedQueueDepths = {3, 1, 0};
    const std::size_t first = pc.host->serial.requests.size();
    lineClose(pc);
    EXPECT_EQ(requestsSince(first),
              (std::vector<std::string>{"queue 3", "queue 1", "queue 0", "drain", "RTS off", "DTR off"}));
    EXPECT_EQ(readMaster(4), "RYRY");
    EXPECT_FALSE(comUsable(pc.com));
    EXPECT_EQ(comWatchFd(pc.com), -1);
    EXPECT_GE(pc.host->serial.fd, 0);  // the descriptor stays open: no RTS pulse at the next open
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    EXPECT_FALSE(comWaiting(pc.com));
    lineClose(pc);
    lineClose(pc);  // closing a closed line does nothing
}

// The holding register: a character is taken only while fewer than two are unsent.
TEST_F(ComOverPty, AWriteWaitsWhileTwoOrMoreAreUnsent) {
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    pc.host->serial.scriptedQueueDepths = {3, 2, 1, 1, 0};
    const std::size_t first = pc.host->serial.requests.size();
    ASSERT_TRUE(lineWrite(pc, "HELLO"));
    EXPECT_EQ(requestsSince(first), (std::vector<std::string>{"queue 3", "queue 2", "queue 1", "write 1", "queue 1",
                                                              "write 1", "queue 0", "write 2", "queue 0", "write 1"}));
    EXPECT_EQ(readMaster(5), "HELLO");
}

// The device answers at once, whatever the line holds: the waits are the emulated PC's.
TEST_F(ComOverPty, TheDeviceAnswersWithoutWaiting) {
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    std::uint8_t ch = 0;
    EXPECT_EQ(comRead(pc.com, ch), ComRead::Empty);
    pc.host->serial.scriptedQueueDepths = {2, 5, 1, 0};
    EXPECT_EQ(comQueueBelow(pc.com, unsentLimit), ComQueue::Full);
    EXPECT_EQ(comQueueBelow(pc.com, 1), ComQueue::Full);  // 5 still to go: not drained
    EXPECT_EQ(comQueueBelow(pc.com, unsentLimit), ComQueue::Below);
    std::size_t taken = 0;
    ASSERT_EQ(comWrite(pc.com, "RY", taken), 0);
    EXPECT_EQ(taken, 1u);  // one on its way: room for one
    EXPECT_EQ(comQueueBelow(pc.com, 1), ComQueue::Below);
    send("k");
    pollfd fd{pc.host->serial.fd, POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 2000), 1);
    EXPECT_EQ(comRead(pc.com, ch), ComRead::Char);
    EXPECT_EQ(ch, 'k');
}

TEST_F(ComOverPty, AVanishedPortIsReportedAndNotWatched) {
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    pty.closeMaster();
    waitForEvent(pc, 100);
    EXPECT_EQ(comWatchFd(pc.com), -1);
    EXPECT_EQ(pc.com.failure, EIO);
    EXPECT_EQ(pc.com.failureReport, pc.com.device + ": Input/output error");
    EXPECT_EQ(comTakeMessage(pc.com), pc.com.failureReport);
    EXPECT_EQ(comTakeMessage(pc.com), "");
    std::uint8_t ch = 0;
    EXPECT_EQ(lineRead(pc, ch), ComRead::Failed);
    EXPECT_FALSE(lineWrite(pc, "x"));
    lineClose(pc);

    // The next open tries again, here on a new port.
    SetUp();
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    EXPECT_EQ(pc.com.failure, 0);
    EXPECT_EQ(pc.com.failureReport, "");
    EXPECT_GE(comWatchFd(pc.com), 0);
}

TEST_F(ComOverPty, StartUpHoldsThePortWithRtsAndDtrOffAndTheFirstOpenUsesIt) {
    ASSERT_EQ(comStart(pc.com), 0);
    EXPECT_EQ(pc.host->serial.requests, (std::vector<std::string>{"open", "RTS off", "DTR off"}));
    EXPECT_FALSE(comUsable(pc.com));
    Pc other;
    other.com.device = pc.com.device;
    const Failure err = comStart(other.com);
    EXPECT_NE(err, 0);
    EXPECT_EQ(comOpenFailureText(other.com, err), "port busy");
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    EXPECT_EQ(std::count(pc.host->serial.requests.begin(), pc.host->serial.requests.end(), "open"), 1);
}

TEST_F(ComOverPty, AMissingOrBusyPortIsAFailureWithItsName) {
    Pc other;
    other.com.device = pc.com.device;
    ASSERT_EQ(comOpen(pc.com, ascii1200), 0);
    const Failure busy = comOpen(other.com, ascii1200);
    EXPECT_TRUE(busy == EWOULDBLOCK || busy == EBUSY) << busy;
    EXPECT_EQ(other.com.failure, busy);
    EXPECT_EQ(other.com.failureReport, pc.com.device + ": port busy");

    other.com.device = "/dev/zep-no-such-port";
    EXPECT_EQ(comOpen(other.com, ascii1200), ENOENT);
    EXPECT_EQ(other.com.failureReport, "/dev/zep-no-such-port: No such file or directory");
    EXPECT_EQ(comWatchFd(other.com), -1);

    EXPECT_EQ(comOpen(other.com, "COM1:1234,N,8,1"), failureDeviceTextRefused);
    EXPECT_EQ(other.com.failureReport, "COM1:1234,N,8,1: speed \"1234\" not offered");
}

}  // namespace
