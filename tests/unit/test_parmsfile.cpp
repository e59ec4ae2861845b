#include <gtest/gtest.h>

#include "testfiles.h"
#include "testscreen.h"

#include <string>
#include <vector>

#include "state/terminalstate.h"
#include "line/parmsfile.h"

namespace {

using ParmsFile = DialogTest;

TEST_F(ParmsFile, WriteAsksFourItems) {
    writeBytes("PARMS.ARF", "old");
    type("y110\rM\r7\r2\r");
    EXPECT_EQ(writeParmsFile(t), Entry::showMenu);
    EXPECT_EQ(readBytes("PARMS.ARF"), "110,M,7,2\r\n");
    EXPECT_EQ(rows(8), (std::vector<std::string>{
                           "",
                           "",
                           "",
                           "Speed (75,110,150,300,600,1200) ? 110",
                           "Parity (S,O,M,E,N) ? M",
                           "Data bits (7 or 8) ? 7",
                           "Stop bits (1 or 2) ? 2",
                           "",
                       }));
    EXPECT_EQ(t.asciiParams, " 110,N,7,2");  // only a load changes the line
    EXPECT_FALSE(t.asciiMode);
    EXPECT_FALSE(fileIsOpen(t.pc.dos, 3));
}

TEST_F(ParmsFile, WriteKeepsRepliesAsItemsAndRedoes) {
    type("Y  1200  \rN,E\r\"E\"\r8\r1\r");
    writeParmsFile(t);
    EXPECT_EQ(readBytes("PARMS.ARF"), "1200,E,8,1\r\n");
    EXPECT_EQ(rows(6)[5], "?Redo from start");

    type("Y\r\r\r\r");
    writeParmsFile(t);
    EXPECT_EQ(readBytes("PARMS.ARF"), ",,,\r\n");
}

// What the dialog accepts, Alt-F7 reads back as it was accepted.
TEST_F(ParmsFile, RepliesReadBackAsAccepted) {
    struct Case {
        const char* name;
        std::string keys;  // after the "y"
        std::string asciiParams;
    };
    const std::string s255(255, '9'), s252(252, '9');
    const Case cases[] = {
        {"255 characters", s255 + "\rN\r8\r1\r", s255 + ",N,8,1"},
        {"a full line in quotes", "\"" + s252 + ",\"\rN\r8\r1\r", s252 + ",,N,8,1"},
        {"a comma in quotes", "1200\r\"N,E\"\r8\r1\r", "1200,N,E,8,1"},
        {"blanks in quotes", "1200\r\"  E \"\r8\r\" 1\"\r", "1200,  E ,8, 1"},
        {"a tab after the item", "1200\rN\r8\t\r1\r", "1200,N,8\t,1"},
        {"empty replies", "\r\r\r\r", ",,,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type("y" + c.keys);
        writeParmsFile(t);
        t.parmSpeed = t.parmParity = t.parmDataBits = t.parmStopBits = "stale";
        t.pc.beeps = 0;
        loadParmsFile(t);
        EXPECT_EQ(t.asciiParams, c.asciiParams);
        EXPECT_EQ(t.pc.beeps, 0);
        EXPECT_TRUE(t.pc.keyboard.buffer.empty());
    }
}

TEST_F(ParmsFile, QuestionShownAndAnyOtherKeyWritesNothing) {
    writeBytes("PARMS.ARF", "old");
    for (const KeyText& key : {KeyText("n"), KeyText("\r"), extendedKey(59)}) {
        keyboardStore(t.pc.keyboard, key);
        EXPECT_EQ(writeParmsFile(t), Entry::showMenu);
        EXPECT_EQ(readBytes("PARMS.ARF"), "old");
        EXPECT_TRUE(t.pc.keyboard.buffer.empty());
    }
    EXPECT_EQ(rows(8), (std::vector<std::string>{
                           "",
                           "Note ... the embedded parameters are mark parity, 7 data bits,",
                           "2 stop bits for 110 baud and 1 stop bit for 150 and 300. Special parameters",
                           "may be entered from the file PARMS.ARF. See page 4-195 of the KELDA manual.",
                           "Entries are NOT checked and illegal entries will give unpredictable results.",
                           "If PARMS.ARF already exists it will be destroyed.",
                           "Do you wish to generate the file PARMS.ARF? <y/n>",
                           "",
                       }));
    // The blanks that end two of the lines.
    EXPECT_EQ(pageWritten(t.pc.video).cells[1 * screenColumns + 63].ch, ' ');
    EXPECT_EQ(pageWritten(t.pc.video).cells[6 * screenColumns + 50].ch, ' ');
}

TEST_F(ParmsFile, WriteFailureSaysSoAndWaitsForAKey) {
    ASSERT_EQ(mkdir("PARMS.ARF", 0755), 0);  // cannot be written, even by root
    type("y1200\rN\r8\r1\rx");
    EXPECT_EQ(writeParmsFile(t), Entry::showMenu);
    EXPECT_EQ(rows(10)[7], "CAN'T OPEN `PARMS.ARF'");
    EXPECT_EQ(rows(10)[8], "Hit any key");
    EXPECT_EQ(t.pc.beeps, 1);
    EXPECT_TRUE(t.pc.keyboard.buffer.empty());
    EXPECT_FALSE(fileIsOpen(t.pc.dos, 3));
}

TEST_F(ParmsFile, Load) {
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: no file
        std::string asciiParams;
        bool beep;
    };
    const std::string before = " 150,M,7,1";
    const Case cases[] = {
        {"a preset", "110,M,7,2\r\n", " 110,M,7,2", false},
        {"four-character speed", "1200,N,8,1\r\n", "1200,N,8,1", false},
        {"two-character speed", "75,N,7,2\r\n", "  75,N,7,2", false},
        {"one-character speed", "3,N,7,2", "3,N,7,2", false},
        {"five-character speed", "19200,N,8,1", "19200,N,8,1", false},
        {"items on four lines", "1200\r\nN\r\n8\r\n1\r\n", "1200,N,8,1", false},
        {"a fifth item ignored", "1200,N,8,1,X\r\n", "1200,N,8,1", false},
        {"blanks and quotes", "  600 , \"E\",7 ,\" 1\"\r\n", " 600,E,7, 1", false},
        {"empty items", ",,,\r\n", ",,,", false},
        {"after the end-of-file mark", "300,N,8\x1a,1\r\n", before, true},
        {"three items", "1200,N,8\r\n", before, true},
        {"empty file", "", before, true},
        {"no file", nullptr, before, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink("PARMS.ARF");
        if (c.bytes != nullptr) writeBytes("PARMS.ARF", c.bytes);
        t.asciiParams = before;
        t.asciiMode = false;
        t.pc.beeps = 0;
        loadParmsFile(t);
        EXPECT_EQ(t.asciiParams, c.asciiParams);
        EXPECT_EQ(t.pc.beeps, c.beep ? 1 : 0);
        EXPECT_TRUE(t.asciiMode);
        EXPECT_FALSE(t.lineOpen);
        EXPECT_FALSE(fileIsOpen(t.pc.dos, 3));
    }
}

}  // namespace
