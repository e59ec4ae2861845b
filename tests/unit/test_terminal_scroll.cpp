// The renderer's scrolling and its held write mark, checked by replaying what it sends into
// a small model of a terminal and comparing the model's screen with the page cell by cell,
// on terminals with and without a scroll region, back-colour erase and colours.
#include "pc/pchost.h"
#include "host/system.h"
#include "host/terminal.h"
#include "testpty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <pty.h>
#include <random>
#include <unistd.h>

#include "host/cp437.h"
#include "pc/pc.h"

namespace {

// --- A terminal model: cursor moves, scroll region, line feed, insert/delete line, SGR -----
struct Look {
    int fg = -1, bg = -1;  // ANSI colour, -1 default; fg 8-15 are the bright ones
    bool bold = false, blink = false, reverse = false;
};

// One character cell as the model shows it. The text is a whole UTF-8 character, so it can be
// compared directly with what cp437Utf8 gives for a page cell.
struct ModelCell {
    std::string text = " ";
    Look look;
};

// The model keeps its cursor, region and colours from one feed to the next, as a terminal does, so
// a test must feed it the output from terminalStart on, in order and without gaps. Its 25 by 80
// cells match the window size given to openpty.
struct Model {
    int rows = 25, columns = 80;
    bool bce = false;  // erased and scrolled-in cells take the set background
    std::vector<ModelCell> cells = std::vector<ModelCell>(25 * 80);
    int row = 0, column = 0;
    // Set when a glyph lands in the last column: the cursor stays there and the wrap happens just
    // before the next glyph. This is why a row can be filled to its end, the bottom one included,
    // without scrolling.
    bool wrapPending = false;
    // The scroll region, zero-based with both ends included.
    int top = 0, bottom = 24;
    Look look;
    std::string pending;  // an escape sequence or UTF-8 character cut by a read

    // Only the background is carried into an erased cell. Without bce it stays -1, which looksLike
    // does not take for black, so a renderer that trusts erasing on such a terminal fails the
    // comparison.
    ModelCell blank() const {
        ModelCell cell;
        if (bce) cell.look.bg = look.bg;
        return cell;
    }
    ModelCell& at(int r, int c) { return cells[static_cast<std::size_t>(r * columns + c)]; }
    // Rows are copied from the top down, so that each one is read before it is overwritten. With
    // from equal to to nothing is copied and that one row is blanked.
    void scrollUp(int from, int to) {
        for (int r = from; r < to; ++r)
            for (int c = 0; c < columns; ++c) at(r, c) = at(r + 1, c);
        for (int c = 0; c < columns; ++c) at(to, c) = blank();
    }
    // The mirror of scrollUp: copying runs from the bottom up, again so that no row is overwritten
    // before it has been read.
    void scrollDown(int from, int to) {
        for (int r = to; r > from; --r)
            for (int c = 0; c < columns; ++c) at(r, c) = at(r - 1, c);
        for (int c = 0; c < columns; ++c) at(from, c) = blank();
    }
    // Scrolling happens only on the region's bottom row. Below the region the cursor still steps
    // down, and on the screen's last row it stays put. The column is kept, so going to the start
    // of a line takes a carriage return too.
    void lineFeed() {
        if (row == bottom) scrollUp(top, bottom);
        else if (row < rows - 1) ++row;
    }
    // Parameters are applied from left to right onto the current look, so a 0 wipes what came
    // before it in the same sequence. Numbers not listed here leave the look alone.
    void sgr(const std::vector<int>& params) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int p = params[i];
            if (p == 0) look = Look{};
            else if (p == 1) look.bold = true;
            else if (p == 5) look.blink = true;
            else if (p == 4) look.blink = true;  // underline stands in for blink
            else if (p == 7) look.reverse = true;
            else if (p >= 30 && p <= 37) look.fg = p - 30;
            else if (p >= 90 && p <= 97) look.fg = p - 90 + 8;
            else if (p >= 40 && p <= 47) look.bg = p - 40;
            else if (p == 39) look.fg = -1;
            else if (p == 49) look.bg = -1;
            else if ((p == 38 || p == 48) && i + 2 < params.size()) {
                (p == 38 ? look.fg : look.bg) = params[i + 2];
                // Steps over the two numbers that belong to the 38 or 48: for 38;5;12 the
                // foreground becomes 12 and neither the 5 nor the 12 is read as an attribute of
                // its own, where the 5 would have meant blink.
                i += 2;
            }
        }
    }
    // The body is what follows ESC and the bracket, with the final byte still on it, so "24;80H"
    // arrives with H last. Feed calls this only once that final byte has been read, so the body is
    // not empty.
    void csi(const std::string& body) {
        const char final = body.back();
        const bool isPrivate = !body.empty() && body[0] == '?';
        std::vector<int> params;
        std::string number;
        for (std::size_t i = isPrivate ? 1 : 0; i + 1 < body.size(); ++i) {
            if (body[i] == ';') {
                params.push_back(number.empty() ? 0 : std::stoi(number));
                number.clear();
            } else {
                number += body[i];
            }
        }
        // The number before the final byte has no semicolon after it and is stored here. An absent
        // one counts as 0, so a bare "H" gives one parameter and params[0] exists for each
        // sequence.
        params.push_back(number.empty() ? 0 : std::stoi(number));
        const int first = params[0];
        // Returning before wrapPending is cleared means that hiding or showing the cursor between
        // two glyphs does not lose a wrap that is due.
        if (isPrivate || final == 'h' || final == 'l') return;  // cursor shown or hidden
        wrapPending = false;
        switch (final) {
            case 'H':
                // Addresses are one-based in the sequence and zero-based here, and a 0 or a
                // missing number means 1: "2;18H" is row 1, column 17, and a bare "H" is the top
                // left corner.
                row = std::max(first, 1) - 1;
                column = (params.size() > 1 ? std::max(params[1], 1) : 1) - 1;
                break;
            case 'G': column = std::max(first, 1) - 1; break;
            case 'A': row = std::max(row - std::max(first, 1), 0); break;
            case 'B': row = std::min(row + std::max(first, 1), rows - 1); break;
            case 'C': column = std::min(column + std::max(first, 1), columns - 1); break;
            case 'D': column = std::max(column - std::max(first, 1), 0); break;
            case 'J':
                // The parameter is not looked at: erasing runs from the cursor to the end of the
                // screen, which covers the whole screen when the cursor has been sent home first.
                for (int r = row; r < rows; ++r)
                    for (int c = (r == row ? column : 0); c < columns; ++c) at(r, c) = blank();
                break;
            case 'm': sgr(params); break;
            case 'r':
                // "2;18r" makes rows 1 to 17 the region, the upper window of Page. A missing or
                // zero second number means the last row, so a bare "r" gives 0 and 24, the values
                // the tests expect after settling.
                top = std::max(first, 1) - 1;
                bottom = (params.size() > 1 && params[1] > 0 ? params[1] : rows) - 1;
                // Setting the region also sends the cursor home, so whoever sets it must address
                // the cursor again before printing.
                row = column = 0;
                break;
            case 'M':
                // Deleting lines outside the region does nothing. Inside it, the rows from the
                // cursor down to the region's bottom move up, and rows above the cursor or below
                // the region stay.
                if (row >= top && row <= bottom)
                    for (int i = 0; i < std::max(first, 1); ++i) scrollUp(row, bottom);
                column = 0;
                break;
            case 'L':
                if (row >= top && row <= bottom)
                    for (int i = 0; i < std::max(first, 1); ++i) scrollDown(row, bottom);
                column = 0;
                break;
            // An unknown sequence fails the test. Ignoring it would let the model drift from what
            // a real terminal shows and blame the difference on some later cell.
            default: ADD_FAILURE() << "the model does not know CSI " << body;
        }
    }
    void print(const std::string& glyph) {
        // The wrap left over from the last column is carried out first, and it can scroll: after a
        // glyph at row 24, column 79 the screen is unmoved, and one more glyph moves it up by a
        // row.
        if (wrapPending) {
            column = 0;
            lineFeed();
            wrapPending = false;
        }
        at(row, column) = ModelCell{glyph, look};
        if (column == columns - 1) wrapPending = true;
        else ++column;
    }
    // Reads can end anywhere, so the new bytes join what the last call left over. A sequence or
    // character that is not complete breaks out of the loop, and the erase at the end removes only
    // what was used.
    void feed(const std::string& bytes) {
        pending += bytes;
        std::size_t i = 0;
        while (i < pending.size()) {
            const auto c = static_cast<unsigned char>(pending[i]);
            if (c == 0x1b) {
                if (i + 1 >= pending.size()) break;
                const char kind = pending[i + 1];
                if (kind == '[') {
                    std::size_t end = i + 2;
                    while (end < pending.size() && (pending[end] < 0x40 || pending[end] > 0x7e)) ++end;
                    // No final byte yet, so the sequence stays in pending from its ESC on and is
                    // parsed again from there when more has come.
                    if (end >= pending.size()) break;
                    // The length takes in the final byte but not the ESC and bracket: for an
                    // ESC[24;80H at i = 0, end is 7 and the six characters "24;80H" are passed on.
                    csi(pending.substr(i + 2, end - i - 1));
                    i = end + 1;
                } else if (kind == '(' || kind == ')' || kind == '%') {
                    if (i + 2 >= pending.size()) break;
                    // These sequences choose a character set and are three bytes long. The model
                    // skips them without switching sets, so the text must come as ASCII or UTF-8.
                    i += 3;
                } else {
                    ADD_FAILURE() << "the model does not know ESC " << kind;
                    i += 2;
                }
            } else if (c == '\r') {
                column = 0;
                wrapPending = false;
                ++i;
            } else if (c == '\n') {
                lineFeed();
                wrapPending = false;
                ++i;
            } else if (c == '\b') {
                column = std::max(column - 1, 0);
                wrapPending = false;
                ++i;
            } else if (c < 0x20) {
                ++i;  // SI, SO, BEL
            } else {
                // The lead byte tells how long the character is: 0xe2, with which the box-drawing
                // characters begin, is at least 0xe0 and below 0xf0, so three bytes are taken as
                // one glyph.
                const std::size_t length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
                if (i + length > pending.size()) break;
                print(pending.substr(i, length));
                i += length;
            }
        }
        pending.erase(0, i);
    }
};

// How the page's attribute must look: colours as the PC numbers them, brightness, blink.
bool looksLike(const Look& look, std::uint8_t attr, bool colour, bool space) {
    // The PC has blue in bit 0 and red in bit 2, ANSI the other way round, so 1 and 4 change
    // places, as do 3 and 6. A bar's attribute 0x70 has background 7, which is 7 in both.
    constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int background = ansi[(attr >> 4) & 7];
    // Without colours, background 7 must show as reverse video and other backgrounds must not.
    // Brightness is compared as bold except on a space, where it cannot be seen.
    if (!colour) return look.reverse == (((attr >> 4) & 7) == 7) && (space || look.bold == ((attr & 8) != 0));
    // A default background, -1, is not equal to black, 0, so cells in the terminal's own colours
    // fail for attribute 0x07. A space has nothing else to compare, whatever its foreground.
    if (look.bg != background) return false;
    if (space) return true;
    const bool bright = look.fg >= 8 || look.bold;
    // A default foreground passes for light grey, since -1 & 7 is 7. Brightness may come as one of
    // the colours 8 to 15 or as bold over 0 to 7.
    return (look.fg & 7) == ansi[attr & 7] && bright == ((attr & 8) != 0) && look.blink == ((attr & 0x80) != 0);
}

// --- The page being written: bars, two windows that scroll, a cursor glyph --------------------
struct Window {
    int top, bottom, row, column;
};

struct Page {
    CellArray cells{};
    // The windows fill the rows between the bars at 0, 18 and 24. That gives seventeen and five
    // rows, each scrolling without moving the bars.
    Window upper{1, 17, 1, 0}, lower{19, 23, 19, 0};
    ScrollHint scrolled{true};  // as the emulated PC's page keeps it

    Page() {
        for (const int row : {0, 18, 24})
            for (int column = 0; column < screenColumns; ++column) at(row, column) = Cell{' ', 0x70};
        glyph(upper, cursorGlyph);
        glyph(lower, cursorGlyph);
    }
    static constexpr std::uint8_t cursorGlyph = 15;
    Cell& at(int row, int column) { return cells[static_cast<std::size_t>(row * screenColumns + column)]; }
    void glyph(const Window& w, std::uint8_t ch) { at(w.row, w.column) = Cell{ch, 0x07}; }
    // Above the window's bottom the cursor just steps down and no hint is needed. On the bottom
    // row the cells move up instead and the cursor's row stays.
    void newLine(Window& w) {
        w.column = 0;
        if (w.row < w.bottom) {
            ++w.row;
            return;
        }
        if (scrolled.known && (scrolled.lines == 0 || scrolled.top == w.top))
            scrolled = ScrollHint{true, w.top, w.bottom, scrolled.lines + 1};
        else
            scrolled = ScrollHint{};  // both windows moved
        for (int row = w.top; row < w.bottom; ++row)
            for (int column = 0; column < screenColumns; ++column) at(row, column) = at(row + 1, column);
        for (int column = 0; column < screenColumns; ++column) at(w.bottom, column) = Cell{' ', 0x07};
    }
    // The cursor glyph is an ordinary cell of the page, so it is blanked before anything moves.
    // Otherwise a new line would carry the old one up with its row. It is put back where the next
    // character will go.
    void put(Window& w, char c) {
        glyph(w, ' ');
        if (c == '\n') {
            newLine(w);
        } else {
            at(w.row, w.column) = Cell{static_cast<std::uint8_t>(c), 0x07};
            // The wrap comes at once after column 79, unlike the terminal's, so the cursor glyph
            // has a cell to stand in. On the window's bottom row this means that filling the row
            // already scrolls.
            if (++w.column == screenColumns) newLine(w);
        }
        glyph(w, cursorGlyph);
    }
};

struct Case {
    const char* term;
    bool bce, colour;
    bool lastCellWritable = true;  // false: writing the bottom-right cell would scroll
    const char* tmux = nullptr;    // TMUX as a tmux pane sets it; STY as GNU screen's window does
    const char* screen = nullptr;
    const char* name = nullptr;    // when the term alone does not tell the cases apart
};

// GoogleTest finds this by the argument's type and uses it to name the case in its messages, where
// it would otherwise print raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << (c.name != nullptr ? c.name : c.term); }

constexpr const char* tmuxPane = "/tmp/tmux-1000/default,4242,0";

// Each test gets a pseudo-terminal: the host reads and writes the slave end, and the test reads
// the master end and feeds the model from it.
class Scrolling : public ::testing::TestWithParam<Case> {
protected:
    int master = -1, slave = -1;
    TerminalHost host;
    long long seen = 0;  // of host.bytesWritten, read at the master
    Model model;

    void SetUp() override {
        setenv("TERM", GetParam().term, 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        setOrUnset("TMUX", GetParam().tmux);
        // The environment has to be complete before terminalStart, and a variable the case does
        // not name is removed, so that running the tests inside tmux or screen does not change the
        // result.
        setOrUnset("STY", GetParam().screen);
        winsize size{25, 80, 0, 0};
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        ASSERT_EQ(terminalStart(host, slave, slave), 0);
        model.bce = GetParam().bce;
        // The start-up output is consumed here, so that the model is up to date and the byte
        // counts draw returns cover the drawing alone.
        replay();
    }
    void TearDown() override {
        terminalStop(host, 0, 0);
        close(master);
        close(slave);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("TMUX");
        unsetenv("STY");
    }
    static void setOrUnset(const char* name, const char* value) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // What was sent, fed to the model; returns the byte count. Output the terminal did not
    // take at once is written as it makes room, as the event wait does.
    std::size_t replay() {
        // Reading the master is what makes room in the pseudo-terminal, so it comes before each
        // further write. The loop ends when the host has nothing left to send.
        std::string bytes = readWritten(master, host.bytesWritten, seen);
        while (terminalOutputPending(host)) {
            terminalWriteOutput(host);
            bytes += readWritten(master, host.bytesWritten, seen);
        }
        model.feed(bytes);
        return bytes.size();
    }
    std::size_t draw(const Page& page) {
        // No hint is passed and page.scrolled is left as it was, so a test that mixes this with
        // drawWithHint must set a fresh hint itself.
        terminalDraw(host, page.cells, 0, 0, false);
        return replay();
    }
    void streamLinesInBothWindows(bool hinted);
    void drawnValidAgain() { terminalResized(host); }  // the next draw starts from a cleared screen
    std::size_t drawWithHint(Page& page) {
        terminalDraw(host, page.cells, 0, 0, false, false, -1, allRows, page.scrolled);
        // The hint counts lines since the last draw. Left in place, the next draw would be told
        // again of rows that have already moved.
        page.scrolled = ScrollHint{true};
        return replay();
    }
    void expectShown(const Page& page, const std::string& when) {
        int wrong = 0;
        for (int row = 0; row < screenRows && wrong < 3; ++row) {
            for (int column = 0; column < screenColumns && wrong < 3; ++column) {
                // On such a terminal the bottom-right cell cannot be held to the page, so it is
                // the one cell left out.
                if (!GetParam().lastCellWritable && row == screenRows - 1 && column == screenColumns - 1) continue;
                const Cell& cell = page.cells[static_cast<std::size_t>(row * screenColumns + column)];
                const ModelCell& shown = model.at(row, column);
                const bool same = shown.text == cp437Utf8(cell.ch) &&
                                  looksLike(shown.look, cell.attr, GetParam().colour, cell.ch == ' ');
                if (!same) {
                    ++wrong;
                    ADD_FAILURE() << when << ": row " << row << " column " << column << " shows \"" << shown.text
                                  << "\" bg " << shown.look.bg << ", the page has " << int(cell.ch) << " attr "
                                  << int(cell.attr);
                }
            }
        }
    }
};

TEST_P(Scrolling, StreamsOfLinesInBothWindowsStayExactCellByCell) {
    for (const bool hinted : {false, true}) {
        SCOPED_TRACE(hinted ? "told how rows moved" : "rows compared");
        streamLinesInBothWindows(hinted);
        if (HasFailure()) return;
    }
    // TearDown stops the host once more, so terminalStop has to bear a second call.
    terminalStop(host, 24, 0);
    replay();
    EXPECT_EQ(model.top, 0);
    EXPECT_EQ(model.bottom, 24) << "the scroll region is the whole screen again at the end";
}

void Scrolling::streamLinesInBothWindows(bool hinted) {
    Page page;
    // The second pass starts with the end of the first one still on the screen, so it must not
    // build on what is shown there.
    drawnValidAgain();
    draw(page);
    expectShown(page, "first draw");
    // The seed is fixed, so the compared and the hinted pass get the same text and a failing step
    // comes back on the next run.
    std::mt19937 random(7);
    const std::string text = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 ";
    std::size_t next = 0;
    for (int step = 0; step < 250; ++step) {
        Window& w = random() % 5 == 0 ? page.lower : page.upper;
        // Most steps are a few characters, about a quarter may be up to 400. With a line end at
        // one in forty, 400 characters bring about ten new lines, more than the lower window's
        // five rows, so no old row may be left to reuse.
        const int count = static_cast<int>(random() % (random() % 4 == 0 ? 400 : 30)) + 1;
        for (int i = 0; i < count; ++i) {
            const bool lineEnds = random() % 40 == 0;
            page.put(w, lineEnds ? '\n' : text[next++ % text.size()]);
        }
        // A change outside both windows has to survive the scrolling around it: step 17 writes a 7
        // at column 71 of the top bar.
        if (step % 17 == 0) page.at(0, 70 + step % 8) = Cell{static_cast<std::uint8_t>('0' + step % 10), 0x70};
        if (hinted)
            drawWithHint(page);
        else
            draw(page);
        expectShown(page, "step " + std::to_string(step));
        if (HasFailure()) return;
        if (step % 50 == 49) {
            terminalSettle(host);
            replay();
            EXPECT_EQ(model.top, 0);
            EXPECT_EQ(model.bottom, 24) << "settling leaves the whole screen to scroll";
        }
    }
    // Step 249 has just settled too, so this also checks that settling twice in a row leaves the
    // region whole.
    terminalSettle(host);
    replay();
    EXPECT_EQ(model.top, 0);
    EXPECT_EQ(model.bottom, 24) << "the scroll region is the whole screen again";
}

TEST_P(Scrolling, ANewLineInAFullWindowCostsAFewBytesNotTheWindow) {
    Page page;
    // Seventeen lines of 69 letters. Sixteen new lines reach row 17 and the last one scrolls,
    // leaving sixteen full rows above an empty one. Each line starts 18 letters further on than
    // the one before, so neighbouring rows differ and can be recognised after a move.
    for (int i = 0; i < 17 * 70; ++i) page.put(page.upper, i % 70 == 69 ? '\n' : static_cast<char>('A' + i % 26));
    draw(page);
    for (const char c : std::string("HELLO\n")) page.put(page.upper, c);
    const std::size_t sent = draw(page);
    expectShown(page, "after the new line");
    // Drawing the sixteen full rows again would take over 1100 bytes for the letters alone.
    EXPECT_LT(sent, 200u) << "rows that moved up are scrolled, not drawn again";
}

TEST_P(Scrolling, RowsThatLookAlikeScrollAsThePageSaysTheyMoved) {
    Page page;
    // Full lines read the same, so comparing rows cannot tell whether or how far they moved. Only
    // the hint can.
    const std::string line = "RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY\n";
    const auto put = [&page](const std::string& text) {
        for (const char c : text) page.put(page.upper, c);
    };
    for (int i = 0; i < 20; ++i) put(line);
    put(line.substr(0, 66));
    draw(page);
    for (int i = 0; i < 3; ++i) {
        // Lines scrolled while filling the window are still counted in the hint, as draw does not
        // reset it. They are on the screen already and must not be told again.
        page.scrolled = ScrollHint{true};
        put(line.substr(66) + line.substr(0, 2));  // a line ends, the next one starts
        const std::size_t sent = drawWithHint(page);
        expectShown(page, "after line " + std::to_string(i));
        // Without bce the row scrolled in has the terminal's default background, so its 80 cells
        // must still be written and the limit would not hold.
        if (GetParam().bce) {
            EXPECT_LT(sent, 50u) << "scrolled, not the rest of the line blanked";
        }
        // Brings the unfinished line back to 66 characters, so the next pass starts from the same
        // picture.
        put(line.substr(2, 64));
        draw(page);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, Scrolling,
                         ::testing::Values(Case{"xterm-256color", true, true},  // csr, bce
                                           Case{"screen", false, true},         // csr, no bce
                                           Case{"ansi", false, true, false},    // dl1 and il1 only
                                           Case{"vt100", false, false},         // csr, monochrome
                                           // tmux erases with the set background, bce or not
                                           Case{"tmux-256color", true, true, true, tmuxPane},
                                           Case{"screen-256color", true, true, true, tmuxPane, nullptr, "screen_in_tmux"},
                                           // GNU screen in a tmux pane: it may be screen that draws
                                           Case{"screen-256color", false, true, true, tmuxPane, "4242.pts-1.host",
                                                "tmux_then_screen"}),
                         [](const auto& param) {
                             std::string name = param.param.name != nullptr ? param.param.name : param.param.term;
                             // GoogleTest allows letters, digits and underscores in these names
                             // and wants them unique, which is why the two cases sharing
                             // screen-256color carry a name of their own.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// --- Streams --------------------------------------------------------------------------------
TEST(DrawStreams, EveryChangeShowsAtOnceButAMarkWaitsUntilTheStreamPauses) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    int master = -1, slave = -1;
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    Pc pc;
    ASSERT_EQ(terminalStart(pc.host->terminal, slave, slave), 0);
    long long seen = 0;
    // Each call gives only the bytes sent since the call before, because seen moves on with what
    // is read.
    const auto sent = [&] { return readWritten(master, pc.host->terminal.bytesWritten, seen); };
    VideoPage& page = pageWritten(pc.video);
    pc.video.cursorShown = false;
    waitForEvent(pc, 0);
    // Drops the start-up output and the first drawing, so that the comparisons below see the
    // changes alone.
    sent();
    pc.host->terminal.lastDrawMs = monotonicMs() - streamGapMs - 5;  // as if after a quiet spell

    page.cells[100].ch = 'A';
    page.cells[101].ch = '#';
    // Names the cell that may be held back. The test writes cells directly, so it also has to
    // report the changed rows itself.
    page.markCell = 101;
    page.rowsChanged = allRows;
    waitForEvent(pc, 0);
    const std::string first = sent();
    // Only the end is compared, as addressing and colours may come before the two glyphs.
    EXPECT_EQ(first.substr(first.size() - 2), "A#") << "after a quiet spell the mark is drawn with the text";

    page.cells[101].ch = 'B';
    page.cells[102].ch = '#';
    page.markCell = 102;
    page.rowsChanged = allRows;
    pc.host->terminal.lastDrawMs = monotonicMs();  // as if A's draw had been this very moment
    waitForEvent(pc, 200);  // sleeps until the mark is due (how soon: bench/receive_bench.py)
    // After "A#" the terminal's cursor stands just past the mark, so one backspace and a B replace
    // it. That leaves the cursor on cell 102, where the held mark belongs, and it can later be
    // sent as a single byte.
    EXPECT_EQ(sent(), "\bB") << "text in a stream shows at once, its mark waits";
    waitForEvent(pc, 0);
    EXPECT_EQ(sent(), "#") << "the mark is drawn once the stream has paused";

    terminalStop(pc.host->terminal, 0, 0);
    close(master);
    close(slave);
}

}  // namespace
