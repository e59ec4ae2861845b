// PARMS.ARF loaded by Alt-F7: the items, the padded speed, and a failed load.
#include <gtest/gtest.h>

#include "testfiles.h"
#include "testscreen.h"

#include <string>
#include <vector>

#include "line/parmsfile.h"
#include "line/serialline.h"
#include "state/terminalstate.h"

namespace {

using ParmsFile = DialogTest;

// Alt-F7: the file loaded, then ASCII mode with the line closed, also when the load fails.
TEST_F(ParmsFile, Load) {
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: no file
        std::string asciiParams;
        bool beep;
    };
    // Differs from what every file here yields, so a failed load shows as this text unchanged.
    const std::string before = " 150,M,7,1";
    // Speeds of two or three characters are padded on the left to four, so 75 becomes "  75" and
    // 110 becomes " 110". One, four or five characters stay as they are. Items after the \x1a byte
    // do not count, which leaves that case with three and makes it fail.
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
        // Removes the file of the case before, or "no file" would load it.
        unlink("PARMS.ARF");
        if (c.bytes != nullptr) writeBytes("PARMS.ARF", c.bytes);
        t.asciiParams = before;
        // Cleared each time, so the check below proves that this call switched the mode on.
        t.asciiMode = false;
        t.pc.beeps = 0;
        selectSpeed(t, SpeedSelection::AsciiSpecial);  // Alt-F7
        EXPECT_EQ(t.asciiParams, c.asciiParams);
        EXPECT_EQ(t.pc.beeps, c.beep ? 1 : 0);
        EXPECT_TRUE(t.asciiMode);
        EXPECT_FALSE(t.lineOpen);
        // Handle 3 has to be free again after a failed load as well as a good one.
        EXPECT_FALSE(fileIsOpen(t.pc.dos, 3));
    }
}

}  // namespace
