// The receive loop: the output rule for the window, the printer and the capture file, the
// printer failure in the middle of a character, and whole runs of the loop over a
// pseudo-terminal: received characters before waiting keys, a missing or vanished port.
#include <gtest/gtest.h>

#include "testfiles.h"
#include "testpty.h"
#include "testscreen.h"

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

#include "base/failure.h"
#include "line/serialline.h"
#include "receive/receivekeys.h"
#include "receive/receiveloop.h"
#include "screen/statuslines.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"

namespace {

using namespace std::string_literals;

struct ReceiveLoop : TerminalTest {
    TempFolder folder{enterFolder};
    Pty pty;  // the port only once openPty() names it

    void SetUp() override {
        ASSERT_TRUE(folder.ready());
        reset();
    }
    void TearDown() override {
        comShutdown(t.pc.com);
        printerClose(t.pc.printer);
        printerEndCommands(t.pc.printer);
        fileCloseAll(t.pc.dos);
        pty.closeMaster();
        ASSERT_TRUE(folder.remove());
    }
    void reset() {
        printerClose(t.pc.printer);
        fileCloseAll(t.pc.dos);
        *state = TerminalState{};
        setStartUpDefaults(t);
        t.pc.com.device = "/nonexistent/tty";
        drawLayout(t);
        drawReceiveScreen(t);
    }

    // 1-based, as the screen is laid out.
    const Cell& at(int row, int column) { return pageCell(pageWritten(t.pc.video), row - 1, column - 1); }
    std::string rowText(int row) { return pageRow(pageWritten(t.pc.video), row - 1); }
    void copiesOn(const std::string& printerTarget) {
        t.pc.printer.target = printerTarget;
        ASSERT_FALSE(handleReceiveKey(t, extendedKey(60)).printerFailed);
        ASSERT_FALSE(handleReceiveKey(t, extendedKey(61)).printerFailed);
        ASSERT_TRUE(t.printerOn && t.captureOn);
    }
    void output(const std::string& text) {
        for (const char c : text) outputReceived(t, static_cast<std::uint8_t>(c));
    }
    // Receive mode until it hands control elsewhere; its own restarts are followed.
    Entry runReceive() {
        Entry next = Entry::startReceive;
        while (next == Entry::startReceive) next = startReceive(t);
        return next;
    }
    void keys(std::initializer_list<KeyText> list) {
        for (const KeyText& k : list) keyboardStore(t.pc.keyboard, k);
    }

    // A pseudo-terminal as the port, opened for receive in ASCII at 300 baud.
    void openPty() {
        ASSERT_TRUE(pty.ready());
        t.pc.com.device = pty.slave;
        t.pc.com.closePauseMs = 0;  // a pty has no adapter buffer to wait for
        t.asciiMode = true;
        t.asciiParams = " 300,N,8,1";
        ASSERT_TRUE(openReceiveLine(t));
        t.lineOpen = true;
        comTakeMessage(t.pc.com);
    }
    // Bytes arriving, waited for until they are all in the receive buffer.
    void arrive(const std::string& bytes) {
        ASSERT_EQ(write(pty.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        const std::size_t before = t.pc.com.received.size();
        for (int i = 0; i < 200 && t.pc.com.received.size() < before + bytes.size(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            comTakeIn(t.pc.com);
        }
        ASSERT_EQ(t.pc.com.received.size(), before + bytes.size());
    }
};

// Upper window rows are 2 to 18 (1-based); the text starts on row 2.
TEST_F(ReceiveLoop, OutputRule) {
    struct Case {
        const char* name;
        bool ignoreCr;
        std::string received;
        std::string row2, row3, row4;
        std::string printer, capture;
    } const cases[] = {
        {"CR LF, CRs ignored", true, "AB\r\nC", "AB", "C\x0f", "", "AB\r\nC", "AB\r\nC"},
        {"CR LF, CRs acted on", false, "AB\r\nC", "AB", "", "C\x0f", "AB\r\n\nC", "AB\r\nC"},
        {"LF alone is a line end", true, "A\nB", "A", "B\x0f", "", "A\r\nB", "A\r\nB"},
        {"CR alone leaves no trace", true, "A\rB", "AB\x0f", "", "", "AB", "AB"},
        {"CR alone acted on", false, "A\rB", "A", "B\x0f", "", "A\r\nB", "A\rB"},
        {"control characters pass", true, "\x01\x07\x1a"s + '\0', "\x01\x07\x1a"s + '\0' + "\x0f", "", "", "\x01\x07\x1a"s + '\0',
         "\x01\x07\x1a"s + '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        std::remove(folder.file("p.out").c_str());
        std::remove(folder.file("RECEIVE.TXT").c_str());
        t.ignoreCr = c.ignoreCr;
        copiesOn(folder.file("p.out"));
        output(c.received);
        EXPECT_EQ(flushPrinter(t.pc), 0);
        EXPECT_EQ(rowText(2), c.row2);
        EXPECT_EQ(rowText(3), c.row3);
        EXPECT_EQ(rowText(4), c.row4);
        EXPECT_EQ(readBytes("p.out"), c.printer);
        EXPECT_EQ(readBytes("RECEIVE.TXT"), c.capture);
        EXPECT_EQ(t.pc.beeps, 0);
    }
}

// /dev/full takes the open and fails every write: the failure is found by the event wait,
// after the characters have gone everywhere else, and taken by the loop's next pass.
TEST_F(ReceiveLoop, PrinterFailureLeavesTheCaptureWhole) {
    openPty();
    copiesOn("/dev/full");
    arrive("ABCDE\r\nFGHIJ");
    keys({extendedKey(68)});
    EXPECT_EQ(runReceive(), Entry::enterMenu);
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "ABCDE\r\nFGHIJ");
    EXPECT_TRUE(t.printerOn) << "not found yet: no wait has handed the queue on";
    EXPECT_EQ(flushPrinter(t.pc), ENOSPC);
    keys({"k", extendedKey(68)});
    EXPECT_EQ(runReceive(), Entry::enterMenu);
    EXPECT_EQ(t.pc.beeps, 1);
    EXPECT_FALSE(t.printerOn);
    EXPECT_FALSE(t.pc.printer.open);
    EXPECT_EQ(rowText(25).substr(23, 3), "off");
    EXPECT_EQ(t.typeAhead[0], "k") << "the key after the failure acts as usual";
    arrive("K");
    keys({extendedKey(68)});
    EXPECT_EQ(runReceive(), Entry::enterMenu);
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "ABCDE\r\nFGHIJK");
    EXPECT_EQ(t.pc.beeps, 1);
}

TEST_F(ReceiveLoop, FailedPrinterWriteStillCapturesTheCharacter) {
    copiesOn("/dev/full");
    output("A");
    EXPECT_EQ(flushPrinter(t.pc), ENOSPC);
    // The next character's write meets the failure.
    EXPECT_FALSE(outputReceived(t, 'B'));
    EXPECT_EQ(t.pc.beeps, 1);
    EXPECT_FALSE(t.printerOn);
    EXPECT_EQ(rowText(2), "AB\x0f");
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "AB");
    EXPECT_TRUE(outputReceived(t, 'C'));
    EXPECT_EQ(readBytes("RECEIVE.TXT"), "ABC");
}

// Switching the copy off hands on the queue first; a printer that takes none of it stays an
// unguarded failure, after its stuck limit rather than for ever.
TEST_F(ReceiveLoop, SwitchingOffAStuckPrinterIsUnguardedButBounded) {
    t.pc.printer.stuckLimitMs = 20;
    t.pc.printer.endTimes.exitGraceMs = 0;  // signalled at once at the end
    copiesOn("|sleep 30");
    const pid_t command = t.pc.printer.command;
    output(std::string(100000, 'x'));  // more than a pipe holds
    EXPECT_TRUE(t.printerOn) << "queued, nothing waited for";
    const auto start = std::chrono::steady_clock::now();
    try {
        handleReceiveKey(t, extendedKey(60));
        ADD_FAILURE() << "no failure";
    } catch (const UnguardedFailure& failure) {
        EXPECT_EQ(failure.report, "lpt1: (|sleep 30): Connection timed out");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    printerClose(t.pc.printer);
    printerEndCommands(t.pc.printer);
    EXPECT_NE(kill(command, 0), 0) << "the command is gone";
}

TEST_F(ReceiveLoop, CaptureWriteFailureIsUnguarded) {
    t.receiveFileName = "/dev/full";
    handleReceiveKey(t, extendedKey(61));
    ASSERT_TRUE(t.captureOn);
    EXPECT_THROW(outputReceived(t, 'A'), UnguardedFailure);
}

TEST_F(ReceiveLoop, MissingPortIsShownOnceAndTheLoopGoesOn) {
    writeUpper(t, 'x');
    keys({"a", extendedKey(68)});  // a, F10
    EXPECT_EQ(runReceive(), Entry::enterMenu);
    EXPECT_TRUE(t.lineOpen) << "not retried after every key";
    EXPECT_EQ(rowText(2), "x");
    EXPECT_EQ(rowText(3), "/nonexistent/tty: No such file or directory");
    EXPECT_EQ(rowText(4), "\x0f");
    EXPECT_EQ(t.pc.beeps, 1);
    EXPECT_EQ(t.typeAhead[0], "a");
    EXPECT_EQ(t.pc.video.colour, 0x07);
    // A speed key closes the line and the loop tries again.
    keys({extendedKey(109), extendedKey(68)});  // Alt-F6, F10
    EXPECT_EQ(runReceive(), Entry::enterMenu);
    EXPECT_EQ(rowText(4), "/nonexistent/tty: No such file or directory");
    EXPECT_EQ(t.pc.beeps, 2);
    EXPECT_EQ(rowText(19).substr(0, 5), " 300A");
}

TEST_F(ReceiveLoop, CharactersGoBeforeWaitingKeys) {
    openPty();
    arrive("AB\x7f\xc1" "C");
    keys({extendedKey(68)});
    EXPECT_EQ(runReceive(), Entry::enterMenu);
    EXPECT_EQ(rowText(2), "ABC\x0f") << "DEL and bytes above 127 are dropped";
    EXPECT_TRUE(t.lineOpen) << "the line stays open for the menu";
    EXPECT_TRUE(comUsable(t.pc.com));
    EXPECT_EQ(t.pc.beeps, 0);
    // The clock at row 1, column 48 in the bar colour, the cursor hidden.
    EXPECT_EQ(at(1, 50).ch, ':');
    EXPECT_EQ(at(1, 48).attr, 0x70);
    EXPECT_FALSE(t.pc.video.cursorShown);
}

TEST_F(ReceiveLoop, ReceiveErrorsAreIgnored) {
    openPty();
    arrive("AB");
    t.pc.com.overflowPending = true;
    t.pc.com.errorPending = true;
    keys({extendedKey(68)});
    EXPECT_EQ(runReceive(), Entry::enterMenu);
    EXPECT_EQ(rowText(2), "AB\x0f");
    EXPECT_EQ(t.pc.beeps, 0);
}

TEST_F(ReceiveLoop, BaudotIsDecodedInLettersAfterASpeedKey) {
    openPty();
    t.asciiMode = false;
    t.rxFigures = 1;
    // Alt-F3 reopens the line: the receive shift goes back to letters. The pty cannot be
    // given 74 baud, which is noticed once, on a line of its own.
    keys({extendedKey(106), extendedKey(68)});
    EXPECT_EQ(runReceive(), Entry::enterMenu);
    EXPECT_EQ(t.rxFigures, 0);
    const int noticeRows = rowText(2).empty() ? 0 : 1;
    arrive("\x14\x01\x1b\x17\x1f\x03\x20"s);  // H E FIGS 1 LTRS A and a byte above 31
    keys({extendedKey(68)});
    EXPECT_EQ(runReceive(), Entry::enterMenu);
    EXPECT_EQ(rowText(2 + noticeRows), "HE1A\x0f");
}

TEST_F(ReceiveLoop, RequestsAreTakenBeforeTheNextCharacter) {
    openPty();
    keys({extendedKey(80)});  // Down arrow
    EXPECT_EQ(runReceive(), Entry::startTransmit);
    EXPECT_FALSE(t.transmitRequested);
    EXPECT_EQ(t.pc.video.colour, 0x07);
    t.menuRequested = true;
    arrive("A");
    EXPECT_EQ(runReceive(), Entry::enterMenu);
    EXPECT_EQ(rowText(2), "") << "the character waits";
    EXPECT_EQ(t.pc.com.received.size(), 1u);
}

TEST_F(ReceiveLoop, VanishedPortIsShownOnceWithoutSpinning) {
    openPty();
    arrive("A");
    pty.closeMaster();
    keys({"x", "y", extendedKey(68)});
    EXPECT_EQ(runReceive(), Entry::enterMenu);  // how soon, and how idle: bench/idle_cpu.py
    EXPECT_EQ(t.typeAhead[0], "xy");
    EXPECT_EQ(t.pc.beeps, 1);
    EXPECT_NE(rowText(3).find("/dev/pts/"), std::string::npos) << rowText(3);
    EXPECT_FALSE(lineWaiting(t.pc));
}

}  // namespace
