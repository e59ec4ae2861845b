/*
 * Checks the emulated PC screen memory at two levels: console output, which moves the cursor,
 * wraps and scrolls, and BIOS-style calls, which write cells in place. Both act on the page being
 * written and use the video's current colour or an attribute given to them. Alongside the cells, a
 * page records which rows changed and how one band of rows has scrolled, so that a terminal can
 * redraw only what it must. The later tests clear or preset these records before a write and
 * compare them afterwards.
 */
#include <gtest/gtest.h>

#include "testscreen.h"

#include <string>

#include "pc/video.h"

namespace {

// Reads the page on view, not the one written to, with rows from 0. Blanks at the end of a row are
// left out.
std::string rowText(const Video& video, int row) { return pageRow(pageShown(video), row); }

TEST(ConsoleOutput, WrapsAtColumn80AndScrollsAtTheBottom) {
    Video video;
    consoleClear(video);
    consoleWrite(video, std::string(80, 'a') + "b");
    EXPECT_EQ(rowText(video, 0), std::string(80, 'a'));
    EXPECT_EQ(rowText(video, 1), "b");
    EXPECT_EQ(pageWritten(video).cursorRow, 1);
    EXPECT_EQ(pageWritten(video).cursorColumn, 1);

    consoleClear(video);
    // The cursor starts in row 0, so 26 line ends would take it to row 26. The page ends at row
    // 24, hence two scrolls.
    for (int i = 0; i < 26; ++i) consoleWriteLine(video, "line " + std::to_string(i));
    // 26 lines and a final line end: the first two have scrolled away.
    EXPECT_EQ(rowText(video, 0), "line 2");
    EXPECT_EQ(rowText(video, 23), "line 25");
    EXPECT_EQ(rowText(video, 24), "");
    EXPECT_EQ(pageWritten(video).cursorRow, 24);
}

TEST(ConsoleOutput, WritesInTheCurrentColourAndClearsWithIt) {
    Video video;
    // Foreground 16 is black with the blink bit: background 7 gives 0x70, and blink adds 0x80.
    setColour(video, 16, 7);
    EXPECT_EQ(video.colour, 0xF0);
    // Rows and columns count from 1 here, so 25 and 12 are cell 24 * 80 + 11.
    consoleLocate(video, 25, 12);
    consoleWrite(video, "on ");
    // A reference, so the checks after the clear see the same page as it then stands.
    const VideoPage& page = pageShown(video);
    EXPECT_EQ(page.cells[24 * 80 + 11], (Cell{'o', 0xF0}));
    setColour(video, 7, 0);
    consoleClear(video);
    EXPECT_EQ(page.cells[24 * 80 + 11], (Cell{' ', 0x07}));
    EXPECT_EQ(page.cursorRow, 0);
}

TEST(VideoPages, PagesKeepTheirOwnCellsAndCursor) {
    Video video;
    // Selecting a page directs both the view and the writing to it.
    selectPage(video, 0);
    consoleWrite(video, "terminal");
    selectPage(video, 1);
    consoleClear(video);
    consoleWrite(video, "menu");
    EXPECT_EQ(rowText(video, 0), "menu");
    selectPage(video, 0);
    EXPECT_EQ(rowText(video, 0), "terminal");
    // Page 0 kept its cursor just after the eight letters, though page 1 was cleared and written
    // in between.
    EXPECT_EQ(pageWritten(video).cursorColumn, 8);
}

TEST(VideoPages, MonochromeHasOnePage) {
    Video video;
    video.monochrome = true;
    consoleWrite(video, "mono");
    // In monochrome, asking for page 1 changes nothing: view and writing stay on the single
    // memory.
    selectPage(video, 1);
    EXPECT_EQ(rowText(video, 0), "mono");
    EXPECT_EQ(&pageWritten(video), &video.monoMemory);
}

TEST(BiosServices, ScrollMovesOnlyTheRectangle) {
    Video video;
    // Fills the rows with A to Y so that each can be told apart after the scroll. The BIOS calls
    // count rows and columns from 0, unlike consoleLocate.
    for (int row = 0; row < 25; ++row) {
        biosSetCursor(video, row, 0);
        biosWriteCharAttr(video, static_cast<std::uint8_t>('A' + row), 0x70, 80);
    }
    // Rows 1 to 17 move up by one: B is lost, C arrives in row 1 and R in row 16. Row 17 is
    // blanked in the given attribute, while rows 0 and 18 lie outside and stay.
    biosScrollUp(video, 1, 0x07, 1, 0, 17, 79);
    EXPECT_EQ(rowText(video, 0), std::string(80, 'A'));
    EXPECT_EQ(rowText(video, 1), std::string(80, 'C'));
    EXPECT_EQ(rowText(video, 16), std::string(80, 'R'));
    EXPECT_EQ(rowText(video, 17), "");
    EXPECT_EQ(pageShown(video).cells[17 * 80].attr, 0x07);
    EXPECT_EQ(rowText(video, 18), std::string(80, 'S'));

    biosSetCursor(video, 3, 5);
    biosWriteChar(video, 'x');
    EXPECT_EQ(pageShown(video).cells[3 * 80 + 5], (Cell{'x', 0x70}));  // keeps its attribute
    EXPECT_EQ(pageWritten(video).cursorColumn, 5);                     // and the cursor stays
}

}  // namespace

// The terminal looks only at rows said to have changed: a write that leaves its row out
// would never be shown.
TEST(ChangedRows, EveryWriteMarksTheRowsItTouches) {
    struct Case {
        const char* what;
        void (*write)(Video&);
        RowSet rows;
    };
    // The run of 30 from column 70 has only ten cells left on the page, so it marks row 24 and
    // nothing beyond. A scroll over part of the width still marks its rows whole. Moving the
    // cursor, or writing what a cell already holds, marks nothing.
    const Case cases[] = {
        {"a character", [](Video& v) { biosSetCursor(v, 3, 79); biosWriteChar(v, 'A'); }, rowBit(3)},
        {"characters across a row end",
         [](Video& v) { biosSetCursor(v, 3, 79); biosWriteCharAttr(v, 'A', 0x70, 2); }, rowSpan(3, 4)},
        {"a character run", [](Video& v) { biosSetCursor(v, 24, 70); biosWriteChar(v, 'A', 30); }, rowBit(24)},
        {"a scroll", [](Video& v) { biosScrollUp(v, 1, 0x07, 2, 10, 17, 20); }, rowSpan(2, 17)},
        {"console text that wraps", [](Video& v) { consoleLocate(v, 10, 79); consoleWrite(v, "ABC"); }, rowSpan(9, 10)},
        {"console text that scrolls the page",
         [](Video& v) { consoleLocate(v, 25, 80); consoleWrite(v, "AB"); }, allRows},
        {"a clear", [](Video& v) { consoleClear(v); }, allRows},
        {"nothing", [](Video& v) { biosWriteChar(v, 'A', 0); biosSetCursor(v, 5, 5); }, 0},
        {"console text that is there already", [](Video& v) { consoleWrite(v, "   "); }, 0},
    };
    for (const Case& c : cases) {
        Video video;
        // Starts from no marks, so those found afterwards belong to the write under test.
        pageWritten(video).rowsChanged = 0;
        c.write(video);
        EXPECT_EQ(pageWritten(video).rowsChanged, c.rows) << c.what;
    }
}

TEST(ChangedRows, ShowingTheOtherPageMarksAllOfItsRows) {
    Video video;
    // With the page's own marks cleared, the ones found next can come only from the switch.
    video.colourPages[1].rowsChanged = 0;
    selectPage(video, 1);
    EXPECT_EQ(pageShown(video).rowsChanged, allRows);
    pageShown(video).rowsChanged = 0;
    selectPage(video, 1);
    EXPECT_EQ(pageShown(video).rowsChanged, 0u) << "the page already shown has nothing new";
}

TEST(ChangedRows, ThePageKnowsHowItsRowsMovedWhileOneBandScrolls) {
    struct Case {
        const char* what;
        void (*write)(Video&);
        ScrollHint hint;
    };
    // The hint is known, top, bottom, lines. Scrolls of the same full-width band add up, 1 and 2
    // making 3. A second band, part of the width, a clear or another page cannot be told as one
    // movement, so the hint becomes unknown.
    const Case cases[] = {
        {"text only", [](Video& v) { biosWriteChar(v, 'A', 5); }, {true, 0, 0, 0}},
        {"one band twice",
         [](Video& v) {
             biosScrollUp(v, 1, 0x07, 1, 0, 17, 79);
             biosScrollUp(v, 2, 0x07, 1, 0, 17, 79);
         },
         {true, 1, 17, 3}},
        {"two bands",
         [](Video& v) {
             biosScrollUp(v, 1, 0x07, 1, 0, 17, 79);
             biosScrollUp(v, 1, 0x07, 19, 0, 23, 79);
         },
         {}},
        {"part of the width", [](Video& v) { biosScrollUp(v, 1, 0x07, 1, 0, 17, 40); }, {}},
        {"a clear", [](Video& v) { consoleClear(v); }, {}},
        {"another page shown", [](Video& v) { selectPage(v, 1); }, {}},
    };
    for (const Case& c : cases) {
        Video video;
        // Both pages start with a known hint, so the last case proves that the switch itself gives
        // it up.
        video.colourPages[0].scrolled = ScrollHint{true};
        video.colourPages[1].scrolled = ScrollHint{true};
        c.write(video);
        const ScrollHint& got = pageShown(video).scrolled;
        EXPECT_EQ(got.known, c.hint.known) << c.what;
        // The band and its line count mean something only while the hint is known.
        if (got.known && c.hint.known) {
            EXPECT_EQ(got.top, c.hint.top) << c.what;
            EXPECT_EQ(got.bottom, c.hint.bottom) << c.what;
            EXPECT_EQ(got.lines, c.hint.lines) << c.what;
        }
    }
}
