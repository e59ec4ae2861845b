// Transmit mode and its key macros over a pseudo-terminal pair: the exact bytes the line
// receives, read from the master side, and the echo in the lower window.
#include <gtest/gtest.h>

#include "pc/pchost.h"
#include "testfiles.h"
#include "testpty.h"
#include "testscreen.h"

#include <algorithm>
#include <initializer_list>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/failure.h"
#include "line/serialline.h"
#include "pc/clock.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"
#include "transmit/macros.h"
#include "transmit/transmitloop.h"
#include "transmit/typeahead.h"

namespace {

// Each number becomes one byte, and the string keeps its own length, so a list may hold any code
// from 0 to 255. bytes({4, 4}) is two bytes.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int v : values) text += static_cast<char>(v);
    return text;
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Entering transmit mode sends eight of one code: 31, the Baudot letters shift, or 127 in ASCII. A
// Baudot CR takes three bytes, 2, 8 and 31, so what follows it starts in letters.
const std::string idleBaudot(8, '\x1f');
const std::string idleAscii(8, '\x7f');
const std::string baudotCr = bytes({2, 8, 31});

// extendedKey takes the PC scan code. F1 to F10 run from 59 to 68, so F2, which has no name here,
// is 60.
const KeyText F1 = extendedKey(59), F3 = extendedKey(61), F4 = extendedKey(62), F5 = extendedKey(63),
              F6 = extendedKey(64), F7 = extendedKey(65), F8 = extendedKey(66), F9 = extendedKey(67),
              F10 = extendedKey(68), upArrow = extendedKey(72);

// A terminal state on the layout, its line a pseudo-terminal, its current directory a fresh
// folder.
struct Transmit : TerminalTest {
    Pty pty;
    long long lineSeen = 0;  // bytes of the writes read at the master
    TempFolder folder{enterFolder};

    void SetUp() override {
        setStartUpDefaults(t);
        drawLayout(t);
        ASSERT_TRUE(pty.ready());
        // The code under test opens the slave end as its port, while the test reads what arrives
        // at the master.
        t.pc.com.device = pty.slave;
        // Recording starts before a line is opened. lineBytes() adds up the logged writes to know
        // how many bytes to expect, so an unlogged write would upset its count.
        t.pc.host->serial.recordRequests = true;
        // A full queue, as the scripted depths make it, is waited out in a millisecond; a
        // close does not pause for an adapter's buffer.
        t.pc.com.longestQueueWaitUs = 1000;
        t.pc.com.closePauseMs = 0;
        ASSERT_TRUE(folder.ready());
    }
    // Files are closed before the folder that holds them is removed, and a folder that cannot be
    // removed fails the test. Some tests have closed the master by now, so closeMaster() has to
    // bear a second call.
    void TearDown() override {
        comShutdown(t.pc.com);
        pty.closeMaster();
        fileCloseAll(t.pc.dos);
        ASSERT_TRUE(folder.remove());
    }

    // The assertion is fatal only inside this helper: if the line cannot be opened, the failure is
    // recorded and the test goes on after the call.
    void openLine() { ASSERT_TRUE(openTransmitLine(t)) << t.pc.com.failureReport; }
    // The keys are queued before the code under test runs. A list meant for startTransmit()
    // therefore ends with a key that leaves the mode, F10 or the up arrow, because nobody types
    // more while it runs.
    void press(std::initializer_list<KeyText> keys) {
        for (const KeyText& key : keys) keyboardStore(t.pc.keyboard, key);
    }
    // What the line was given since the last look: as many bytes as the writes took, and
    // whatever else is there already.
    std::string lineBytes() {
        // The log is not cleared between looks, so this sum covers every write since the start,
        // and lineSeen holds how many of those bytes earlier looks have read. After two entries of
        // 14 bytes each with no look between them, one look returns all 28.
        long long written = 0;
        for (const std::string& r : requests())
            if (r.starts_with("write ")) written += std::stoll(r.substr(6));
        // "write " is six characters long, hence the substr(6) above. The drain that follows picks
        // up bytes beyond the logged count, so a surplus on the line shows in the comparison.
        std::string got = readWritten(pty.master, written, lineSeen);
        return got + drainPty(pty.master, 0);
    }
    // The cursor shows as a blank.
    std::string rowText(int row) const {
        std::string text = pageRowChars(pageShown(t.pc.video), row);
        std::replace(text.begin(), text.end(), static_cast<char>(cursorGlyph), ' ');
        // An echoed blank at the end of a row is lost here. A test that must rule one out checks
        // the window's cursor column as well.
        return withoutTrailingBlanks(text);
    }
    // The lower window's five rows.
    std::vector<std::string> lower() const {
        std::vector<std::string> rows;
        // Row 18 is the divider, so lower()[0] is screen row 19, and a cursorRow of 20 means the
        // second of these rows.
        for (int row = 19; row <= 23; ++row) rows.push_back(rowText(row));
        return rows;
    }
    const std::vector<std::string>& requests() const { return t.pc.host->serial.requests; }
};

// --- entering, typing, leaving -------------------------------------------------------------

struct EntryCase {
    bool asciiMode;
    bool headerEnabled;
    std::string line;  // idle run, header, then what "3", "A", CR send
    std::vector<std::string> echo;
    bool txFigures;  // set true before entering
};

// In the first case 23, 5, 16 is QST and its CR follows. "3" then needs the figures shift, giving
// 27, 1, and "A" needs the letters shift, giving 31, 3. ASCII has no shifts and sends CR as CR LF.
const EntryCase entryCases[] = {
    {false, true, idleBaudot + bytes({23, 5, 16}) + baudotCr + bytes({27, 1, 31, 3}) + baudotCr,
     {"QST", "3A", "", "", ""}, false},
    {false, false, idleBaudot + bytes({27, 1, 31, 3}) + baudotCr, {"3A", "", "", "", ""}, false},
    {true, true, idleAscii + "QST\r\n3A\r\n", {"QST", "3A", "", "", ""}, true},
};

TEST_F(Transmit, EntrySendsIdleRunAndHeaderThenTypedKeysUntilF10) {
    for (const EntryCase& c : entryCases) {
        SCOPED_TRACE(c.line);
        // The window is redrawn for each case, or the echo would carry on below that of the case
        // before.
        drawLayout(t);
        t.asciiMode = c.asciiMode;
        // Set to true so that the idle run has something to undo. Being letters shifts, it puts
        // Baudot back in letters: QST goes out without a 31 before it, and without a header "3"
        // gets its 27.
        t.txFigures = true;
        t.headerEnabled = c.headerEnabled;
        t.headerMessage = "QST\r";
        t.lineOpen = true;
        ASSERT_TRUE(openReceiveLine(t));  // left open by receive mode
        press({"3", "A", "\r", F10});
        EXPECT_EQ(startTransmit(t), Entry::enterMenu);
        EXPECT_EQ(lineBytes(), c.line);
        EXPECT_EQ(lower(), c.echo);
        EXPECT_FALSE(t.lineOpen);
        EXPECT_EQ(t.txFigures, c.txFigures);  // ASCII leaves it alone
        EXPECT_FALSE(comUsable(t.pc.com));
        EXPECT_EQ(t.pc.video.colour, colourAttribute(7, 0));
    }
}

TEST_F(Transmit, TheLineIsReopenedWithRtsOnAndDrainedBeforeRtsDrops) {
    t.trailerEnabled = true;
    t.trailerMessage = "K\r";
    ASSERT_TRUE(openReceiveLine(t));
    press({upArrow});
    EXPECT_EQ(startTransmit(t), Entry::startReceive);
    // The device text names 110 baud, but the divisor checked next is 1553, not the 1047 that 110
    // baud would need on a PC port (115200 / 110). The speed in the text is thus not the one in
    // force.
    EXPECT_EQ(t.pc.com.deviceText, "COM1:110,N,5,2,CS0,DS0,CD0");
    EXPECT_EQ(t.pc.com.applied.divisor, 1553);
    std::vector<std::string> modem;
    for (const std::string& r : requests())
        if (r.starts_with("RTS") || r.starts_with("drain") || r.starts_with("write")) modem.push_back(r);
    // Receive open, its close; transmit open, idle run, trailer's K and CR, two at most at a
    // time; drained, RTS off.
    EXPECT_EQ(modem, (std::vector<std::string>{"RTS off", "drain", "RTS off", "RTS on", "write 2", "write 2",
                                               "write 2", "write 2", "write 1", "write 2", "write 1", "drain",
                                               "RTS off"}));
    EXPECT_EQ(lineBytes(), idleBaudot + bytes({15}) + baudotCr);  // no idle run on leaving
    EXPECT_EQ(lower()[0], "K");
}

// The first visit ends towards receive mode and the second towards the menu. Neither may leave
// behind anything that makes the next entry skip its opening bytes.
TEST_F(Transmit, ASecondEntrySendsTheIdleRunAndHeaderAgain) {
    t.headerEnabled = true;
    t.headerMessage = "QST\r";
    press({upArrow});
    EXPECT_EQ(startTransmit(t), Entry::startReceive);
    press({F10});
    EXPECT_EQ(startTransmit(t), Entry::enterMenu);
    const std::string once = idleBaudot + bytes({23, 5, 16}) + baudotCr;
    EXPECT_EQ(lineBytes(), once + once);
}

TEST_F(Transmit, TheDividerShowsTheClockAndTheHardwareCursorIsHidden) {
    press({F10});
    startTransmit(t);
    // The clock takes eight characters from column 48, with colons at offsets 2 and 5, and three
    // blanks follow it. rowText() cuts trailing blanks, so all eleven are there only because more
    // text stands to their right.
    const std::string clock = rowText(18).substr(48, 11);
    EXPECT_EQ(clock.size(), 11u);
    EXPECT_EQ(clock.substr(2, 1) + clock.substr(5, 1), "::");
    EXPECT_EQ(clock.substr(8), "   ");
    EXPECT_EQ(pageShown(t.pc.video).cells[18 * screenColumns + 48].attr, colourAttribute(0, 7));
    EXPECT_FALSE(t.pc.video.cursorShown);
    EXPECT_NE(rowText(18).find("TRANSMIT"), std::string::npos);
}

TEST_F(Transmit, EntryClosesAnUnfinishedTypeAheadLine) {
    t.typeAhead[0] = "HI\r";
    t.typeAhead[1] = "abc";
    t.typeAheadIndex = 1;
    press({F10});
    // Entry adds the missing CR to "abc" and moves the index from 1 to 2, so the line now counts
    // as finished and F9 will send it.
    startTransmit(t);
    EXPECT_EQ(t.typeAhead[1], "abc\r");
    EXPECT_EQ(t.typeAheadIndex, 2);
    EXPECT_EQ(t.lowerWindow.cursorRow, 20);  // the CR started a new line
}

TEST_F(Transmit, EntryLeavesAnEmptyOrFinishedTypeAheadLineAlone) {
    for (const char* line : {"", "HI\r"}) {
        drawLayout(t);
        // Neither line may get a CR: the empty one has nothing to finish, and the other already
        // ends in one. The cursor staying at row 19, column 0 shows that no CR was echoed either.
        t.typeAhead[0] = line;
        t.typeAheadIndex = 0;
        press({F10});
        startTransmit(t);
        EXPECT_EQ(t.typeAhead[0], line);
        EXPECT_EQ(t.typeAheadIndex, 0);
        EXPECT_EQ(t.lowerWindow.cursorRow, 19);
        EXPECT_EQ(t.lowerWindow.cursorColumn, 0);
    }
    t.typeAheadIndex = typeAheadLines;  // one past the last line: nothing there to close
    press({F10});
    startTransmit(t);
    EXPECT_EQ(t.typeAheadIndex, typeAheadLines);
}

TEST_F(Transmit, BaudotDropsWhatItCannotSendWithoutEchoOrShiftChange) {
    openLine();
    t.txFigures = true;
    // None of these characters has a code to send. The cursor column is checked too, since the row
    // text alone would not show an echoed blank.
    sendText(t, "%*~\b\t\n\xc8\xff");
    EXPECT_EQ(lineBytes(), "");
    EXPECT_EQ(lower()[0], "");
    EXPECT_EQ(t.lowerWindow.cursorColumn, 0);
    EXPECT_TRUE(t.txFigures);
    sendText(t, "3 a\\");  // already in figures: no FIGS before the 3; lower case echoed as typed
    // The blank leaves figures first, so it goes out as 31, 4. The "a" is then 3 with no shift,
    // and the backslash goes back to figures as 27, 5.
    EXPECT_EQ(lineBytes(), bytes({1, 31, 4, 3, 27, 5}));
    EXPECT_EQ(lower()[0], "3 a\\");
}

TEST_F(Transmit, AsciiSendsEveryByteAsItIsAndCrAsCrLf) {
    t.asciiMode = true;
    t.asciiParams = " 300,M,7,1";
    openLine();
    t.txFigures = true;
    std::string every;
    // CR is left out because it goes out as two bytes, which would break the one-to-one
    // comparison. That leaves 254 bytes.
    for (int b = 1; b < 256; ++b)
        if (b != 13) every += static_cast<char>(b);
    sendText(t, every);
    EXPECT_EQ(lineBytes(), every);
    EXPECT_TRUE(t.txFigures);
    drawLayout(t);
    sendText(t, "AB\bC\r");
    EXPECT_EQ(lineBytes(), "AB\bC\r\n");
    EXPECT_EQ(lower()[0], "AC");  // the backspace moved the window's cursor back
    EXPECT_EQ(t.lowerWindow.cursorRow, 20);
}

TEST_F(Transmit, OnlyTheTwoByteUpArrowLeavesOtherExtendedKeysDoNothing) {
    // "H" is character 72, the same number as the up arrow's scan code, so a lone "H" must be sent
    // as text and not taken for the key that leaves. Code 92 is Shift-F9, queued here while no
    // stop is armed, so it does nothing.
    press({"H", extendedKey(80), extendedKey(92), extendedKey(104), extendedKey(113), extendedKey(71),
           extendedKey(3), F10});
    EXPECT_EQ(startTransmit(t), Entry::enterMenu);
    EXPECT_EQ(lineBytes(), idleBaudot + bytes({20}));
    EXPECT_EQ(lower()[0], "H");
}

TEST_F(Transmit, AMissingPortIsShownOnceWithABeepAndTypingStillEchoes) {
    t.pc.com.device = folder.file("no-such-port");
    press({"A", "B", F10});
    EXPECT_EQ(startTransmit(t), Entry::enterMenu);
    // The failed open shows its message and beeps once. The two keys typed after it add neither a
    // second message nor a second beep, and their echo starts on the next row.
    EXPECT_EQ(lower()[0], t.pc.com.device + ": No such file or directory");
    EXPECT_EQ(lower()[1], "AB");
    EXPECT_EQ(t.pc.beeps, 1);
}

TEST_F(Transmit, APortThatVanishesMidTextIsShownOnceAndSendingStops) {
    openLine();
    sendText(t, "AB");
    // Closing the master hangs up the slave end, so further use of the port gives an input/output
    // error. The message gets a row of its own between the text before it and the text after it.
    pty.closeMaster();
    waitForEvent(t.pc, 50);  // the hang-up is noticed
    sendText(t, "CD");
    EXPECT_EQ(lower()[0], "AB");
    EXPECT_EQ(lower()[1], t.pc.com.device + ": Input/output error");
    EXPECT_EQ(lower()[2], "CD");
    EXPECT_EQ(t.pc.beeps, 1);
}

// --- the queue -------------------------------------------------------------------------------

TEST_F(Transmit, NoMoreThanTwoAreEverUnsent) {
    openLine();
    // The device's answers to "how many are unsent", near and over the limit.
    t.pc.host->serial.scriptedQueueDepths = {0, 1, 2, 1, 3, 2, 1, 0, 2, 5, 1, 1, 0};
    writeBytes("msg1", repeated("RYRYRYRYRY\r\n", 40));
    // Only requests after this point count, so those made while opening the line do not disturb
    // the check.
    const std::size_t first = requests().size();
    sendMessageFile(t, "msg1");
    int queued = -1, writes = 0;
    const std::vector<std::string> log = requests();
    for (std::size_t i = first; i < log.size(); ++i) {
        const std::string& r = log[i];
        if (r.starts_with("queue ")) queued = std::stoi(r.substr(6));
        if (r.starts_with("write ")) {
            ASSERT_GE(queued, 0) << "request " << i << " wrote without looking at the queue";
            EXPECT_LE(queued + std::stoi(r.substr(6)), unsentLimit) << "request " << i;
            // Forgetting the depth after each write makes the next write need a fresh look at the
            // queue; an old answer does not count.
            queued = -1;
            ++writes;
        }
    }
    // Each of the 40 lines takes 12 writes: two for the three bytes of its CR, as 2 and 1, and one
    // for each of the ten letters. 40 * 12 = 480.
    EXPECT_EQ(writes, 480);  // every character handed on as it is sent, one or two at a time
    EXPECT_EQ(lineBytes(), repeated(baudotCr + repeated(bytes({10, 21}), 5), 40));
}

// --- the macros ---------------------------------------------------------------------------

const std::string foxBaudot = bytes({16, 20, 1,  4,  23, 7,  6,  14, 15, 4,  25, 10, 24, 19, 12, 4,  13, 24,
                                     29, 4,  11, 7,  28, 22, 1,  9,  4,  24, 30, 1,  10, 4,  16, 20, 1,  4,
                                     18, 3,  17, 21, 4,  9,  24, 26, 27, 11, 31, 5,  4,  25, 3,  14, 15});
// Digits and letters alternate, so each "1m" pair costs four bytes: 27, 23, 31, 28. The final 0
// has no letter after it, which leaves the line in figures.
const std::string digitsBaudot = bytes({27, 23, 31, 28, 27, 19, 31, 28, 27, 1,  31, 28, 27, 10, 31, 28, 27, 16, 31,
                                        28, 27, 21, 31, 28, 27, 7,  31, 28, 27, 6,  31, 28, 27, 24, 31, 28, 27, 22});
// The apostrophe is the only character here that needs figures. In foxBaudot it is 27, 11, and the
// 31 after it returns to letters for the "s".
const std::string fox = "the quick brown fox jumped over the lazy dog's back";

struct MacroCase {
    const char* what;
    bool asciiMode;
    KeyText key;
    std::string line;
};

// F4 and F5 put a blank, code 4, on both sides of their text, so "KQX" becomes 4, 15, 23, 29, 4.
// F8 sends its text bare. The alternating pairs of F6 are RY in Baudot and U* in ASCII, 30 of
// each.
const MacroCase macroCases[] = {
    {"F4", false, F4, bytes({4, 14, 23, 4, 14, 23, 4})},
    {"F5", false, F5, bytes({4, 15, 23, 29, 4})},
    {"F6 Baudot", false, F6,
     baudotCr + foxBaudot + baudotCr + repeated(bytes({10, 21}), 30) + baudotCr + digitsBaudot},
    {"F6 ASCII", true, F6, "\r\n" + fox + "\r\n" + repeated("U*", 30) + "\r\n1m2m3m4m5m6m7m8m9m0"},
    {"F8", true, F8, "73 es GL"},
    {"Shift-F9", false, extendedKey(92), ""},
};

TEST_F(Transmit, TextMacrosSendTheirTextsExactly) {
    for (const MacroCase& c : macroCases) {
        SCOPED_TRACE(c.what);
        t.asciiMode = c.asciiMode;
        t.asciiParams = " 300,M,7,1";
        // F6 in Baudot ends in figures, so the shift is put back for each case. The line is also
        // closed and reopened, because the mode and its parameters change between cases.
        t.txFigures = false;
        t.cqMessage = "CQ CQ";
        t.deMessage = "KQX";
        t.tempMessage = "73 es GL";
        openLine();
        EXPECT_EQ(runTransmitMacro(t, c.key), std::nullopt);
        EXPECT_EQ(lineBytes(), c.line);
        closeLine(t);
    }
}

TEST_F(Transmit, F6EchoesTheTestTextAndEndsInFigures) {
    openLine();
    runTransmitMacro(t, F6);
    // F6 starts with a CR, so the first row stays empty. The echo keeps the lower case of the text
    // although Baudot has only one case to send.
    EXPECT_EQ(lower(), (std::vector<std::string>{"", fox, repeated("ry", 30), "1m2m3m4m5m6m7m8m9m0", ""}));
    EXPECT_TRUE(t.txFigures);
}

TEST_F(Transmit, EmptyTextsSendNothing) {
    openLine();
    t.cqMessage.clear();
    runTransmitMacro(t, F8);
    runTransmitMacro(t, F9);
    EXPECT_EQ(lineBytes(), "");
    runTransmitMacro(t, F4);
    // Only the two blanks that surround the F4 text are left when that text is empty.
    EXPECT_EQ(lineBytes(), bytes({4, 4}));
}

TEST_F(Transmit, F7SendsDateHoursMinutesAndTimeZone) {
    t.asciiMode = true;
    t.asciiParams = " 300,M,7,1";
    t.timeZone = "EST";
    openLine();
    for (;;) {  // again if the minute changed meanwhile
        const std::string before = dateText() + " " + timeText().substr(0, 5);
        runTransmitMacro(t, F7);
        // The line is read even in a round that will be repeated, so the bytes of the next round
        // stand alone.
        const std::string got = lineBytes();
        if (before == dateText() + " " + timeText().substr(0, 5)) {
            EXPECT_EQ(got, before + " EST... ");
            break;
        }
    }
}

struct FileCase {
    const char* what;
    bool asciiMode;
    std::string content;
    std::string line;
};

// The CR goes before each line and none follows the last, so "CQ" and "DE" give 2, 8, 31, 14, 23,
// 2, 8, 31, 9, 1. A file with no lines sends nothing, not even a CR. After 255 characters the CR
// that follows ends an extra empty line, which appears as a closing CR LF.
const FileCase fileCases[] = {
    {"two lines with CR LF", false, "CQ\r\nDE\r\n", bytes({2, 8, 31, 14, 23, 2, 8, 31, 9, 1})},
    {"two lines with CR LF", true, "CQ\r\nDE\r\n", "\r\nCQ\r\nDE"},
    {"no CR after the last line", true, "CQ\r\nDE", "\r\nCQ\r\nDE"},
    {"CR LF and Ctrl-Z", true, "CQ\r\n\x1a" "DE\r\n", "\r\nCQ"},
    {"LF alone, no CR at all: a Linux file", false, "CQ\nDE\n", bytes({2, 8, 31, 14, 23, 2, 8, 31, 9, 1})},
    {"LF alone, no CR at all: a Linux file", true, "CQ\nDE\n", "\r\nCQ\r\nDE"},
    {"LF alone in a file with CR: inside the line", true, "CQ\nDE\r", "\r\nCQ\nDE"},
    {"a line of 255 and CR gives an empty line", true, std::string(255, 'E') + "\r", "\r\n" + std::string(255, 'E') + "\r\n"},
    {"empty", false, "", ""},
    {"Ctrl-Z first", false, "\x1a" "CQ\r\n", ""},
};

TEST_F(Transmit, MessageFilesSendCrBeforeEachLine) {
    for (const FileCase& c : fileCases) {
        SCOPED_TRACE(c.what);
        t.asciiMode = c.asciiMode;
        t.asciiParams = " 300,M,7,1";
        writeBytes("msg1", c.content);
        openLine();
        runTransmitMacro(t, F1);
        EXPECT_EQ(lineBytes(), c.line);
        // The file must be closed again whatever it held, the empty one included.
        EXPECT_FALSE(fileIsOpen(t.pc.dos, 3));
        closeLine(t);
    }
}

TEST_F(Transmit, F1EchoesEachLineOnANewLine) {
    writeBytes("msg1", "CQ\r\nDE\r\n");
    openLine();
    runTransmitMacro(t, F1);
    // The CR sent before the first line moves the echo down at once, so the first row stays empty.
    EXPECT_EQ(lower(), (std::vector<std::string>{"", "CQ", "DE", "", ""}));
}

TEST_F(Transmit, F2AndF3ReadTheirOwnFiles) {
    writeBytes("msg2", "TWO");
    writeBytes("LOG.TXT", "LOG");
    openLine();
    // Code 60 is F2, which reads msg2, while F3 reads whatever file transmitFileName names.
    // Neither file ends in a line end, and the text is still sent whole.
    runTransmitMacro(t, extendedKey(60));
    t.transmitFileName = "LOG.TXT";
    runTransmitMacro(t, F3);
    EXPECT_EQ(lineBytes(), baudotCr + bytes({16, 19, 24}) + baudotCr + bytes({18, 24, 26}));
}

TEST_F(Transmit, AMissingFileShowsItsNameAndSendsNothing) {
    openLine();
    t.txFigures = true;
    t.transmitFileName = "CONTEST.TXT";
    runTransmitMacro(t, F3);
    sendChar(t, '3');
    EXPECT_EQ(lineBytes(), bytes({1}));  // only the "3" typed afterwards, still in figures
    // The message ends without a CR, so the typed "3" is echoed straight after it. Unlike a
    // missing port, a missing file does not beep.
    EXPECT_EQ(lower()[0], "***Can't read file for CONTEST.TXT***3");
    EXPECT_EQ(t.pc.beeps, 0);
    EXPECT_FALSE(fileIsOpen(t.pc.dos, 3));
    EXPECT_EQ(fileErrorText("msg1"), "***Can't read file for msg1***");
}

TEST_F(Transmit, AFileNameDifferingOnlyInCaseIsServedTheExactOneWinning) {
    writeBytes("MSG1", "UPPER");
    openLine();
    runTransmitMacro(t, F1);
    EXPECT_EQ(lineBytes(), baudotCr + bytes({7, 22, 22, 1, 10}));
    // Both names now exist side by side, which needs a file system that tells case apart. The
    // single E on the line shows that msg1 was read and not MSG1.
    writeBytes("msg1", "E");
    runTransmitMacro(t, F1);
    EXPECT_EQ(lineBytes(), baudotCr + bytes({1}));
}

// Whatever is not a file takes the operator's path, and opening it never waits.
TEST_F(Transmit, WhatIsNotAFileCannotBeRead) {
    ASSERT_EQ(mkdir("FOLDER", 0755), 0);
    ASSERT_EQ(mkfifo("FIFO", 0644), 0);
    openLine();
    std::string shown;
    for (const char* name : {"FOLDER", "FIFO", "/dev/zero"}) {
        t.transmitFileName = name;
        runTransmitMacro(t, F3);
        shown += "***Can't read file for " + std::string(name) + "***";
        EXPECT_FALSE(fileIsOpen(t.pc.dos, 3));
    }
    // The three messages are 32, 30 and 35 characters long, 97 together, so on 80-column rows the
    // last one wraps. The break falls just before a blank, which starts the second row and so is
    // not trimmed.
    EXPECT_EQ(lower()[0] + lower()[1], shown);
    EXPECT_EQ(lineBytes(), "");
}

TEST_F(Transmit, AFileThatCannotBeOpenedIsAnUnguardedFailure) {
    // A symbolic link to itself exists but cannot be resolved. This is not the missing-file case:
    // the failure is thrown to the caller instead of being shown in the window.
    ASSERT_EQ(symlink("msg1", "msg1"), 0);
    openLine();
    try {
        runTransmitMacro(t, F1);
        ADD_FAILURE() << "no failure";
    } catch (const UnguardedFailure& failure) {
        EXPECT_EQ(failure.report, "msg1: Too many levels of symbolic links");
    }
    EXPECT_EQ(lineBytes(), "");
}

TEST_F(Transmit, F9SendsAndEmptiesTheFinishedLinesOnly) {
    t.asciiMode = true;
    t.asciiParams = " 300,M,7,1";
    t.typeAhead[0] = "ONE\r";
    t.typeAhead[1] = "TWO\r";
    t.typeAhead[2] = "THREE\r";
    t.typeAhead[3] = "FOU";
    t.typeAheadIndex = 3;
    openLine();
    runTransmitMacro(t, F9);
    EXPECT_EQ(lineBytes(), "ONE\r\nTWO\r\nTHREE\r\n");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.typeAhead[static_cast<std::size_t>(i)], "");
    EXPECT_EQ(t.typeAhead[3], "FOU");
    EXPECT_EQ(t.typeAheadIndex, 0);
    runTransmitMacro(t, F9);
    EXPECT_EQ(lineBytes(), "");
}

TEST_F(Transmit, F9WithTheIndexPastTheLastLineSendsEveryLine) {
    t.asciiMode = true;
    t.asciiParams = " 300,M,7,1";
    for (std::string& line : t.typeAhead) line = "L\r";
    // With every line finished the index equals the number of lines, so sending has to stop at the
    // end of the array and not look for an unfinished line there.
    t.typeAheadIndex = typeAheadLines;
    openLine();
    runTransmitMacro(t, F9);
    EXPECT_EQ(lineBytes(), repeated("L\r\n", typeAheadLines));
    EXPECT_EQ(t.typeAheadIndex, 0);
}

TEST_F(Transmit, KeysPressedDuringAMacroAreHandledAfterItInOrder) {
    writeBytes("msg1", repeated("RYRYRYRYRY\r\n", 30));
    t.pc.host->serial.scriptedQueueDepths = {128, 128, 127, 0, 128, 127};  // the macro waits for room
    press({F1, "E", F6, F10});
    EXPECT_EQ(startTransmit(t), Entry::enterMenu);
    const std::string got = lineBytes();
    const std::string file = repeated(baudotCr + repeated(bytes({10, 21}), 5), 30);
    ASSERT_GE(got.size(), 8 + file.size() + 1);
    // The first 8 bytes are the idle run. The whole file must follow unbroken, although "E" and F6
    // were already waiting while it was sent.
    EXPECT_EQ(got.substr(8, file.size()), file);
    EXPECT_EQ(got.substr(8 + file.size(), 1 + 3), bytes({1}) + baudotCr);  // E, then F6's first CR
}

}  // namespace

// --- the emergency stop ----------------------------------------------------------------------

const KeyText shiftF9 = extendedKey(92), escape = "\x1b";

// armed says whether keyboardArmStop() is called at all, and onEscape is passed to it: Esc stops
// only where it is not itself a character to send.
struct StopKeyCase {
    const char* what;
    bool armed;
    bool onEscape;  // Baudot
    KeyText key;
    bool stops;
};

const StopKeyCase stopKeyCases[] = {
    {"Shift-F9 in Baudot", true, true, shiftF9, true},
    {"Shift-F9 in ASCII", true, false, shiftF9, true},
    {"Esc in Baudot", true, true, escape, true},
    {"Esc in ASCII is a character", true, false, escape, false},
    {"Shift-F9 outside transmit mode", false, false, shiftF9, false},
};

TEST(TransmitStop, AStopKeyDropsEveryKeyWaitingBeforeItAndDisarms) {
    for (const StopKeyCase& c : stopKeyCases) {
        SCOPED_TRACE(c.what);
        Keyboard keyboard;
        if (c.armed) keyboardArmStop(keyboard, c.onEscape);
        for (int i = 0; i < 14'000; ++i) keyboardStore(keyboard, "E");
        keyboardStore(keyboard, c.key);
        keyboardStore(keyboard, "X");
        EXPECT_EQ(keyboard.stopRequested, c.stops);
        // A stop removes the 14,000 keys before it and is not stored itself, so only the later "X"
        // remains. Without a stop everything is kept: 14,000 + the key + "X" = 14,002.
        EXPECT_EQ(keyboard.buffer.size(), c.stops ? 1u : 14'002u);
        EXPECT_EQ(keyboard.buffer.back(), "X");
        keyboardStore(keyboard, c.key);
        // The second press comes without a new arming. For keys that did not stop, the arming may
        // remain, so the check is limited to those that did.
        EXPECT_FALSE(keyboard.stopArmed && c.stops) << "one stop per arming";
    }
}

TEST_F(Transmit, TheStopLeavesForReceiveAtOnceWithoutTrailerOrDrain) {
    t.trailerEnabled = true;
    t.trailerMessage = "K\r";
    openLine();
    keyboardArmStop(t.pc.keyboard, true);
    // If the stop did not drop them, F6 would send its test text and F10 would leave for the menu.
    // The result startReceive and the empty line show that neither was acted on.
    press({F6, F10, shiftF9, "X"});
    const std::size_t first = requests().size();
    EXPECT_EQ(transmitLoop(t), Entry::startReceive);
    EXPECT_EQ(lineBytes(), "");
    const std::vector<std::string> after(requests().begin() + static_cast<long>(first), requests().end());
    // The output still queued is thrown away with a flush. There is no drain and no write, so the
    // trailer is skipped although it is enabled.
    EXPECT_EQ(after, (std::vector<std::string>{"flush output", "RTS off", "DTR off"}));
    EXPECT_FALSE(comUsable(t.pc.com));
    EXPECT_FALSE(t.pc.keyboard.stopArmed || t.pc.keyboard.stopRequested);
    EXPECT_EQ(keyboardTake(t.pc.keyboard), "X") << "typed after the stop: for receive mode";
    EXPECT_EQ(t.pc.video.colour, colourAttribute(7, 0));
}

TEST_F(Transmit, EverySenderGivesUpOnceTheStopIsPressed) {
    writeBytes("msg1", repeated("RYRYRYRYRY\r\n", 30));
    openLine();
    keyboardArmStop(t.pc.keyboard, false);
    // transmitLoop() does not run here, so nothing takes the request back and each sender below
    // meets the same pending stop.
    keyboardStore(t.pc.keyboard, shiftF9);
    sendMessageFile(t, "msg1");
    sendTestText(t);
    sendText(t, "CQ CQ");
    t.typeAhead[0] = "LINE\r";
    t.typeAheadIndex = 1;
    sendTypeAhead(t);
    EXPECT_EQ(lineBytes(), "");
    EXPECT_EQ(lower(), (std::vector<std::string>{"", "", "", "", ""}));
    EXPECT_EQ(t.typeAhead[0], "") << "what was not sent is dropped";
}
