/*
 * Checks the state that startUp leaves behind: the defaults of a run, the three texts read from
 * PERSNLIZ.TXT and whether a notice was shown. A test writes the file, or leaves it out, and then
 * calls run, which stores one key before start-up begins. A notice uses up that key, so the
 * keyboard buffer tells afterwards whether there was one.
 */
#include <gtest/gtest.h>

#include "testfiles.h"
#include "testscreen.h"

#include <string>
#include <sys/stat.h>

#include "app/entries.h"
#include "state/terminalstate.h"

namespace {

// Runs start-up in a fresh folder holding the given PERSNLIZ.TXT (or none), with one key
// waiting for the notice.
struct StartUp : TerminalTest {
    // Has to be the current folder as well, since unlink and mkfifo below use the bare file name.
    TempFolder folder{enterFolder};

    void SetUp() override { ASSERT_TRUE(folder.ready()); }
    void TearDown() override { ASSERT_TRUE(folder.remove()); }
    void personalFile(const std::string& bytes) { writeBytes(folder.file("PERSNLIZ.TXT"), bytes); }
    void run() {
        keyboardStore(t.pc.keyboard, extendedKey(59));  // F1 answers the notice
        startUp(t);
    }
    bool noticeShown() { return t.pc.keyboard.buffer.empty(); }
};

TEST_F(StartUp, DefaultsOfARun) {
    personalFile("CQ CQ\r\nDE ME\r\nUTC\r\n");
    run();
    EXPECT_EQ(t.divisorHigh, 6);
    // As high and low byte, 6 * 256 + 17 = 1553.
    EXPECT_EQ(t.divisorLow, 17);
    EXPECT_EQ(t.speedLabel, " 100B ");
    EXPECT_EQ(t.asciiParams, " 110,N,7,2");
    EXPECT_TRUE(t.ignoreCr);
    EXPECT_TRUE(t.unshiftOnSpace);
    EXPECT_FALSE(t.asciiMode || t.lineOpen || t.printerOn || t.captureOn);
    EXPECT_EQ(t.receiveFileName, "RECEIVE.TXT");
    EXPECT_EQ(t.transmitFileName, "MSG3");
    EXPECT_EQ(t.lineFeed, "\n");
    EXPECT_EQ(t.typeAheadIndex, 0);
    EXPECT_EQ(t.cqMessage, "CQ CQ");
    EXPECT_EQ(t.deMessage, "DE ME");
    EXPECT_EQ(t.timeZone, "UTC");
    EXPECT_FALSE(noticeShown());
    // The layout is drawn on the terminal page.
    EXPECT_EQ(pageShown(t.pc.video).cells[0].attr, 0x70);
    EXPECT_EQ(t.upperWindow.cursorRow, 1);
}

TEST_F(StartUp, PersonalDataCases) {
    struct Case {
        const char* name;
        std::string bytes;
        bool present;
        std::string cq, de, zone;
        bool notice;
    };
    const std::string longLine(300, 'x');
    // A notice is due when fewer than three lines are found; empty lines count as found. A text
    // holds 255 characters, so a line of 300 fills the first and leaves 45 for the second, which
    // makes "zone" the third. LF ends a line only in a file without any CR.
    const Case cases[] = {
        {"missing", "", false, "", "", "", true},
        {"two lines", "CQ\r\nDE\r\n", true, "CQ", "DE", "", true},
        {"empty lines", "\r\n\r\n\r\nmore\r\n", true, "", "", "", false},
        {"300 characters", longLine + "\r\nzone\r\n", true, longLine.substr(0, 255), longLine.substr(255), "zone", false},
        {"LF line ends, no CR at all", "CQ\nDE\nUTC\n", true, "CQ", "DE", "UTC", false},
        {"LF inside a file with CR", "CQ\nDE\r\nUTC\r\n", true, "CQ\nDE", "UTC", "", true},
        {"a FIFO", "", false, "", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also empties the keyboard, where the key of a case without a notice is still waiting.
        t = TerminalState{};
        unlink("PERSNLIZ.TXT");
        if (c.present) personalFile(c.bytes);
        if (c.name == std::string("a FIFO")) {
            // Opening a FIFO that has no writer normally blocks, so start-up must treat it as a
            // missing file and not hang.
            ASSERT_EQ(mkfifo("PERSNLIZ.TXT", 0644), 0);
        }
        run();
        EXPECT_EQ(t.cqMessage, c.cq);
        EXPECT_EQ(t.deMessage, c.de);
        EXPECT_EQ(t.timeZone, c.zone);
        EXPECT_EQ(noticeShown(), c.notice);
        EXPECT_FALSE(fileIsOpen(t.pc.dos, 4));  // free for the capture file
        EXPECT_EQ(pageShown(t.pc.video).cells[0].ch, ' ');  // the notice is gone
    }
}

}  // namespace
