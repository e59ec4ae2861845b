// The terminal as the user's shell and the other programs on it treat it: job control, a
// terminal that stops reading, other writers, the locale, pastes, a too-small window and the
// screen left at exit.
#include "pc/pchost.h"
#include "host/terminal.h"
#include "pc/pc.h"
#include "testpty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A test that would hang on a blocking call ends with SIGALRM instead.
struct Watchdog {
    Watchdog() { alarm(20); }
    ~Watchdog() { alarm(0); }
};

struct Host : ::testing::Test {
    int master = -1, slave = -1;
    Pc pc;
    TerminalHost& host = pc.host->terminal;
    long long seen = 0;  // of host.bytesWritten, read at the master
    Watchdog watchdog;

    void SetUp() override {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
    }
    void start(const char* locale = "C.UTF-8", unsigned short columns = 80) {
        setenv("LC_ALL", locale, 1);
        winsize size{25, columns, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        seen = 0;  // a fresh host on a fresh pair
        ASSERT_EQ(terminalStart(host, slave, slave), 0);
    }
    void TearDown() override {
        terminalStop(host, 0, 0);
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
        setenv("LC_ALL", "C.UTF-8", 1);
    }
    std::string sent() { return readWritten(master, host.bytesWritten, seen); }
    void type(const std::string& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        pollfd entry{host.inputFd, POLLIN, 0};
        ASSERT_EQ(poll(&entry, 1, 5000), 1);
    }
    void put(const char* text, int row, int column = 0) {
        VideoPage& page = pageWritten(pc.video);
        for (int i = 0; text[i] != '\0'; ++i)
            page.cells[static_cast<std::size_t>(row * screenColumns + column + i)] = Cell{static_cast<std::uint8_t>(text[i]), 7};
        page.rowsChanged = allRows;
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What the operator reads when the terminal cannot be taken over, and that it is left as it was.
TEST_F(Host, AnUnusableTerminalIsAFailureWithTheOperatorsText) {
    struct Case {
        const char* term;  // nullptr: TERM unset
        bool pipeAsScreen;
        Failure failure;
        const char* text;
    };
    const Case cases[] = {
        {nullptr, false, failureTermNotSet, "the terminal type is not known: TERM is not set"},
        {"", false, failureTermNotSet, "the terminal type is not known: TERM is not set"},
        {"zep-no-such-term", false, failureTermUnknown, "the terminal type \"zep-no-such-term\" is not known to terminfo"},
        {"xterm-256color", true, failureScreenNotATerminal, "the screen is not a terminal"},
    };
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    for (const Case& c : cases) {
        if (c.term == nullptr) unsetenv("TERM");
        else setenv("TERM", c.term, 1);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const Failure err = terminalStart(host, slave, c.pipeAsScreen ? pipeFds[1] : slave);
        EXPECT_EQ(err, c.failure) << (c.term ? c.term : "unset");
        EXPECT_EQ(pcStartFailureText(err), c.text);
        EXPECT_FALSE(host.started);
        EXPECT_FALSE(host.rawMode);
        close(pipeFds[0]);
        close(pipeFds[1]);
    }
    setenv("TERM", "xterm-256color", 1);
    EXPECT_EQ(failureText(failureTermCannotDraw),
              "the terminal type \"xterm-256color\" cannot position the cursor or clear the screen");
    EXPECT_EQ(pcStartFailureText(EINVAL), "signals: Invalid argument");
}

TEST_F(Host, AfterJobControlKeysNeverBlockAndTheModesAndScreenComeBack) {
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    struct Restore {
        sigset_t mask;
        ~Restore() {
            for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGCONT}) std::signal(sig, SIG_DFL);
            sigprocmask(SIG_SETMASK, &mask, nullptr);
        }
    } restore{mask};
    ASSERT_EQ(signalsStart(pc.host->signals), 0);
    start();
    put("MENU", 3);
    waitForEvent(pc, 0);
    sent();
    // The shell while the job was stopped: its own mode, and O_NONBLOCK cleared on the
    // description it shares with the job.
    termios cooked{};
    tcgetattr(slave, &cooked);
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    tcsetattr(slave, TCSANOW, &cooked);
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) & ~O_NONBLOCK);
    kill(getpid(), SIGCONT);
    waitForEvent(pc, 0);  // takes the signal
    termios now{};
    tcgetattr(slave, &now);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw again";
    waitForEvent(pc, 0);
    const std::string redrawn = sent();
    EXPECT_TRUE(contains(redrawn, "\x1b[?2004h")) << "bracketed paste again";
    EXPECT_TRUE(contains(redrawn, "\x1b[2J") && contains(redrawn, "MENU")) << "everything drawn anew";

    type("a");
    waitForEvent(pc, 0);  // would block in a second read before
    EXPECT_EQ(keyboardTake(pc.keyboard), "a");
}

TEST_F(Host, ATerminalThatStopsReadingKeepsItsOutputQueuedAndBlocksNothing) {
    start();
    std::size_t screens = 0;
    while (!terminalOutputPending(host) && screens < 1000) {  // fill the terminal's buffer
        for (int row = 0; row < screenRows; ++row)
            put(std::string(screenColumns, static_cast<char>('A' + (screens + row) % 26)).c_str(), row);
        waitForEvent(pc, 0);
        ++screens;
    }
    ASSERT_TRUE(terminalOutputPending(host));
    const std::size_t queued = host.output.size();
    put("LAST", 10);
    waitForEvent(pc, 0);
    EXPECT_LE(host.output.size(), queued) << "nothing new is drawn while output waits";
    type("k");
    waitForEvent(pc, 0);
    EXPECT_EQ(keyboardTake(pc.keyboard), "k") << "keys are still read";

    std::string shown;
    while (terminalOutputPending(host) || !contains(shown, "LAST")) {
        shown += sent();
        waitForEvent(pc, 0);  // writes the rest when writable, then the page as it stands
    }
    EXPECT_TRUE(contains(shown + sent(), "LAST"));
}

TEST_F(Host, F11RedrawsEverythingAndNeverReachesTheProgram) {
    start();
    put("MENU", 3);
    waitForEvent(pc, 0);
    sent();
    type("\x1b[23~");
    waitForEvent(pc, 0);
    EXPECT_TRUE(pc.keyboard.buffer.empty());
    waitForEvent(pc, 0);
    const std::string redrawn = sent();
    EXPECT_TRUE(contains(redrawn, "\x1b[2J") && contains(redrawn, "MENU")) << redrawn;
}

TEST_F(Host, WhileTheNoticeShowsOnlyTheStopKeysGetThrough) {
    start("C.UTF-8", 70);
    waitForEvent(pc, 0);
    ASSERT_TRUE(terminalShowsNotice(host));
    type("a\x1b[B\x1bOS\x1b[20;2~\x1b[200~b\x1b[201~");  // a, Down, F4, Shift-F9, a paste
    waitForEvent(pc, 0);
    EXPECT_EQ(pc.keyboard.buffer, std::deque<KeyText>{extendedKey(ScanCode::shiftF9)});
    EXPECT_FALSE(pc.keyboard.pasting) << "a paste still ends";
}

TEST_F(Host, PastedTextKeepsItsCaseUnderCapsLock) {
    start();
    setCapsLock(pc, true);
    type("a\x1b[200~LINE 47\r\n\x1b[201~b");
    waitForEvent(pc, 0);
    std::string got;
    for (const KeyText& key : pc.keyboard.buffer) got += key;
    EXPECT_EQ(got, "ALINE 47\rB");
}

TEST_F(Host, TheLocaleChoosesTheBytesOfEachGlyph) {
    const std::string glyphs = "\x18\x19\x0f\xda\xc4\xbf\x82\xab";  // arrows, mark, a box, é, ½
    struct Case {
        const char* locale;
        std::string expected;  // the glyphs as sent
        bool asciiOnly;
    };
    const Case cases[] = {
        {"C.UTF-8", "\u2191\u2193\u263c\u250c\u2500\u2510\u00e9\u00bd", false},
        {"de_DE.ISO-8859-1", "^v*\x1b(0lqk\x1b(B\xe9\xbd", false},
        {"C", "^v*\x1b(0lqk\x1b(Be?", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        start(c.locale);
        put(glyphs.c_str(), 5, 10);
        waitForEvent(pc, 0);
        std::string bytes = sent();
        // Runs of line drawing are each a glyph of their own: join them to compare.
        for (std::size_t at; (at = bytes.find("\x1b(B\x1b(0")) != std::string::npos;) bytes.erase(at, 6);
        EXPECT_TRUE(contains(bytes, c.expected)) << bytes;
        if (c.asciiOnly) {
            EXPECT_TRUE(std::none_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) > 127; }));
        }
        terminalStop(host, 0, 0);
        close(master);
        close(slave);
        master = slave = -1;
        pc = Pc{};
    }
}

TEST_F(Host, FinishDrawsTheLastScreenAndLeavesTheCursorBelowItsText) {
    start();
    put("Are you SURE?????  <y/n>", 6);
    // Not drawn yet: the answer came before the question was on the screen.
    EXPECT_TRUE(terminalFinish(host, pageShown(pc.video).cells));
    const std::string bytes = sent();
    EXPECT_TRUE(contains(bytes, "Are you SURE"));
    EXPECT_TRUE(contains(bytes.substr(bytes.rfind("SURE")), "\x1b[8;1H")) << "on the 8th row, below the question";
    EXPECT_TRUE(contains(bytes, "\x1b[?2004l"));

    pc = Pc{};
    start();
    put("last row", 24);
    EXPECT_TRUE(terminalFinish(host, pageShown(pc.video).cells));
    const std::string full = sent();
    EXPECT_EQ(full.substr(full.size() - 1), "\n") << "a new line below the bottom row";
}

}  // namespace
