/*
 * Checks the byte stream that terminalDraw sends for a page of cells, and the way back, from typed
 * bytes to keys. The fixture starts a host on the slave of a pseudo-terminal, and the tests read
 * and write at the master. The host remembers what it last drew, so the order of draws within a
 * test matters: an expected string holds just the difference from the draw before. The last test
 * has a pipe for input and no screen.
 */
#include "host/terminal.h"
#include "testpty.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The program's side is the pseudo-terminal's slave; the test reads what was drawn at the master.
struct PseudoTerminal : ::testing::Test {
    int master = -1;
    int slave = -1;
    TerminalHost host;
    long long seen = 0;  // of host.bytesWritten, read at the master

    void SetUp() override {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        winsize size{25, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        ASSERT_EQ(terminalStart(host, slave, slave), 0);
        // Takes the bytes sent while starting out of the way, so that the first drawn() returns
        // drawing alone.
        drained();
    }
    void TearDown() override {
        // Stopping comes before the closes because it still uses the slave to restore the mode.
        // The master may be gone already, as a test can close it and set it to -1.
        terminalStop(host, 0, 0);
        if (master >= 0) close(master);
        close(slave);
    }
    // bytesWritten less seen is the output not yet read, so the test can tell a draw that sent
    // nothing from one whose bytes are still on their way.
    std::string drained() { return readWritten(master, host.bytesWritten, seen); }
    std::string drawn(const CellArray& cells, int row = 0, int column = 0, bool cursorShown = false) {
        terminalDraw(host, cells, row, column, cursorShown);
        return drained();
    }
    void resize(unsigned short rows, unsigned short columns) {
        winsize size{rows, columns, 0, 0};
        ioctl(master, TIOCSWINSZ, &size);
        // Called directly, as the test handles no window-size signal; the new size alone would not
        // reach the host.
        terminalResized(host);
    }
};

CellArray layout() {
    CellArray cells{};
    for (int column = 0; column < screenColumns; ++column) cells[static_cast<std::size_t>(column)].attr = 0x70;
    return cells;
}

// Rows and columns count from 0 here, while the escape sequences count from 1: row 5, column 10 is
// cell 410 and is sent as 6;11.
Cell& at(CellArray& cells, int row, int column) { return cells[static_cast<std::size_t>(row * screenColumns + column)]; }

TEST_F(PseudoTerminal, SendsOnlyWhatChanged) {
    CellArray cells = layout();
    const std::string first = drawn(cells);
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos) << "a first draw clears";
    EXPECT_NE(first.find("\x1b[47m"), std::string::npos) << "the bar is on light grey";

    const long long before = host.bytesWritten;
    EXPECT_EQ(drawn(cells), "");
    EXPECT_EQ(host.bytesWritten, before);

    at(cells, 5, 10).ch = 'A';
    at(cells, 5, 11).ch = 0x82;  // é
    // The whole string is compared: the two cells are neighbours, so the second needs no move.
    // Code 0x82 goes out as the two UTF-8 bytes of é.
    EXPECT_EQ(drawn(cells), "\x1b[6;11HA\xc3\xa9") << "one move, the attribute unchanged";
}

TEST_F(PseudoTerminal, AttributesBecomeColoursBrightnessAndBlink) {
    CellArray cells = layout();
    drawn(cells);
    // Bit 0x80 is blink, the next three bits are background 7 and the low four are foreground 0.
    at(cells, 0, 5).attr = 0xF0;
    const std::string blinking = drawn(cells);
    EXPECT_NE(blinking.find("\x1b[5m"), std::string::npos);
    EXPECT_NE(blinking.find("\x1b[30m"), std::string::npos);
    EXPECT_NE(blinking.find("\x1b[47m"), std::string::npos);

    // Background 1 is blue, which ANSI numbers 4, hence 44. Foreground 14 is 6 with the bright
    // bit; PC colour 6 corresponds to ANSI 3, and bright ANSI colours start at 90, hence 93.
    at(cells, 3, 0) = Cell{'x', 0x1E};  // yellow on blue: PC colours are not ANSI's order
    const std::string yellow = drawn(cells);
    EXPECT_NE(yellow.find("\x1b[93m"), std::string::npos) << yellow;
    EXPECT_NE(yellow.find("\x1b[44m"), std::string::npos) << yellow;
}

TEST_F(PseudoTerminal, CursorIsPlacedAndShownOnlyOnChange) {
    CellArray cells = layout();
    drawn(cells);
    const std::string shown = drawn(cells, 3, 4, true);
    EXPECT_NE(shown.find("\x1b[4;5H"), std::string::npos);
    EXPECT_NE(shown.find("\x1b[?25h"), std::string::npos);
    EXPECT_EQ(drawn(cells, 3, 4, true), "");
    EXPECT_NE(drawn(cells, 3, 4, false).find("\x1b[?25l"), std::string::npos);
}

TEST_F(PseudoTerminal, TooSmallShowsANoticeOnceThenRedrawsWhenLargeAgain) {
    CellArray cells = layout();
    drawn(cells);
    resize(20, 70);
    EXPECT_NE(drawn(cells).find("zep needs a terminal of at least 80x25 (this one is 70x20)"), std::string::npos);
    EXPECT_EQ(drawn(cells), "");
    resize(30, 100);
    const std::string redrawn = drawn(cells);
    EXPECT_NE(redrawn.find("\x1b[2J"), std::string::npos);
    // The cells are the same as before, so more than 25 * 80 = 2000 bytes means that the whole
    // page was sent again.
    EXPECT_GT(redrawn.size(), 2000u);
}

TEST_F(PseudoTerminal, StopLeavesTheScreenAndRestoresTheMode) {
    termios before{};
    // The host is already started here, so these are the raw mode and the non-blocking flags, not
    // the settings to be restored.
    tcgetattr(slave, &before);
    const int flags = fcntl(slave, F_GETFL);
    drawn(layout());
    terminalStop(host, 24, 0);
    const std::string bytes = drained();
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[25;1H"), std::string::npos);
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, host.savedMode.c_lflag);
    EXPECT_EQ(after.c_iflag, host.savedMode.c_iflag);
    EXPECT_EQ(after.c_oflag, host.savedMode.c_oflag);
    EXPECT_NE(before.c_lflag, host.savedMode.c_lflag) << "raw while started";
    EXPECT_EQ(fcntl(slave, F_GETFL), flags & ~O_NONBLOCK);
    // A second stop must send nothing, since TearDown stops the host again after a test that has
    // done so itself.
    terminalStop(host, 24, 0);
    EXPECT_EQ(drained(), "");
}

TEST_F(PseudoTerminal, KeysArriveDecodedAndALoneEscAfterThePause) {
    std::vector<KeyText> keys;
    // Five bytes: ESC O P is F1, then a plain "a", then an ESC that could still be the start of
    // another sequence.
    ASSERT_EQ(write(master, "\x1bOPa\x1b", 5), 5);
    pollfd entry{host.inputFd, POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 5000), 1) << "the bytes cross";
    EXPECT_TRUE(terminalReadKeys(host, keys));
    EXPECT_EQ(keys, (std::vector<KeyText>{extendedKey(ScanCode::f1), "a"}));
    const int pause = terminalKeyPauseMs(host);
    // What is left of the pause, counted from the arrival of the Esc. Once nothing is pending the
    // answer is -1, which poll takes as no time limit.
    EXPECT_GE(pause, 0);
    EXPECT_LE(pause, escapePauseMs);
    terminalKeyPause(host, keys);
    EXPECT_EQ(keys.size(), 2u) << "the Esc waits for its pause";
    host.pendingSince -= escapePauseMs;  // as if it had come a pause ago
    terminalKeyPause(host, keys);
    EXPECT_EQ(keys.back(), "\x1b");
    EXPECT_EQ(terminalKeyPauseMs(host), -1);

    close(master);
    master = -1;
    EXPECT_FALSE(terminalReadKeys(host, keys)) << "the terminal has gone";
}

TEST(TerminalHeadless, KeysFromAPipeAndNothingDrawn) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    TerminalHost host;
    // An output of -1 means no screen: drawing and beeping must then be harmless and leave the
    // byte count at 0.
    ASSERT_EQ(terminalStart(host, pipeFds[0], -1), 0);
    terminalDraw(host, layout(), 0, 0, true);
    terminalBeep(host);
    EXPECT_EQ(host.bytesWritten, 0);
    std::vector<KeyText> keys;
    EXPECT_TRUE(terminalReadKeys(host, keys)) << "nothing yet is no end";
    ASSERT_EQ(write(pipeFds[1], "\x7f\x1b", 2), 2);
    close(pipeFds[1]);
    // One call meets both the bytes and the end of the pipe. It returns false and still delivers
    // the keys, so a caller has to use them before it gives up; 0x7F arrives as a backspace.
    EXPECT_FALSE(terminalReadKeys(host, keys));
    EXPECT_EQ(keys, (std::vector<KeyText>{"\b", "\x1b"})) << "the end of input completes a lone Esc";
    terminalStop(host, 0, 0);
    close(pipeFds[0]);
}

}  // namespace
