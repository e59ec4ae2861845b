// The serial line of the terminal: the opens for receive and transmit in both codes, the
// Baudot divisor, and the speed selections, over a pseudo-terminal pair.
#include <gtest/gtest.h>

#include "pc/pchost.h"
#include "testpty.h"

#include <algorithm>

#include "line/serialline.h"

namespace {

struct LineOverPty : ::testing::Test {
    Pty pty;
    TerminalState t;

    void SetUp() override {
        setStartUpDefaults(t);
        ASSERT_TRUE(pty.ready());
        t.pc.com.device = pty.slave;
        t.pc.com.closePauseMs = 0;  // a pty has no adapter buffer to wait for
        t.pc.host->serial.recordRequests = true;
    }
    void TearDown() override {
        // The port is shut down while the master is still open, since closing the master hangs up
        // the slave side.
        comShutdown(t.pc.com);
        pty.closeMaster();
    }
    // The last RTS request made.
    std::string lastRts() const {
        // The requests are kept in the order made, so searching from the back finds the latest;
        // the result is empty if RTS was never requested.
        const std::vector<std::string>& requests = t.pc.host->serial.requests;
        const auto it = std::find_if(requests.rbegin(), requests.rend(),
                                     [](const std::string& r) { return r.starts_with("RTS"); });
        return it == requests.rend() ? "" : *it;
    }
};

struct OpenCase {
    bool asciiMode;
    const char* asciiParams;
    bool transmit;
    const char* deviceText;
    // Divisor, data bits, parity and stop bits as they reach the port. The divisor is 115200 over
    // the speed: 384 for 300 baud, 96 for 1200.
    SerialSetting applied;
    const char* rts;
};

// In the Baudot rows the device text says 110 baud, but the divisor applied is 1553, about 74
// baud, and asciiParams has no effect. The receive texts carry RS, which keeps RTS off; the
// transmit texts leave it out.
const OpenCase openCases[] = {
    {false, " 110,N,7,2", false, "COM1:110,N,5,2,RS,CS0,DS0,CD0", {1553, 5, Parity::None, 2}, "RTS off"},
    {false, " 110,N,7,2", true, "COM1:110,N,5,2,CS0,DS0,CD0", {1553, 5, Parity::None, 2}, "RTS on"},
    {true, " 110,M,7,2", false, "COM1: 110,M,7,2,RS,CS0,DS0,CD0", {1047, 7, Parity::Mark, 2}, "RTS off"},
    {true, " 110,M,7,2", true, "COM1: 110,M,7,2,CS0,DS0,CD0", {1047, 7, Parity::Mark, 2}, "RTS on"},
    {true, " 300,M,7,1", true, "COM1: 300,M,7,1,CS0,DS0,CD0", {384, 7, Parity::Mark, 1}, "RTS on"},
    {true, "1200,N,8,1", false, "COM1:1200,N,8,1,RS,CS0,DS0,CD0", {96, 8, Parity::None, 1}, "RTS off"},
};

TEST_F(LineOverPty, OpensUseTheDeviceTextOfTheirCodeAndMode) {
    for (const OpenCase& c : openCases) {
        t.asciiMode = c.asciiMode;
        t.asciiParams = c.asciiParams;
        ASSERT_TRUE(c.transmit ? openTransmitLine(t) : openReceiveLine(t)) << t.pc.com.failureReport;
        EXPECT_EQ(t.pc.com.deviceText, c.deviceText);
        EXPECT_EQ(t.pc.com.applied, c.applied) << c.deviceText;
        EXPECT_EQ(lastRts(), c.rts) << c.deviceText;
        closeLine(t);
        // Closing must drop RTS after a transmit open too, where it was on.
        EXPECT_EQ(lastRts(), "RTS off") << c.deviceText;
    }
}

TEST_F(LineOverPty, TheBaudotDivisorGoesThroughTheUartAndKeepsTheFraming) {
    ASSERT_TRUE(openReceiveLine(t));
    ComPort& com = t.pc.com;
    // The divisor is split over two bytes: 6 * 256 + 17 = 1553.
    EXPECT_EQ(com.dlm, 6);
    EXPECT_EQ(com.dll, 17);
    EXPECT_EQ(com.lcr, 0x04);  // 5 data bits, 2 stop bits, no parity, DLAB clear
    // While DLAB is set, the address of the interrupt enable register reaches the high divisor
    // byte instead. The receive interrupt must therefore still be enabled once the divisor has
    // been written.
    EXPECT_EQ(t.savedIer, uartReceiveInterrupt);
    EXPECT_EQ(com.ier, uartReceiveInterrupt);
    EXPECT_EQ(com.applied.divisor, 1553);
    // A pty runs the nearest whole rate without a word: it has no line rate to speak of.
    EXPECT_EQ(comTakeMessage(com), "");
    closeLine(t);
    // A real adapter without a divisor latch hears it once.
    t.pc.host->serial.pseudoTerminal = false;
    // The divisor becomes 6 * 256 + 18 = 1554, and 115200 / 1554 gives the 74.13 baud named in the
    // message.
    t.divisorLow = 18;
    ASSERT_TRUE(openReceiveLine(t));
    EXPECT_EQ(comTakeMessage(com), com.device + " has no divisor latch: 74.13 baud runs as 74 baud");
    closeLine(t);
    t.divisorHigh = 9;
    t.divisorLow = 231;
    ASSERT_TRUE(openTransmitLine(t));
    EXPECT_EQ(com.applied.divisor, 2535);
    // 115200 / 2535 is about 45.44 baud, again not a whole rate, so the empty message shows that
    // the notice is not repeated for another divisor.
    EXPECT_EQ(comTakeMessage(com), "");
}

// The state expected after one selection. Baudot rows change the divisor and the label and leave
// asciiParams; ASCII rows switch the mode and leave the divisor and the label as they were.
struct SelectionCase {
    SpeedSelection selection;
    std::uint8_t divisorHigh, divisorLow;
    const char* speedLabel;
    bool asciiMode;
    const char* asciiParams;
};

// From the start-up state: Baudot 100 wpm, " 110,N,7,2".
const SelectionCase selectionCases[] = {
    {SpeedSelection::Baudot60, 9, 231, " 60B  ", false, " 110,N,7,2"},
    {SpeedSelection::Baudot75, 7, 232, " 75B  ", false, " 110,N,7,2"},
    {SpeedSelection::Baudot100, 6, 17, " 100B ", false, " 110,N,7,2"},
    {SpeedSelection::Ascii110, 6, 17, " 100B ", true, " 110,M,7,2"},
    {SpeedSelection::Ascii150, 6, 17, " 100B ", true, " 150,M,7,1"},
    {SpeedSelection::Ascii300, 6, 17, " 100B ", true, " 300,M,7,1"},
    {SpeedSelection::AsciiSpecial, 6, 17, " 100B ", true, " 110,N,7,2"},  // as a failed load
};

TEST_F(LineOverPty, ASelectionSetsItsRowAndClosesTheLine) {
    for (const SelectionCase& c : selectionCases) {
        // Each row needs an untouched start-up state, because a selection leaves the other code's
        // settings in place. The fixture's own record lends just its device name.
        TerminalState s;
        setStartUpDefaults(s);
        s.pc.com.device = t.pc.com.device;
        s.pc.com.closePauseMs = 0;
        // The port is really opened, so the checks below cover the port itself as well as the
        // lineOpen flag.
        ASSERT_TRUE(openReceiveLine(s));
        s.lineOpen = true;
        selectSpeed(s, c.selection);
        const int row = static_cast<int>(c.selection);
        EXPECT_EQ(s.divisorHigh, c.divisorHigh) << row;
        EXPECT_EQ(s.divisorLow, c.divisorLow) << row;
        EXPECT_EQ(s.speedLabel, c.speedLabel) << row;
        EXPECT_EQ(s.asciiMode, c.asciiMode) << row;
        EXPECT_EQ(s.asciiParams, c.asciiParams) << row;
        EXPECT_FALSE(s.lineOpen) << row;
        EXPECT_FALSE(s.pc.com.open) << row;
        // TearDown shuts down the fixture's port, not this local one.
        comShutdown(s.pc.com);
    }
}

TEST_F(LineOverPty, EachCodeKeepsItsLastSetting) {
    selectSpeed(t, SpeedSelection::Ascii110);
    selectSpeed(t, SpeedSelection::Baudot100);
    EXPECT_FALSE(t.asciiMode);
    // Going back to Baudot keeps the ASCII parameters, and the open below still takes its divisor
    // from the Baudot setting.
    EXPECT_EQ(t.asciiParams, " 110,M,7,2");
    ASSERT_TRUE(openReceiveLine(t));
    EXPECT_EQ(t.pc.com.applied.divisor, 1553);
    selectSpeed(t, SpeedSelection::AsciiSpecial);
    EXPECT_TRUE(t.asciiMode);
    // AsciiSpecial brings no parameters of its own here: it keeps the M of the earlier selection,
    // where from the start-up state it keeps N.
    EXPECT_EQ(t.asciiParams, " 110,M,7,2");
    EXPECT_EQ(t.speedLabel, " 100B ");
}

TEST_F(LineOverPty, AMissingPortFailsTheOpenAndALaterOpenRetries) {
    t.pc.com.device = "/dev/zep-no-such-port";
    EXPECT_FALSE(openReceiveLine(t));
    EXPECT_EQ(t.pc.com.failureReport, "/dev/zep-no-such-port: No such file or directory");
    EXPECT_FALSE(openTransmitLine(t));
    closeLine(t);  // harmless
    t.pc.com.device = pty.slave;
    EXPECT_TRUE(openReceiveLine(t));
    // A successful open also clears the report left by the failed ones.
    EXPECT_EQ(t.pc.com.failureReport, "");
}

TEST_F(LineOverPty, AParameterTextTheDeviceRefusesFailsTheOpen) {
    t.asciiMode = true;
    // The speed field is empty and the parity is X. The report names the parity, so the empty
    // speed is not what gets refused.
    t.asciiParams = ",X,,";
    EXPECT_FALSE(openReceiveLine(t));
    EXPECT_EQ(t.pc.com.failureReport, "COM1:,X,,,RS,CS0,DS0,CD0: parity \"X\" unknown");
    // After the refusal there is no descriptor left for an event wait to watch.
    EXPECT_EQ(comWatchFd(t.pc.com), -1);
}

}  // namespace
