// The look-back of the upper window: the ring of lines, what feeds it (scrolling and Alt-F10),
// the view over the window with its marker, and that the live screen after a view is cell
// for cell what it would have been without one.
#include <gtest/gtest.h>

#include "testscreen.h"

#include <string>

#include "receive/receivekeys.h"
#include "screen/history.h"
#include "screen/statuslines.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"

namespace {

const KeyText pgUp = extendedKey(73), pgDn = extendedKey(81), home = extendedKey(71), end = extendedKey(79);

// A fresh run on the receive screen.
void startScreen(TerminalState& t) {
    setStartUpDefaults(t);
    drawLayout(t);
    drawReceiveScreen(t);
}

// Lines "L1" ... numbered from `first`, each ended by LF, into the upper window.
void receiveLines(TerminalState& t, int first, int last) {
    // Since each line ends with LF, the mark then stands on an empty line of its own. Once the
    // 17-row window is full, n lines leave 16 of them in view and n - 16 in the history.
    for (int n = first; n <= last; ++n)
        for (const char c : "L" + std::to_string(n) + "\n") writeUpper(t, static_cast<std::uint8_t>(c));
}

// Compares characters only. Attributes are ignored, and trailing blanks are cut so that a short
// line equals its plain text.
std::string lineText(const HistoryLine& line) {
    std::string text;
    for (const Cell& cell : line) text += static_cast<char>(cell.ch);
    return withoutTrailingBlanks(text);
}

// What the user sees, overlay included. `cells` refers either to `scratch` or straight to the page
// inside `video`, so a Screen must not outlive its Video, and a copied one would still refer to
// the first one's cells. Take a new Screen after any change instead of reusing an old one.
// `scratch` is declared first because the initializer of `cells` uses it.
struct Screen {
    CellArray scratch{};
    const CellArray& cells;
    explicit Screen(const Video& video) : cells(shownCells(video, scratch)) {}
    const Cell& at(int row, int column) const { return cells[static_cast<std::size_t>(row * screenColumns + column)]; }
    std::string row(int r) const {
        std::string text;
        for (int column = 0; column < screenColumns; ++column) text += static_cast<char>(at(r, column).ch);
        return withoutTrailingBlanks(text);
    }
};

struct HistoryView : TerminalTest {
    void SetUp() override { startScreen(t); }
    void press(const KeyText& key) { handleReceiveKey(t, key); }
    // The first line the screen shows in the upper window, and its last.
    std::pair<std::string, std::string> shownLines() const {
        // The upper window is rows 1 to 17. Row 18 below it is the bar that carries the marker.
        const Screen screen(t.pc.video);
        return {screen.row(1), screen.row(17)};
    }
};

TEST(HistoryRing, KeepsTheLastLinesOfTheRunAsCells) {
    History history;
    HistoryLine line{};
    // 25 lines more than the ring holds, so numbers 0 to 24 must have been overwritten.
    const long long total = static_cast<long long>(historyCapacity) + 25;
    for (long long n = 0; n < total; ++n) {
        // The character repeats after 26 lines and the attribute after 7, so the pair repeats only
        // after 182 lines and a read that is off by a few lines shows up.
        line[0] = Cell{static_cast<std::uint8_t>('A' + n % 26), static_cast<std::uint8_t>(n % 7 + 1)};
        historyAdd(history, line);
    }
    EXPECT_EQ(history.added, total);
    EXPECT_EQ(history.ring.size(), historyCapacity) << "bounded";
    ASSERT_EQ(historyOldest(history), 25);
    // Lines are asked for by their number since the start of the run, not by their place in the
    // ring: the oldest kept, the one after it, one from the middle and the newest.
    for (const long long n : {25LL, 26LL, total / 2, total - 1}) {
        const Cell expected{static_cast<std::uint8_t>('A' + n % 26), static_cast<std::uint8_t>(n % 7 + 1)};
        EXPECT_EQ(historyLine(history, n)[0], expected) << n;
    }
}

TEST_F(HistoryView, ScrolledLinesGoIntoTheHistoryWithoutTheMark) {
    receiveLines(t, 1, 40);
    ASSERT_EQ(t.history.added, 24) << "16 lines and the empty line of the mark stay in the window";
    for (long long n = 0; n < 24; ++n) EXPECT_EQ(lineText(historyLine(t.history, n)), "L" + std::to_string(n + 1));
    // A line that wraps at column 80 goes in as its 80 cells.
    for (int i = 0; i < 17 * 80; ++i) writeUpper(t, 'x');
    // 17 full rows of x scroll the window 17 times. L25 to L40 leave first, as 16 lines, and the
    // 17th to go is the first row of x.
    EXPECT_EQ(lineText(historyLine(t.history, t.history.added - 1)), std::string(80, 'x'));
}

TEST_F(HistoryView, KeysMoveTheViewAndTheMarkerTellsHowFarBack) {
    receiveLines(t, 1, 100);  // lines 1 to 84 scrolled out; 85 to 100 in the window
    ASSERT_EQ(t.history.added, 84);
    // The page is what the program itself writes; the view lies over it as an overlay. This copy
    // must still match after every key below.
    const CellArray page = pageWritten(t.pc.video).cells;
    // The steps build on each other, so their order matters. `marker` counts how many lines the
    // top of the view lies above the top of the live window: L69 against L85 gives -16. A page is
    // 16 lines, one less than the window, so the old top line L85 becomes the bottom line.
    struct Step {
        const char* name;
        KeyText key;
        bool shown;
        std::string first, last, marker;
    } const steps[] = {
        {"PgUp: one window less a line", pgUp, true, "L69", "L85", "HISTORY -16  PgUp PgDn Home End"},
        {"PgUp again", pgUp, true, "L53", "L69", "HISTORY -32  PgUp PgDn Home End"},
        {"PgDn", pgDn, true, "L69", "L85", "HISTORY -16  PgUp PgDn Home End"},
        {"Home: the first line", home, true, "L1", "L17", "HISTORY -84  PgUp PgDn Home End"},
        {"PgUp at the oldest stays", pgUp, true, "L1", "L17", "HISTORY -84  PgUp PgDn Home End"},
        {"PgDn", pgDn, true, "L17", "L33", "HISTORY -68  PgUp PgDn Home End"},
        {"End: live", end, false, "L85", "\x0f", ""},
        {"Home again", home, true, "L1", "L17", "HISTORY -84  PgUp PgDn Home End"},
        {"PgDn to the live end", pgDn, true, "L17", "L33", "HISTORY -68  PgUp PgDn Home End"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        press(step.key);
        EXPECT_EQ(t.history.shown, step.shown);
        EXPECT_EQ(shownLines(), std::make_pair(step.first, step.last));
        const Screen screen(t.pc.video);
        const std::string bar = screen.row(18);
        // The marker starts at column 20, after the mode label and 14 blanks. In the live view the
        // label stands alone.
        EXPECT_EQ(bar, step.shown ? modeLabel(t) + std::string(14, ' ') + step.marker : withoutTrailingBlanks(modeLabel(t)));
        if (step.shown) {
            // The marker has an attribute of its own on exactly its own cells. "HISTORY -16  PgUp
            // PgDn Home End" is 31 characters, so columns 20 to 50 are 0xF0 while 19 and 51 keep
            // the bar's 0x70.
            for (int column = 20; column < 20 + static_cast<int>(step.marker.size()); ++column)
                EXPECT_EQ(screen.at(18, column).attr, 0xF0) << column;
            EXPECT_EQ(screen.at(18, 19).attr, 0x70);
            EXPECT_EQ(screen.at(18, 20 + static_cast<int>(step.marker.size())).attr, 0x70);
        }
        EXPECT_EQ(pageWritten(t.pc.video).cells, page) << "the page is never written";
    }
    // The last step left L17 on top, and four pages of 16 lines lead to L81.
    for (int i = 0; i < 4; ++i) press(pgDn);
    EXPECT_TRUE(t.history.shown);
    EXPECT_EQ(shownLines().first, "L81");
    // A fifth page would start at L97, beyond the window's first line L85, so the view ends.
    press(pgDn);
    EXPECT_FALSE(t.history.shown) << "PgDn that reaches the window is the live view";
    EXPECT_EQ(Screen(t.pc.video).cells, page);
}

TEST_F(HistoryView, NothingToLookBackOnLeavesTheLiveScreen) {
    // Five lines and the mark do not fill the window, so nothing has scrolled out and none of the
    // keys may open a view.
    receiveLines(t, 1, 5);
    const CellArray page = pageWritten(t.pc.video).cells;
    for (const KeyText& key : {pgUp, home, pgDn, end}) {
        press(key);
        EXPECT_FALSE(t.history.shown);
        EXPECT_FALSE(overlayActive(t.pc.video));
    }
    EXPECT_EQ(pageWritten(t.pc.video).cells, page);
}

TEST_F(HistoryView, ReceptionGoesOnUnderTheViewAndTheViewStays) {
    receiveLines(t, 1, 60);
    // 44 lines have scrolled out, so the view starts 16 lines above L45, at L29.
    press(pgUp);
    const auto lines = shownLines();
    receiveLines(t, 61, 70);
    EXPECT_EQ(shownLines(), lines) << "the text being read does not move";
    // The distance grows with each line that scrolls out: 54 are out now and the view still starts
    // at number 28, which makes 26.
    EXPECT_EQ(Screen(t.pc.video).row(18).substr(20), "HISTORY -26  PgUp PgDn Home End");
    EXPECT_EQ(pageRow(pageWritten(t.pc.video), 16), "L70") << "the page takes what arrives";
    press(pgDn);
    EXPECT_EQ(shownLines().first, "L45");
}

TEST_F(HistoryView, LinesLeavingTheRingWhileShownStayInTheView) {
    receiveLines(t, 1, 100);
    press(home);
    receiveLines(t, 101, 10100);  // the ring has let go of lines 1 to 84 and more
    // Numbers start at 0 for L1, so a plain page down from there would land on number 16. That
    // line must already be gone for the next PgDn to test the jump to the oldest one.
    ASSERT_GT(historyOldest(t.history), 17);
    EXPECT_EQ(shownLines(), std::make_pair(std::string("L1"), std::string("L17")));
    EXPECT_EQ(Screen(t.pc.video).row(18).substr(20), "HISTORY -10084  PgUp PgDn Home End");
    press(pgDn);  // on from the oldest line still kept
    const std::string oldest = "L" + std::to_string(historyOldest(t.history) + 1);
    EXPECT_EQ(shownLines().first, oldest);
    press(home);
    EXPECT_EQ(shownLines().first, oldest);
}

// The same reception and keys with and without browsing in between give the same screen.
TEST_F(HistoryView, TheLiveScreenAfterAViewIsAsWithoutIt) {
    struct Case {
        const char* name;
        KeyText last;
    } const cases[] = {
        {"a typed key", KeyText(1, 'A')},
        {"Up arrow, which does nothing", extendedKey(72)},
        {"F1", extendedKey(59)},
        {"Alt-F10", extendedKey(113)},
        {"End", end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plain = std::make_unique<TerminalState>();
        auto browsed = std::make_unique<TerminalState>();
        startScreen(*plain);
        startScreen(*browsed);
        for (TerminalState* s : {plain.get(), browsed.get()}) receiveLines(*s, 1, 50);
        // Only one of the two browses. With 34 lines scrolled out, Home and PgDn leave the view at
        // L17, still open, as the check below requires.
        for (const KeyText& key : {pgUp, pgUp, home, pgDn}) handleReceiveKey(*browsed, key);
        ASSERT_TRUE(browsed->history.shown);
        for (TerminalState* s : {plain.get(), browsed.get()}) {
            receiveLines(*s, 51, 77);
            handleReceiveKey(*s, c.last);
        }
        // Whatever the last key is, it closes the view and still does its normal work, so the
        // type-ahead and the history count must match too. Alt-F10 adds the cleared lines to both
        // histories.
        EXPECT_FALSE(browsed->history.shown);
        EXPECT_FALSE(overlayActive(browsed->pc.video));
        EXPECT_EQ(pageWritten(browsed->pc.video).cells, pageWritten(plain->pc.video).cells);
        EXPECT_EQ(Screen(browsed->pc.video).cells, pageWritten(plain->pc.video).cells);
        EXPECT_EQ(browsed->typeAhead, plain->typeAhead);
        EXPECT_EQ(browsed->ignoreCr, plain->ignoreCr);
        EXPECT_EQ(browsed->history.added, plain->history.added);
    }
}

TEST_F(HistoryView, AltF10KeepsTheClearedWindowsLines) {
    receiveLines(t, 1, 20);
    for (const char c : std::string("PART")) writeUpper(t, static_cast<std::uint8_t>(c));
    press(extendedKey(113));
    // L1 to L4 scrolled out earlier; clearing adds the 17 rows L5 to L20 and PART.
    ASSERT_EQ(t.history.added, 21);
    EXPECT_EQ(lineText(historyLine(t.history, 19)), "L20");
    EXPECT_EQ(lineText(historyLine(t.history, 20)), "PART") << "the unfinished line, without its mark";
    // The window is not full: the view shows complete lines only, not the one being written.
    for (const char c : std::string("NOW")) writeUpper(t, static_cast<std::uint8_t>(c));
    // The view starts 16 lines back from 21, at number 5, which is L6. PART is the last complete
    // line, so row 17 stays blank until NOW gets its LF.
    press(pgUp);
    const Screen screen(t.pc.video);
    EXPECT_EQ(screen.row(1), "L6");
    EXPECT_EQ(screen.row(16), "PART");
    EXPECT_EQ(screen.row(17), "");
    writeUpper(t, '\n');
    EXPECT_EQ(Screen(t.pc.video).row(17), "NOW") << "complete now, with no line scrolled out";
    press(end);
    EXPECT_EQ(Screen(t.pc.video).row(2), "\x0f");
    // Cleared just after a line end: no empty line for the mark.
    press(extendedKey(113));
    EXPECT_EQ(t.history.added, 22);
    EXPECT_EQ(lineText(historyLine(t.history, 21)), "NOW");
}

TEST(VideoOverlay, CoversOnlyItsCellsAndLiftsToThePage) {
    Video video;
    consoleWrite(video, std::string(160, 'p'));
    const Cell cells[] = {{'a', 0x70}, {'b', 0x71}};
    // The count of 5 is more than the array holds. Only columns 78 and 79 are left in the row, and
    // the clipping keeps the read within the two cells.
    overlayCover(video, 1, 78, cells, 5);  // clipped at the row's end
    CellArray scratch{};
    const CellArray& shown = shownCells(video, scratch);
    EXPECT_EQ(shown[80 + 77], (Cell{'p', 0x07}));
    EXPECT_EQ(shown[80 + 78], cells[0]);
    EXPECT_EQ(shown[80 + 79], cells[1]);
    EXPECT_EQ(video.overlay.rowsWhole, 0u);
    EXPECT_EQ(pageShown(video).cells[80 + 78], (Cell{'p', 0x07}));
    // Cleared so that the check below sees only the rows marked by the lift.
    video.overlay.rowsChanged = 0;
    overlayLift(video);
    EXPECT_FALSE(overlayActive(video));
    EXPECT_EQ(video.overlay.rowsChanged, rowBit(1)) << "the lifted row is drawn again";
    // Compares addresses: without an overlay the page itself is handed out, not a copy in
    // `scratch`.
    EXPECT_EQ(&shownCells(video, scratch), &pageShown(video).cells);
}

}  // namespace
