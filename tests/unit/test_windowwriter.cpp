/*
 * Checks the two text windows that share the terminal screen with three status bars. Characters go
 * one by one to the upper or the lower window; each has its own cursor in the terminal state,
 * shown as a glyph in the cell where the next character will go. The tests follow that cursor
 * through wrapping, line ends, backspace and scrolling, and check that neither window disturbs the
 * bars or the other. The layout has to be drawn first, since it places both cursors. The last test
 * covers saving and restoring a monochrome screen.
 */
#include <gtest/gtest.h>

#include "testscreen.h"

#include <memory>
#include <string>

#include "screen/windowwriter.h"
#include "state/terminalstate.h"

namespace {

struct WindowWriter : TerminalTest {
    void SetUp() override { drawLayout(t); }

    // Rows and columns count from 0 here, as the window cursors do.
    const Cell& at(int row, int column) { return pageCell(pageShown(t.pc.video), row, column); }
    std::string rowText(int row) { return pageRow(pageShown(t.pc.video), row); }
    void upper(const std::string& text) {
        for (const char c : text) writeUpper(t, static_cast<std::uint8_t>(c));
    }
    void lower(const std::string& text) {
        for (const char c : text) writeLower(t, static_cast<std::uint8_t>(c));
    }
};

TEST_F(WindowWriter, LayoutHasThreeBarsAndEmptyWindows) {
    for (int row = 0; row < 25; ++row) {
        // Bars in rows 0, 18 and 24 leave rows 1 to 17 to the upper window and 19 to 23 to the
        // lower.
        const std::uint8_t attr = (row == 0 || row == 18 || row == 24) ? 0x70 : 0x07;
        EXPECT_EQ(at(row, 0), (Cell{' ', attr})) << row;
        EXPECT_EQ(at(row, 79), (Cell{' ', attr})) << row;
    }
    EXPECT_EQ(pageShown(t.pc.video).cursorRow, 24);
    EXPECT_EQ(t.upperWindow.cursorRow, 1);
    EXPECT_EQ(t.lowerWindow.cursorRow, 19);
}

TEST_F(WindowWriter, CharacterAndGlyph) {
    upper("A");
    EXPECT_EQ(at(1, 0), (Cell{'A', 0x07}));
    EXPECT_EQ(at(1, 1), (Cell{cursorGlyph, 0x07}));
    // Control characters are glyphs that advance like letters.
    upper(std::string{'\x07', '\x09', '\0', '\x0f'});
    EXPECT_EQ(at(1, 1).ch, 7);
    EXPECT_EQ(at(1, 2).ch, 9);
    EXPECT_EQ(at(1, 3).ch, 0);
    EXPECT_EQ(at(1, 4).ch, 15);
    EXPECT_EQ(t.upperWindow.cursorColumn, 5);
}

TEST_F(WindowWriter, EightiethCharacterStaysOnItsLine) {
    upper(std::string(80, 'x'));
    EXPECT_EQ(rowText(1), std::string(80, 'x'));
    // The wrap happens as the 80th character is written, not when an 81st arrives, so the glyph is
    // already on the next line.
    EXPECT_EQ(at(2, 0).ch, cursorGlyph);
    EXPECT_EQ(t.upperWindow.cursorRow, 2);
    EXPECT_EQ(t.upperWindow.cursorColumn, 0);
}

TEST_F(WindowWriter, CrThenLfLeavesAnEmptyLine) {
    // CR and LF each move down a line, so the pair skips row 2.
    upper("AB\r\nC");
    EXPECT_EQ(rowText(1), "AB");
    EXPECT_EQ(rowText(2), "");
    EXPECT_EQ(rowText(3), std::string("C") + '\x0f');
}

TEST_F(WindowWriter, BackspaceNeverLeavesTheLine) {
    lower("\b");
    EXPECT_EQ(at(19, 0).ch, cursorGlyph);
    EXPECT_EQ(t.lowerWindow.cursorColumn, 0);
    lower("abcde\b");
    EXPECT_EQ(rowText(19), std::string("abcd") + '\x0f');
    EXPECT_EQ(t.lowerWindow.cursorColumn, 4);
    lower("\n\b");  // at column 0 of the next line: the line above keeps its text
    EXPECT_EQ(rowText(19), "abcd");
    EXPECT_EQ(t.lowerWindow.cursorRow, 20);
}

TEST_F(WindowWriter, WindowsScrollAloneAndKeepTheBars) {
    drawLayout(t);
    biosSetCursor(t.pc.video, 0, 0);
    // Letters in the top bar make a scroll that reached it visible.
    biosWriteCharAttr(t.pc.video, 'S', 0x70, 80);
    lower("lower");
    // From row 1, sixteen line ends bring the cursor to row 17, the window's last.
    for (int i = 1; i <= 16; ++i) upper("line " + std::to_string(i) + "\n");
    EXPECT_EQ(rowText(1), "line 1");  // 16 line ends: no scroll yet
    upper("line 17\n");
    EXPECT_EQ(rowText(1), "line 2");
    EXPECT_EQ(rowText(16), "line 17");
    EXPECT_EQ(rowText(17), std::string(1, '\x0f'));
    EXPECT_EQ(rowText(0), std::string(80, 'S'));
    EXPECT_EQ(at(18, 0).attr, 0x70);
    EXPECT_EQ(rowText(19), std::string("lower") + '\x0f');

    lower("\n1\n2\n3\n");  // the fifth line end scrolls the lower window
    EXPECT_EQ(rowText(19), "lower");
    // The lower window has five rows, and the four line ends so far only reached row 23. This one
    // scrolls "lower" away.
    lower("4\n");
    EXPECT_EQ(rowText(19), "1");
    EXPECT_EQ(rowText(22), "4");
    EXPECT_EQ(at(24, 0).attr, 0x70);
}

TEST_F(WindowWriter, MovingDownKeepsTheTextOfTheLineEntered) {
    upper("first\nsecond");
    // Puts the cursor by hand at the end of the line above, with text already below it.
    t.upperWindow.cursorRow = 1;
    t.upperWindow.cursorColumn = 79;
    upper("z");  // wraps onto row 2 without clearing it
    // The new glyph replaces only the f. The one after "second" remains because the cursor was
    // moved without erasing it.
    EXPECT_EQ(rowText(2), std::string(1, '\x0f') + "econd" + '\x0f');
}

TEST_F(WindowWriter, MonochromeSaveAndRestoreIsByteForByte) {
    auto mono = std::make_unique<TerminalState>();
    // The flag is kept both in the terminal state and in its video, and the two are set together.
    mono->monochrome = mono->pc.video.monochrome = true;
    drawLayout(*mono);
    for (const char c : std::string("received\n")) writeUpper(*mono, static_cast<std::uint8_t>(c));
    const CellArray before = mono->pc.video.monoMemory.cells;
    saveMonoScreen(*mono);
    consoleClear(mono->pc.video);
    consoleWrite(mono->pc.video, "menu text");
    restoreMonoScreen(*mono);
    EXPECT_EQ(mono->pc.video.monoMemory.cells, before);
    writeUpper(*mono, 'X');
    // "received" and its line end left the cursor at the start of row 2, and the menu's console
    // output has not moved it.
    EXPECT_EQ(mono->pc.video.monoMemory.cells[2 * 80].ch, 'X');
}

}  // namespace
