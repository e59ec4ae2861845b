// The operator's dialogs of menu options 2 to 7, and what their files read back.
#include <gtest/gtest.h>

#include "testfiles.h"
#include "testscreen.h"

#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/dialogs.h"
#include "app/entries.h"
#include "base/failure.h"
#include "line/parmsfile.h"
#include "state/terminalstate.h"

namespace {

// A fresh state with its defaults in a fresh folder; keys are typed ahead, one per byte
// ("\r" is Enter).
struct Dialogs : DialogTest {
    static bool exists(const std::string& name) {
        struct stat st {};
        return stat(name.c_str(), &st) == 0;
    }
};

TEST_F(Dialogs, RenameReceiveFile) {
    struct Case {
        const char* name;
        std::string keys;
        std::string fileName;
        std::string typedShown;  // the first line typed, as the screen shows it
    };
    // An unquoted comma splits the reply into two items where one is wanted, so it is asked again;
    // in quotes A,B is one item and the quotes are dropped. Blanks around an unquoted item are
    // trimmed, so a reply of blanks counts as empty and keeps the name.
    const Case cases[] = {
        {"Enter alone keeps the name", "\r", "RECEIVE.TXT", ""},
        {"blanks keep the name", "   \r", "RECEIVE.TXT", ""},
        {"blanks around are dropped", "  LOG.TXT  \r", "LOG.TXT", "  LOG.TXT"},
        {"a comma asks again", "A,B\r\"A,B\"\r", "A,B", "A,B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have renamed the file, and its text would still be on the screen;
        // both are put back so that the rows count from the top.
        t.receiveFileName = "RECEIVE.TXT";
        consoleClear(t.pc.video);
        type(c.keys);
        EXPECT_EQ(renameReceiveFile(t), Entry::showMenu);
        EXPECT_EQ(t.receiveFileName, c.fileName);
        EXPECT_EQ(t.transmitFileName, "MSG3");
        const std::vector<std::string> screen = rows(4);
        EXPECT_EQ(screen[0], "");
        EXPECT_EQ(screen[1], "");
        EXPECT_EQ(screen[2], "The current name is RECEIVE.TXT");
        // The prompt ends in two blanks, and rows come back without the blanks at their end, so
        // the expected row is cut the same way; with nothing typed it ends at "name:".
        const std::string shown = "Enter the new name or \\cr\\ to leave name:  " + c.typedShown;
        EXPECT_EQ(screen[3], shown.substr(0, shown.find_last_not_of(' ') + 1));
    }
}

TEST_F(Dialogs, RenameTransmitFileRedoesOnAComma) {
    type("MSG,4\r  MSG4 \r");
    EXPECT_EQ(renameTransmitFile(t), Entry::showMenu);
    EXPECT_EQ(t.transmitFileName, "MSG4");
    EXPECT_EQ(t.receiveFileName, "RECEIVE.TXT");
    const std::vector<std::string> screen = rows(6);
    EXPECT_EQ(screen[2], "The current name is MSG3");
    EXPECT_EQ(screen[3], "Enter the new name or \\cr\\ to leave name:  MSG,4");
    EXPECT_EQ(screen[4], "?Redo from start");
    // Two blanks of the prompt and two typed ones stand before MSG4: trimming changes the stored
    // name, not the screen.
    EXPECT_EQ(screen[5], "Enter the new name or \\cr\\ to leave name:    MSG4");
}

TEST_F(Dialogs, TemporaryMessageAsTyped) {
    // This reply is taken as a whole line and not as an item, so the comma, the quotes and the
    // blanks at both ends stay in the message and nothing is asked again.
    type("  QRV, \"73\"  \r");
    EXPECT_EQ(enterTempMessage(t), Entry::showMenu);
    EXPECT_EQ(t.tempMessage, "  QRV, \"73\"  ");
    EXPECT_EQ(rows(3), (std::vector<std::string>{"", "Enter temporary message to be transmitted by <F8> key",
                                                 "  QRV, \"73\""}));
    // Enter alone clears the message; it does not keep the old one as the rename dialogs do.
    type("\r");
    enterTempMessage(t);
    EXPECT_EQ(t.tempMessage, "");
}

TEST_F(Dialogs, PersonalizeWritesTheFile) {
    // The Y is taken as a single key without Enter, so the blank after it already belongs to the
    // CQ reply. The comma at the end of that reply makes a second, empty item and forces the redo.
    type("Y CQ CQ DE KQZX,\r\"CQ CQ, DE KQZX\"\rKQZX\r  UTC  \r");
    EXPECT_EQ(personalize(t), Entry::showMenu);
    EXPECT_EQ(t.cqMessage, "CQ CQ, DE KQZX");
    EXPECT_EQ(t.deMessage, "KQZX");
    EXPECT_EQ(t.timeZone, "UTC");
    EXPECT_EQ(readBytes("PERSNLIZ.TXT"), "CQ CQ, DE KQZX\r\nKQZX\r\nUTC\r\n");
    EXPECT_EQ(t.pc.beeps, 1);
    EXPECT_EQ(rows(15), (std::vector<std::string>{
                            "This routine allows you to store your personalized `CQ' and `de' messages",
                            "in the file PERSNLIZ.TXT which is loaded each time the program is loaded.",
                            "If PERSNLIZ.TXT already exists it will be destroyed.",
                            "",
                            "Do you wish to continue? <y/n>",
                            "Enter your `CQ' message .. end with <cr>",
                            " CQ CQ DE KQZX,",
                            "?Redo from start",
                            "\"CQ CQ, DE KQZX\"",
                            "Enter your `de' message .. end with <cr>",
                            "KQZX",
                            "Enter the time zone to which your DOS clock is set",
                            "Examples ... PDST, EST, UTC ... then <cr>",
                            "  UTC",
                            "",
                        }));
    EXPECT_FALSE(fileIsOpen(t.pc.dos, 3));
}

// What the dialog accepts, start-up reads back as it was accepted.
TEST_F(Dialogs, PersonalAnswersReadBackAtStartUp) {
    struct Case {
        const char* name;
        std::string keys;  // after the "y"
        std::string cq, de, zone;
    };
    const std::string c255(255, 'C'), d255(255, 'D'), z255(255, 'Z');
    // In the quoted case 253 letters and a comma make a value of 254, typed as 256 characters with
    // the quotes. Long values must come back from the file whole, and an empty one must not shift
    // the answers after it.
    const Case cases[] = {
        {"255 characters each", c255 + "\r" + d255 + "\r" + z255 + "\r", c255, d255, z255},
        {"255 then short", c255 + "\rDE\rUTC\r", c255, "DE", "UTC"},
        {"255 between empty ones", "\r" + d255 + "\r\r", "", d255, ""},
        {"254 in quotes", "\"" + std::string(253, 'q') + ",\"\rDE\rUTC\r", std::string(253, 'q') + ",", "DE", "UTC"},
        {"blanks and a tab kept by quotes", "\"  CQ \t \"\r\"\"\r\"\t\"\r", "  CQ \t ", "", "\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type("y" + c.keys);
        personalize(t);
        EXPECT_EQ(t.cqMessage, c.cq);
        // Overwritten so that the values below can come from the file alone.
        t.cqMessage = t.deMessage = t.timeZone = "stale";
        loadPersonalData(t);
        EXPECT_EQ(t.cqMessage, c.cq);
        EXPECT_EQ(t.deMessage, c.de);
        EXPECT_EQ(t.timeZone, c.zone);
        // A key left over would mean that a reply was cut or a question passed over, and it would
        // answer the next case's question.
        EXPECT_TRUE(t.pc.keyboard.buffer.empty());
    }
}

TEST_F(Dialogs, PersonalizeEmptyAnswers) {
    type("y\r\r\r");
    personalize(t);
    EXPECT_EQ(readBytes("PERSNLIZ.TXT"), "\r\n\r\n\r\n");  // six bytes
    EXPECT_EQ(t.cqMessage + t.deMessage + t.timeZone, "");
}

TEST_F(Dialogs, PersonalizeAnsweredNoChangesNothing) {
    writeBytes("PERSNLIZ.TXT", "old");
    t.cqMessage = "CQ";
    for (const KeyText& key : {KeyText("n"), KeyText("\r"), extendedKey(59)}) {
        keyboardStore(t.pc.keyboard, key);
        type("NEW\r");  // would be the CQ text
        EXPECT_EQ(personalize(t), Entry::showMenu);
        EXPECT_EQ(t.cqMessage, "CQ");
        EXPECT_EQ(readBytes("PERSNLIZ.TXT"), "old");
        // The dialog leaves NEW unread, and it would stand ahead of the next round's key.
        t.pc.keyboard.buffer.clear();
    }
}

TEST_F(Dialogs, PersonalFileFailureIsUnguarded) {
    ASSERT_EQ(mkdir("PERSNLIZ.TXT", 0755), 0);  // cannot be written, even by root
    type("y CQ\rDE\rUTC\r");
    try {
        personalize(t);
        // A normal return must fail the test too, as the catch alone would not notice it.
        ADD_FAILURE() << "no failure";
    } catch (const UnguardedFailure& failure) {
        EXPECT_EQ(failure.report, "PERSNLIZ.TXT: Is a directory");
    }
    // The answers are already in the state when the write fails, so they stay in force without the
    // file.
    EXPECT_EQ(t.cqMessage, "CQ");
    EXPECT_EQ(t.timeZone, "UTC");
}

TEST_F(Dialogs, HeaderAndTrailer) {
    // Both replies are kept with their Enter as the last character. Enter alone therefore stores a
    // lone "\r", and the enabled flag, not an empty text, tells that there is no message.
    type("\rAB\r");
    EXPECT_EQ(enterHeaderTrailer(t), Entry::showMenu);
    EXPECT_FALSE(t.headerEnabled);
    EXPECT_EQ(t.headerMessage, "\r");
    EXPECT_TRUE(t.trailerEnabled);
    EXPECT_EQ(t.trailerMessage, "AB\r");
    EXPECT_EQ(rows(7), (std::vector<std::string>{
                           "The header message will be transmitted when entering transmit mode",
                           "Enter your header message:",
                           "",
                           "The trailer message will be transmitted when leaving transmit mode",
                           "Enter your trailer message:",
                           "AB",
                           "",
                       }));

    // Blanks are a message too: two of them enable the header. The comma asks for no redo, since a
    // whole line is read.
    type("  \r, x \r");
    enterHeaderTrailer(t);
    EXPECT_TRUE(t.headerEnabled);
    EXPECT_EQ(t.headerMessage, "  \r");
    EXPECT_EQ(t.trailerMessage, ", x \r");
}

TEST_F(Dialogs, ParmsWriteAsksFourItems) {
    writeBytes("PARMS.ARF", "old");
    type("y110\rM\r7\r2\r");
    EXPECT_EQ(writeParmsFile(t), Entry::showMenu);
    // The four replies become one line joined by commas, and the old content is replaced rather
    // than added to.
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

TEST_F(Dialogs, ParmsWriteKeepsRepliesAsItemsAndRedoes) {
    type("Y  1200  \rN,E\r\"E\"\r8\r1\r");
    writeParmsFile(t);
    EXPECT_EQ(readBytes("PARMS.ARF"), "1200,E,8,1\r\n");
    // Three blank rows, the speed and the refused parity come first, so the redo notice is on row
    // 5.
    EXPECT_EQ(rows(6)[5], "?Redo from start");

    // Four empty replies still give their three commas, which keep the count of items.
    type("Y\r\r\r\r");
    writeParmsFile(t);
    EXPECT_EQ(readBytes("PARMS.ARF"), ",,,\r\n");
}

// What the dialog accepts, Alt-F7 reads back as it was accepted.
TEST_F(Dialogs, ParmsRepliesReadBackAsAccepted) {
    struct Case {
        const char* name;
        std::string keys;  // after the "y"
        std::string asciiParams;
    };
    const std::string s255(255, '9'), s252(252, '9');
    // The written line carries no quotes, so a comma typed in quotes looks like a separator in it:
    // "N,E" as parity gives 1200,N,E,8,1, and the load has to give that same line back. In the
    // second case 252 nines, the comma and two quotes make 255 typed characters.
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
        // Marked stale so that replies remembered from the dialog cannot stand in for what the
        // file holds.
        t.parmSpeed = t.parmParity = t.parmDataBits = t.parmStopBits = "stale";
        t.pc.beeps = 0;
        loadParmsFile(t);
        EXPECT_EQ(t.asciiParams, c.asciiParams);
        EXPECT_EQ(t.pc.beeps, 0);
        EXPECT_TRUE(t.pc.keyboard.buffer.empty());
    }
}

TEST_F(Dialogs, ParmsQuestionShownAndAnyOtherKeyWritesNothing) {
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
    // rows() drops blanks at the end of a row, so the cell itself is read, at row times
    // screenColumns plus column.
    EXPECT_EQ(pageWritten(t.pc.video).cells[6 * screenColumns + 50].ch, ' ');
}

TEST_F(Dialogs, ParmsWriteFailureSaysSoAndWaitsForAKey) {
    ASSERT_EQ(mkdir("PARMS.ARF", 0755), 0);  // cannot be written, even by root
    // The last x answers "Hit any key"; without it the dialog would wait with nothing typed ahead.
    type("y1200\rN\r8\r1\rx");
    EXPECT_EQ(writeParmsFile(t), Entry::showMenu);
    EXPECT_EQ(rows(10)[7], "CAN'T OPEN `PARMS.ARF'");
    EXPECT_EQ(rows(10)[8], "Hit any key");
    EXPECT_EQ(t.pc.beeps, 1);
    EXPECT_TRUE(t.pc.keyboard.buffer.empty());
    EXPECT_FALSE(fileIsOpen(t.pc.dos, 3));
}

}  // namespace
