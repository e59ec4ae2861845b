/*
 * Plays prepared keys into lineInput and itemInput and compares the text they return with the
 * screen, the cursor and the beep count; lineItem is checked on plain strings. The keys are stored
 * in the keyboard before the call, so a script holds one enter for each line that will be read.
 * Keyboard, screen and insert state belong to the terminal of the fixture and carry over from one
 * call to the next within a test.
 */
#include <gtest/gtest.h>

#include "testscreen.h"

#include <string>
#include <vector>

#include "app/lineinput.h"
#include "state/terminalstate.h"

namespace {

const KeyText enter = "\r";
const KeyText backspace = "\b";
const KeyText escape = "\x1b";
const KeyText home = extendedKey(71);
const KeyText left = extendedKey(75);
const KeyText right = extendedKey(77);
const KeyText end = extendedKey(79);
const KeyText insert = extendedKey(82);
const KeyText del = extendedKey(83);
const KeyText f1 = extendedKey(59);

struct LineInput : TerminalTest {
    void SetUp() override { consoleClear(t.pc.video); }

    // Ordinary keys may be given as a text of several, one key per byte.
    void press(const std::vector<KeyText>& keys) {
        for (const KeyText& key : keys) {
            // A text starting with a zero byte is stored whole, so an extended key stays one key,
            // while "abc" is stored as three.
            if (key.size() > 1 && key[0] != '\0')
                for (const char c : key) keyboardStore(t.pc.keyboard, KeyText(1, c));
            else
                keyboardStore(t.pc.keyboard, key);
        }
    }
    std::string row(int row0) { return pageRow(pageWritten(t.pc.video), row0); }
    std::pair<int, int> cursor() {
        const VideoPage& page = pageWritten(t.pc.video);
        return {page.cursorRow, page.cursorColumn};
    }
};

TEST_F(LineInput, EditingKeys) {
    struct Case {
        const char* name;
        std::vector<KeyText> keys;
        std::string line;
    };
    // The cursor position decides the result: after "abcd" and two lefts it stands on c, so
    // backspace takes the b and leaves "acd".
    const Case cases[] = {
        {"kept as typed", {"  a, \"b\" ,c "}, "  a, \"b\" ,c "},
        {"backspace", {"abc", backspace, "d"}, "abd"},
        {"backspace at the start", {backspace, "a"}, "a"},
        {"backspace inside", {"abcd", left, left, backspace}, "acd"},
        {"overwrite by default", {"abc", left, left, "X"}, "aXc"},
        {"insert toggled on", {"abc", left, left, insert, "XY"}, "aXYbc"},
        {"insert toggled off again", {"abc", left, insert, insert, "X"}, "abX"},
        {"home and end", {"abc", home, "X", end, "d"}, "Xbcd"},
        {"right stops at the end", {"ab", home, right, right, right, "c"}, "abc"},
        {"left stops at the start", {"ab", left, left, left, "X"}, "Xb"},
        {"delete", {"abc", home, del}, "bc"},
        {"delete at the end", {"abc", del}, "abc"},
        {"escape erases", {"abc", left, escape, "d"}, "d"},
        {"tab kept", {"a\tb"}, "a\tb"},
        {"other control keys ignored", {"a\x01\x1a\nb"}, "ab"},
        {"other extended keys ignored", {"a", f1, extendedKey(72), "b"}, "ab"},
        {"code page 437 bytes", {"\x80\xe1\xff"}, "\x80\xe1\xff"},
        {"enter alone", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The insert state survives a line, so without this reset a case would depend on the one
        // before it.
        t.pc.keyboard.insertOn = false;
        t.pc.beeps = 0;
        consoleClear(t.pc.video);
        consoleWriteLine(t.pc.video, "above");
        press(c.keys);
        press({enter});
        EXPECT_EQ(lineInput(t, "> "), c.line);
        const std::string shown = "> " + c.line;
        // The expected row loses its trailing spaces, so the empty line shows as ">". The tab case
        // expects the tab to fill one cell.
        EXPECT_EQ(row(1), shown.substr(0, shown.find_last_not_of(' ') + 1));
        EXPECT_EQ(row(0), "above");
        EXPECT_EQ(cursor(), std::make_pair(2, 0));
        EXPECT_EQ(t.pc.beeps, 0);
    }
}

TEST_F(LineInput, InsertStateOutlivesTheLine) {
    // The first line is only the toggle and enter. The second then inserts X before "abc" instead
    // of overwriting the a.
    press({insert, enter, "abc", home, "X", enter});
    lineInput(t, "");
    EXPECT_EQ(lineInput(t, ""), "Xabc");
    EXPECT_TRUE(t.pc.keyboard.insertOn);
}

TEST_F(LineInput, AtMost255Characters) {
    const std::string full(255, 'x');
    press({full, "y", enter});
    EXPECT_EQ(lineInput(t, ""), full);
    // The beep is for the y, the 256th character, which is refused.
    EXPECT_EQ(t.pc.beeps, 1);

    // Overwriting keeps the length; inserting would not.
    press({full, home, "y", insert, "z", enter});
    EXPECT_EQ(lineInput(t, ""), "y" + full.substr(1));
    // The count runs on from the first line: y replaces an x silently, then z in insert mode is
    // refused with the second beep.
    EXPECT_EQ(t.pc.beeps, 2);
}

TEST_F(LineInput, WrapsAndScrollsAtTheBottom) {
    consoleLocate(t.pc.video, 11, 1);
    consoleWrite(t.pc.video, "marker");
    consoleLocate(t.pc.video, 25, 1);
    // With the two characters of the prompt, the 78 a's fill one row of 80, the b's the next, and
    // the c's take 42 cells of a third.
    const std::string typed = std::string(78, 'a') + std::string(80, 'b') + std::string(42, 'c');
    // Backspace on the second row pulls the third row's first character back across the wrap.
    press({typed, home});
    // From the first a, 79 rights lead to the second b, so backspace removes the first b.
    for (int i = 0; i < 79; ++i) press({right});
    press({backspace, enter});
    const std::string line = lineInput(t, "? ");
    EXPECT_EQ(line, std::string(78, 'a') + std::string(79, 'b') + std::string(42, 'c'));
    // Two scrolls while typing, one for the line end.
    EXPECT_EQ(row(7), "marker");
    // Input began on the bottom row, index 24, and three scrolls lift it to 21. The marker goes
    // from index 10 to 7 likewise.
    EXPECT_EQ(row(21), "? " + std::string(78, 'a'));
    EXPECT_EQ(row(22), std::string(79, 'b') + "c");
    EXPECT_EQ(row(23), std::string(41, 'c'));
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(cursor(), std::make_pair(24, 0));
}

TEST_F(LineInput, CursorShownWhileTypingThenAsBefore) {
    // Starts hidden, since a cursor already shown would pass without being restored.
    t.pc.video.cursorShown = false;
    press({"a", enter});
    lineInput(t, "");
    EXPECT_FALSE(t.pc.video.cursorShown);
}

TEST(LineItem, Rules) {
    struct Case {
        std::string line;
        std::optional<std::string> item;  // empty: "?Redo from start"
    };
    // A quote counts only as the first character after the blanks. Once it is closed, only spaces
    // and tabs may follow.
    const Case cases[] = {
        {"", ""},
        {"   \t ", ""},
        {"name", "name"},
        {" \t name  ", "name"},
        {"two words ", "two words"},
        {"name \t", "name \t"},  // only spaces are trimmed from an unquoted item
        {"a\"b", "a\"b"},
        {"a,b", std::nullopt},
        {"a,", std::nullopt},
        {",", std::nullopt},
        {" , ", std::nullopt},
        {"\"a,b\"", "a,b"},
        {"  \"  padded  \" \t ", "  padded  "},
        {"\"to the end, unclosed  ", "to the end, unclosed  "},
        {"\"\"", ""},
        {"\"ab\"c", std::nullopt},
        {"\"ab\",c", std::nullopt},
        {"\"ab\" \"c\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(lineItem(c.line), c.item);
    }
}

TEST_F(LineInput, ItemInputAsksAgainUntilOneItem) {
    // The comma makes the first line two items, so it is refused; the quotes make the second line
    // one.
    press({" a, b", enter, "\"a, b\"  ", enter});
    EXPECT_EQ(itemInput(t, "Speed ", true), "a, b");
    EXPECT_EQ(row(0), "Speed ?  a, b");
    EXPECT_EQ(row(1), "?Redo from start");
    EXPECT_EQ(row(2), "Speed ? \"a, b\"");
    EXPECT_EQ(cursor(), std::make_pair(3, 0));

    press({"x", enter});
    // With false the prompt stands as given, without the "? " added above.
    EXPECT_EQ(itemInput(t, "Name: ", false), "x");
    EXPECT_EQ(row(3), "Name: x");
}

}  // namespace
