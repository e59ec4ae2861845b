#include "host/terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <type_traits>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/cp437.h"

// Only the terminfo layer is used: no curses screen, so no alternate screen and no
// curses-owned output. term.h names capabilities as macros; two of them collide with fields.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

// The capabilities in the form drawing needs them, padding removed, looked up once.
struct TerminalCaps {
    TERMINAL* terminal = nullptr;
    std::string cursorAddress;  // cup, still to be formatted
    std::array<std::string, screenCells> formattedAddress;  // cup for each cell, formatted when first used
    std::array<bool, screenCells> addressFormatted{};
    std::string clearScreen, resetAttributes, cursorNormal, cursorInvisible;
    std::string carriageReturn, cursorLeft, cursorDown;  // shorter moves; may be empty
    std::array<std::string, screenColumns> columnAddress;  // hpa for each column, formatted once
    std::size_t shortestAddress = 0;  // no formatted cup is shorter
    std::string scrollRegion, scrollForward;  // csr and ind: scrolling a band of rows
    std::array<std::string, screenRows * screenRows> formattedRegion;  // csr by top and bottom row, when first used
    std::string deleteLine, insertLine;       // dl1 and il1: the same where csr is missing
    bool backColourErase = false;             // bce: scrolled-in blanks take the set background
    bool autoMargins = false;
    bool eatNewlineGlitch = false;  // xenl: the last column can be written without scrolling
    bool moveInStandout = false;    // msgr
    bool linuxConsole = false;
    std::array<std::string, 256> attributeText;  // sgr0 and what sets each PC attribute
    std::array<std::string, 8> foreground, background;  // colour terminals: setaf and setab by PC colour
    std::array<std::string, 256> glyph;  // what shows each PC byte, in the locale's charset
    std::string enableLineDrawing;       // enacs
};

namespace {

// Rows of cells are compared with memcmp.
static_assert(std::has_unique_object_representations_v<Cell>);

// PC colour number -> ANSI colour number: the PC puts blue in bit 0, ANSI puts red there.
constexpr std::array<int, 8> ansiColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view bracketedPasteOn = "\x1b[?2004h", bracketedPasteOff = "\x1b[?2004l";
constexpr int finalOutputMs = 500;  // how long leaving waits for a terminal that does not read

constexpr std::string_view tooSmallNotice = "zep needs a terminal of at least 80x25 (this one is ";

long long monotonicMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

// Padding ("$<5>") is for tputs, which would pace it; modern terminals need none.
std::string withoutPadding(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 2) == "$<") {
            const std::size_t close = text.find('>', i);
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        result.push_back(text[i]);
    }
    return result;
}

std::string stringCap(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return withoutPadding(value);
}

std::string formatted(const std::string& cap, int first, int second = 0) {
    if (cap.empty()) return {};
    const char* text = tiparm(cap.c_str(), first, second);
    return text == nullptr ? std::string{} : withoutPadding(text);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// tmux erases, and scrolls rows in, with the background that is set, whatever its TERM says:
// the entries it runs under (tmux, screen) leave bce out because GNU screen, which shares
// them, does so only when told. In screen inside tmux (or tmux inside screen) either may
// be the one drawing, so nothing is assumed there.
bool tmuxErasesWithBackground(std::string_view term) {
    const char* tmux = std::getenv("TMUX");
    const char* screen = std::getenv("STY");
    return tmux != nullptr && *tmux != '\0' && (screen == nullptr || *screen == '\0') &&
           (startsWith(term, "tmux") || startsWith(term, "screen"));
}

// rxvt and the Linux console send CSI 23~ and 24~ for Shift-F1 and Shift-F2.
bool rxvtFunctionKeysFor(std::string_view term) {
    return startsWith(term, "rxvt") || term == "linux" || startsWith(term, "linux-");
}

struct AttributeCaps {
    std::string reset, bold, blink, underline, reverse;
    std::array<std::string, 8> foreground, brightForeground, background;  // by PC colour number
};

AttributeCaps loadAttributeCaps(int colours) {
    AttributeCaps a;
    a.reset = stringCap("sgr0");
    a.bold = stringCap("bold");
    a.blink = stringCap("blink");
    a.underline = stringCap("smul");
    a.reverse = stringCap("rev");
    if (a.reverse.empty()) a.reverse = stringCap("smso");
    const std::string setaf = stringCap("setaf"), setab = stringCap("setab");
    const std::string setf = stringCap("setf"), setb = stringCap("setb");  // these number colours as the PC does
    for (std::size_t pc = 0; pc < 8; ++pc) {
        const int ansi = ansiColour[pc];
        const int pcColour = static_cast<int>(pc);
        a.foreground[pc] = !setaf.empty() ? formatted(setaf, ansi) : formatted(setf, pcColour);
        a.background[pc] = !setab.empty() ? formatted(setab, ansi) : formatted(setb, pcColour);
        if (colours >= 16 && !setaf.empty()) a.brightForeground[pc] = formatted(setaf, ansi + 8);
    }
    return a;
}

// Where the terminal cannot blink, underline (or bold) keeps blinking text apart from the rest.
const std::string& blinkOrFallback(const AttributeCaps& a) {
    if (!a.blink.empty()) return a.blink;
    return !a.underline.empty() ? a.underline : a.bold;
}

std::string colourAttributeText(const AttributeCaps& a, int attr) {
    const auto foreground = static_cast<std::size_t>(attr & 7);
    const auto background = static_cast<std::size_t>((attr >> 4) & 7);
    const bool bright = (attr & 8) != 0;
    std::string text = a.reset;
    if ((attr & 0x80) != 0) text += blinkOrFallback(a);
    if (bright && !a.brightForeground[foreground].empty()) {
        text += a.brightForeground[foreground];
    } else {
        if (bright) text += a.bold;
        text += a.foreground[foreground];
    }
    return text + a.background[background];
}

// Monochrome: a light background is reverse video, as on the PC's monochrome adapter.
std::string monochromeAttributeText(const AttributeCaps& a, int attr) {
    std::string text = a.reset;
    if (((attr >> 4) & 7) == 7) text += a.reverse;
    if ((attr & 8) != 0) text += a.bold;
    if ((attr & 0x80) != 0) text += blinkOrFallback(a);
    return text;
}

// Where the charset lacks a glyph, the line-drawing set (smacs ... rmacs) stands in for boxes
// and blocks when the terminal has it, an ASCII character for the rest.
void loadGlyphs(TerminalCaps& caps, Charset charset) {
    const std::string acsc = stringCap("acsc"), enter = stringCap("smacs"), leave = stringCap("rmacs");
    std::array<char, 128> lineDrawing{};
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (static_cast<unsigned char>(acsc[i]) < lineDrawing.size())
            lineDrawing[static_cast<unsigned char>(acsc[i])] = acsc[i + 1];
    const bool haveLineDrawing = !enter.empty() && !leave.empty();
    caps.enableLineDrawing = haveLineDrawing ? stringCap("enacs") : std::string{};
    for (int pc = 0; pc < 256; ++pc) {
        const auto byte = static_cast<std::uint8_t>(pc);
        std::string& glyph = caps.glyph[byte];
        if (charset == Charset::utf8) {
            glyph = cp437Utf8(byte);
        } else if (const int shown = cp437InCharset(byte, charset); shown >= 0) {
            glyph.assign(1, static_cast<char>(shown));
        } else if (const char line = cp437LineDrawing(byte); haveLineDrawing && line != 0 && lineDrawing[static_cast<unsigned char>(line)] != 0) {
            glyph = enter + lineDrawing[static_cast<unsigned char>(line)] + leave;
        } else {
            glyph.assign(1, cp437AsciiStandIn(byte));
        }
    }
}

bool loadCaps(TerminalHost& host, std::string& error) {
    const char* termVariable = std::getenv("TERM");
    const std::string term = termVariable == nullptr ? "" : termVariable;
    if (term.empty()) {
        error = "the terminal type is not known: TERM is not set";
        return false;
    }
    int status = 0;
    if (setupterm(term.c_str(), host.outputFd, &status) != OK) {
        error = status == -1 ? "the terminfo database cannot be found (TERM=" + term + ")"
                             : "the terminal type \"" + term + "\" is not known to terminfo";
        return false;
    }
    auto* caps = new TerminalCaps;
    caps->terminal = cur_term;
    caps->cursorAddress = stringCap("cup");
    caps->clearScreen = stringCap("clear");
    caps->resetAttributes = stringCap("sgr0");
    caps->cursorNormal = stringCap("cnorm");
    caps->cursorInvisible = stringCap("civis");
    caps->carriageReturn = stringCap("cr");
    caps->cursorLeft = stringCap("cub1");
    caps->cursorDown = stringCap("cud1");
    const std::string columnAddress = stringCap("hpa");
    for (int column = 0; column < screenColumns; ++column)
        caps->columnAddress[static_cast<std::size_t>(column)] = formatted(columnAddress, column);
    caps->shortestAddress = formatted(caps->cursorAddress, 0, 0).size();
    caps->scrollRegion = stringCap("csr");
    caps->scrollForward = stringCap("ind");
    caps->deleteLine = stringCap("dl1");
    caps->insertLine = stringCap("il1");
    caps->backColourErase = tigetflag("bce") > 0 || tmuxErasesWithBackground(term);
    caps->autoMargins = tigetflag("am") > 0;
    caps->eatNewlineGlitch = tigetflag("xenl") > 0;
    caps->moveInStandout = tigetflag("msgr") > 0;
    const int colours = tigetnum("colors");
    const AttributeCaps attributes = loadAttributeCaps(colours);
    host.colour = colours >= 8 && !attributes.foreground[0].empty() && !attributes.background[0].empty();
    caps->foreground = attributes.foreground;
    caps->background = attributes.background;
    host.blink = !attributes.blink.empty();
    for (int attr = 0; attr < 256; ++attr) {
        caps->attributeText[static_cast<std::size_t>(attr)] =
            host.colour ? colourAttributeText(attributes, attr) : monochromeAttributeText(attributes, attr);
    }
    loadGlyphs(*caps, host.charset);
    host.caps = caps;
    if (caps->cursorAddress.empty() || caps->clearScreen.empty()) {
        error = "the terminal type \"" + term + "\" cannot position the cursor or clear the screen";
        return false;
    }
    caps->linuxConsole = term == "linux" || startsWith(term, "linux-");
    host.decoder.rxvtFunctionKeys = rxvtFunctionKeysFor(term);
    return true;
}

void freeCaps(TerminalHost& host) {
    if (host.caps == nullptr) return;
    if (host.caps->terminal != nullptr) del_curterm(host.caps->terminal);
    delete host.caps;
    host.caps = nullptr;
}

// Raw mode on whichever descriptor is a terminal: every key reaches us, nothing is
// translated on the way out.
bool enterRawMode(TerminalHost& host, std::string& error) {
    const int fd = (host.inputFd >= 0 && isatty(host.inputFd))     ? host.inputFd
                   : (host.outputFd >= 0 && isatty(host.outputFd)) ? host.outputFd
                                                                   : -1;
    if (fd < 0) return true;
    if (tcgetattr(fd, &host.savedMode) != 0) {
        error = "cannot read the terminal's mode";
        return false;
    }
    termios raw = host.savedMode;
    cfmakeraw(&raw);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSADRAIN, &raw) != 0) {
        error = "cannot set the terminal's mode";
        return false;
    }
    host.rawMode = true;
    host.ownMode = raw;
    host.modeFd = fd;
    return true;
}

void leaveRawMode(TerminalHost& host) {
    if (host.rawMode) tcsetattr(host.modeFd, TCSADRAIN, &host.savedMode);
    host.rawMode = false;
    host.modeFd = -1;
}

// The terminal on `fd` opened again by its name: a file description of our own, whose flags
// no other process shares. -1 when it is no terminal or cannot be opened.
int reopenTerminal(int fd) {
    if (fd < 0 || !isatty(fd)) return -1;
    const char* name = ttyname(fd);
    if (name == nullptr) return -1;
    const int own = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) return -1;
    struct stat was {}, now {};
    if (fstat(fd, &was) != 0 || fstat(own, &now) != 0 || was.st_rdev != now.st_rdev) {
        close(own);
        return -1;
    }
    return own;
}

bool sameTerminal(int a, int b) {
    struct stat x {}, y {};
    return a >= 0 && b >= 0 && isatty(a) && isatty(b) && fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_rdev == y.st_rdev;
}

// `saved` keeps the flags to give back; already set, the flags are set again (after job
// control, a shell may have cleared O_NONBLOCK on a description it shares with us).
void makeNonBlocking(int fd, int& saved) {
    if (fd < 0) return;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return;
    if (saved < 0) saved = flags;
    if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Input and output on a description of our own where the terminal can be opened again;
// else the shared ones, made non-blocking for the run.
void takeDescriptors(TerminalHost& host) {
    const int terminalFd = host.inputFd >= 0 && isatty(host.inputFd) ? host.inputFd : host.outputFd;
    host.ownFd = reopenTerminal(terminalFd);
    if (host.ownFd >= 0) {
        if (sameTerminal(host.inputFd, host.ownFd)) host.inputFd = host.ownFd;
        if (sameTerminal(host.outputFd, host.ownFd)) host.outputFd = host.ownFd;
    }
    if (host.inputFd != host.ownFd) makeNonBlocking(host.inputFd, host.savedInputFlags);
    if (host.outputFd != host.ownFd && host.outputFd != host.inputFd) makeNonBlocking(host.outputFd, host.savedOutputFlags);
}

void giveDescriptorsBack(TerminalHost& host) {
    if (host.savedInputFlags >= 0) fcntl(host.inputFd, F_SETFL, host.savedInputFlags);
    if (host.savedOutputFlags >= 0) fcntl(host.outputFd, F_SETFL, host.savedOutputFlags);
    host.savedInputFlags = -1;
    host.savedOutputFlags = -1;
    if (host.ownFd >= 0) close(host.ownFd);
    if (host.inputFd == host.ownFd) host.inputFd = -1;
    if (host.outputFd == host.ownFd) host.outputFd = -1;
    host.ownFd = -1;
}

// An unknown size counts as large enough: better a clipped screen than none.
void readSize(TerminalHost& host) {
    winsize size{};
    if (host.outputFd >= 0 && ioctl(host.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        host.rows = size.ws_row;
        host.columns = size.ws_col;
    } else {
        host.rows = screenRows;
        host.columns = screenColumns;
    }
}

// Writes what the terminal takes now; the rest stays queued for the event wait.
void flushOutput(TerminalHost& host) {
    std::size_t done = 0;
    while (done < host.output.size() && !host.outputLost) {
        const ssize_t written = write(host.outputFd, host.output.data() + done, host.output.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            host.bytesWritten += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            host.outputLost = true;  // EIO, ENXIO: nobody is reading any more
        }
    }
    if (host.outputLost)
        host.output.clear();
    else
        host.output.erase(0, done);
}

// The last output before leaving gets a moment, no more: a stopped terminal must not keep
// the program from ending.
void waitOutput(TerminalHost& host, int withinMs) {
    const long long deadline = monotonicMs() + withinMs;
    flushOutput(host);
    while (!host.output.empty() && !host.outputLost) {
        const long long left = deadline - monotonicMs();
        if (left <= 0) break;
        pollfd entry{host.outputFd, POLLOUT, 0};
        if (poll(&entry, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
        flushOutput(host);
    }
}

void drainOutput(TerminalHost& host, int withinMs) {
    waitOutput(host, withinMs);
    host.output.clear();
}

bool canDraw(const TerminalHost& host) {
    return host.started && host.outputFd >= 0 && host.caps != nullptr && !host.outputLost;
}

void forgetCursor(TerminalHost& host) {
    host.drawnCursorRow = -1;
    host.drawnCursorColumn = -1;
}

void forgetTerminalState(TerminalHost& host) {
    forgetCursor(host);
    host.drawnAttr = -1;
}

// csr for rows top..bottom of the page, formatted once.
const std::string& regionText(const TerminalHost& host, int top, int bottom) {
    std::string& text = host.caps->formattedRegion[static_cast<std::size_t>(top * screenRows + bottom)];
    if (text.empty()) text = formatted(host.caps->scrollRegion, top, bottom);
    return text;
}

// A scroll region is left set while one band of rows keeps scrolling, so that each new
// line costs a line feed; it is put back to the whole screen when the screen goes quiet,
// before anything else scrolls, and when the program ends.
void restoreScrollRegion(TerminalHost& host) {
    if (host.regionTop < 0) return;
    host.output += host.rows <= screenRows ? regionText(host, 0, host.rows - 1)
                                           : formatted(host.caps->scrollRegion, 0, host.rows - 1);
    host.regionTop = -1;
    host.regionBottom = -1;
    forgetCursor(host);  // setting the region homes the cursor on most terminals
}

void clearScreen(TerminalHost& host) {
    restoreScrollRegion(host);
    host.output += host.caps->resetAttributes;
    host.output += host.caps->clearScreen;
    forgetTerminalState(host);
}

auto rowOf(const CellArray& cells, int row) { return cells.begin() + row * screenColumns; }

const Cell& drawnAt(const TerminalHost& host, int row, int column) {
    return host.drawn[static_cast<std::size_t>(row * screenColumns + column)];
}

// Moving right over a few cells is cheapest done by writing them again as they are, when
// they carry the attribute already set. Empty when that does not apply.
std::string rewrittenCells(const TerminalHost& host, int row, int from, int to) {
    constexpr int mostCells = 6;
    if (!host.drawnValid || host.rowStale[static_cast<std::size_t>(row)] || to - from > mostCells) return {};
    std::string text;
    for (int column = from; column < to; ++column) {
        const Cell& cell = drawnAt(host, row, column);
        if (cell.attr != host.drawnAttr) return {};
        text += host.caps->glyph[cell.ch];
    }
    return text;
}

// From a known column to another on the cursor's row. Empty when no short form applies.
std::string moveAlongRow(const TerminalHost& host, int row, int from, int to, bool mayRewrite) {
    const TerminalCaps& caps = *host.caps;
    std::string best = caps.columnAddress[static_cast<std::size_t>(to)];
    const auto consider = [&best](std::string candidate) {
        if (!candidate.empty() && (best.empty() || candidate.size() < best.size())) best = std::move(candidate);
    };
    if (to == from) return {};
    if (to == 0) consider(caps.carriageReturn);
    if (to == from - 1) consider(caps.cursorLeft);
    if (to > from && mayRewrite) consider(rewrittenCells(host, row, from, to));
    if (to > 0 && to < from && mayRewrite && !caps.carriageReturn.empty()) {  // a line that starts with blanks
        const std::string again = rewrittenCells(host, row, 0, to);
        if (!again.empty()) consider(caps.carriageReturn + again);
    }
    return best;
}

// tiparm is slow and a draw moves the cursor to the same few places again and again.
std::string cursorAddressText(const TerminalHost& host, int row, int column) {
    TerminalCaps& caps = *host.caps;
    if (row < 0 || row >= screenRows || column < 0 || column >= screenColumns)
        return formatted(caps.cursorAddress, row, column);
    const auto cell = static_cast<std::size_t>(row * screenColumns + column);
    if (!caps.addressFormatted[cell]) {
        caps.formattedAddress[cell] = formatted(caps.cursorAddress, row, column);
        caps.addressFormatted[cell] = true;
    }
    return caps.formattedAddress[cell];
}

// The shortest text that takes the cursor from where the terminal has it to (row, column).
std::string cursorMove(const TerminalHost& host, int row, int column, bool mayRewrite) {
    const TerminalCaps& caps = *host.caps;
    const int fromRow = host.drawnCursorRow, fromColumn = host.drawnCursorColumn;
    if (fromRow < 0 || fromColumn < 0) return cursorAddressText(host, row, column);
    std::string candidate;
    if (row == fromRow) {
        candidate = moveAlongRow(host, row, fromColumn, column, mayRewrite);
    } else if (row == fromRow + 1 && !caps.cursorDown.empty() && fromRow != host.regionBottom) {
        // cud1 is a line feed on most terminals, sent as it is in raw mode: it scrolls only
        // from the bottom of the scroll region, or of the screen, which is never left this way.
        candidate = caps.cursorDown;
        if (column != fromColumn) {
            const std::string along = moveAlongRow(host, row, fromColumn, column, mayRewrite);
            candidate = along.empty() ? std::string{} : candidate + along;
        }
    }
    if (!candidate.empty() && candidate.size() <= caps.shortestAddress) return candidate;
    const std::string address = cursorAddressText(host, row, column);
    if (!candidate.empty() && candidate.size() < address.size()) return candidate;
    return address;
}

void moveCursor(TerminalHost& host, int row, int column) {
    if (host.drawnCursorRow == row && host.drawnCursorColumn == column) return;
    if (row == host.drawnCursorRow && (host.caps->moveInStandout || host.drawnAttr < 0)) {
        // Back over the mark, or to the start of the row: one byte, nothing is shorter.
        const std::string* quick = column == host.drawnCursorColumn - 1 ? &host.caps->cursorLeft
                                   : column == 0                          ? &host.caps->carriageReturn
                                                                          : nullptr;
        if (quick != nullptr && quick->size() == 1) {
            host.output += *quick;
            host.drawnCursorColumn = column;
            return;
        }
    }
    std::string move = cursorMove(host, row, column, true);
    const bool rewrites = row == host.drawnCursorRow && column > host.drawnCursorColumn &&
                          move == rewrittenCells(host, row, host.drawnCursorColumn, column);
    if (!rewrites && !host.caps->moveInStandout && host.drawnAttr >= 0) {
        host.output += host.caps->resetAttributes;
        host.drawnAttr = -1;
        move = cursorMove(host, row, column, false);
    }
    host.output += move;
    host.drawnCursorRow = row;
    host.drawnCursorColumn = column;
}

void setAttribute(TerminalHost& host, std::uint8_t attr) {
    if (host.drawnAttr == attr) return;
    constexpr int brightOrBlink = 0x88;
    if (host.colour && host.drawnAttr >= 0 && ((host.drawnAttr | attr) & brightOrBlink) == 0) {
        // From plain colours to plain colours: only what differs, no reset.
        const int was = host.drawnAttr;
        if ((attr & 7) != (was & 7)) host.output += host.caps->foreground[attr & 7];
        if ((attr & 0x70) != (was & 0x70)) host.output += host.caps->background[(attr >> 4) & 7];
    } else {
        host.output += host.caps->attributeText[attr];
    }
    host.drawnAttr = attr;
}

void showSizeNotice(TerminalHost& host) {
    if (host.noticeRows == host.rows && host.noticeColumns == host.columns) return;
    clearScreen(host);
    std::string notice(tooSmallNotice);
    notice += std::to_string(host.columns) + "x" + std::to_string(host.rows) + ")";
    // Writing the last column would scroll a one-line terminal that wraps at once.
    const bool lastColumnScrolls = host.caps->autoMargins && !host.caps->eatNewlineGlitch;
    const int width = lastColumnScrolls ? host.columns - 1 : host.columns;
    notice.resize(std::min(notice.size(), static_cast<std::size_t>(std::max(width, 0))));
    host.output += notice;
    host.noticeRows = host.rows;
    host.noticeColumns = host.columns;
    host.drawnValid = false;
}

// Writing the terminal's bottom-right cell scrolls the screen unless the terminal defers
// the wrap (xenl); without it that cell is left alone.
bool cellScrolls(const TerminalHost& host, int row, int column) {
    return row == host.rows - 1 && column == host.columns - 1 && host.caps->autoMargins &&
           !host.caps->eatNewlineGlitch;
}

// The cursor a few cells short of `column` on its row: writing those cells again as they are
// is the shortest move there is. False when they cannot simply be written again.
bool rewriteUpTo(TerminalHost& host, int row, int column) {
    constexpr int mostCells = 3;  // no escape sequence is shorter than this
    const int from = host.drawnCursorColumn;
    if (host.drawnCursorRow != row || from >= column || column - from > mostCells) return false;
    const std::string again = rewrittenCells(host, row, from, column);
    if (again.size() != static_cast<std::size_t>(column - from)) return false;  // one byte a cell, or nothing
    host.output += again;
    host.drawnCursorColumn = column;
    return true;
}

void drawCell(TerminalHost& host, int row, int column, const Cell& cell) {
    if ((host.drawnCursorRow != row || host.drawnCursorColumn != column) && !rewriteUpTo(host, row, column))
        moveCursor(host, row, column);
    setAttribute(host, cell.attr);
    if (cell.ch >= ' ' && cell.ch < 0x7F)  // printable ASCII is itself in code page 437
        host.output.push_back(static_cast<char>(cell.ch));
    else
        host.output += host.caps->glyph[cell.ch];
    if (column + 1 < host.columns) {
        host.drawnCursorColumn = column + 1;
    } else {  // at the margin: wrapped, or waiting to wrap
        host.drawnCursorRow = -1;
        host.drawnCursorColumn = -1;
    }
}

// --- Scrolling -------------------------------------------------------------------------
// A band of rows that the terminal shows `shift` rows lower than the page has them: the
// terminal moves rows top+shift..bottom up to top, and blanks the last `shift` rows.
struct Scroll {
    int top = 0, bottom = -1, shift = 0;
    int gain = 0;  // cells not to be written again, less what the scroll itself costs
};

constexpr int scrollCostCells = 32;  // about what setting and restoring the region sends

// A band whose region is still set from the last scroll costs only its line feeds.
int scrollCost(const TerminalHost& host, int top, int bottom) {
    return host.regionTop == top && host.regionBottom == bottom ? 2 : scrollCostCells;
}

bool rowsEqual(const CellArray& a, int rowA, const CellArray& b, int rowB) {
    return std::memcmp(&*rowOf(a, rowA), &*rowOf(b, rowB), sizeof(Cell) * screenColumns) == 0;
}

// Most rows are unchanged from one draw to the next: those are told by one memcmp.
int cellsDiffering(const CellArray& a, int rowA, const CellArray& b, int rowB) {
    if (rowsEqual(a, rowA, b, rowB)) return 0;
    const auto x = rowOf(a, rowA), y = rowOf(b, rowB);
    int count = 0;
    for (int column = 0; column < screenColumns; ++column) count += x[column] != y[column];
    return count;
}

int cellsNotBlank(const CellArray& cells, int row, const Cell& blank) {
    return static_cast<int>(std::count_if(rowOf(cells, row), rowOf(cells, row) + screenColumns,
                                          [&blank](const Cell& cell) { return cell != blank; }));
}

bool canScroll(const TerminalHost& host) {
    const TerminalCaps& caps = *host.caps;
    return (!caps.scrollRegion.empty() && !caps.scrollForward.empty()) ||
           (!caps.deleteLine.empty() && !caps.insertLine.empty());
}

// The attribute whose blanks the terminal scrolls in: with bce, the background that is set,
// which is known for a colour terminal no wider than the page (wider, the colour would spill
// past it); otherwise none, and those rows are drawn in full.
int scrollFill(const TerminalHost& host, const CellArray& cells, int bottom) {
    const std::uint8_t attr = cells[static_cast<std::size_t>(bottom * screenColumns + screenColumns - 1)].attr;
    const bool known = host.caps->backColourErase && host.colour && host.columns == screenColumns && (attr & 0x80) == 0;
    return known ? attr : -1;
}

// What the rows of the page cost to draw after a scroll, and what they save.
struct RowCosts {
    std::array<int, screenRows> changed{};  // cells that differ from what the terminal shows
    std::array<int, screenRows> blank{};    // cells to write after the row was scrolled in blank
};

// Only `changed`: the rest is needed only where some row has moved.
RowCosts changedCells(const TerminalHost& host, const CellArray& cells, RowSet rows) {
    RowCosts costs;
    for (int row = 0; row < screenRows; ++row) {
        const auto r = static_cast<std::size_t>(row);
        costs.changed[r] = host.rowStale[r]           ? screenColumns
                           : (rows & rowBit(row)) != 0 ? cellsDiffering(cells, row, host.drawn, row)
                                                       : 0;
    }
    return costs;
}

void addBlankCosts(const TerminalHost& host, const CellArray& cells, RowCosts& costs) {
    for (int row = 0; row < screenRows; ++row) {
        const int fill = scrollFill(host, cells, row);
        costs.blank[static_cast<std::size_t>(row)] =
            fill < 0 ? screenColumns : cellsNotBlank(cells, row, Cell{' ', static_cast<std::uint8_t>(fill)});
    }
}

// Some row of the page is the row `shift` further down on the terminal, and is not there yet.
bool someRowMoved(const TerminalHost& host, const CellArray& cells, const RowCosts& costs, int shift) {
    for (int row = 0; row < screenRows - shift; ++row) {
        if (costs.changed[static_cast<std::size_t>(row)] > 0 && !host.rowStale[static_cast<std::size_t>(row + shift)] &&
            rowsEqual(cells, row, host.drawn, row + shift))
            return true;
    }
    return false;
}

// The best band to scroll up by `shift`: each row of it is then drawn over what the terminal
// shows `shift` rows further down, a near match (a line that was still being written) as
// well as an exact one; the rows scrolled in at its foot start blank.
Scroll bestScrollBy(const TerminalHost& host, const CellArray& cells, const RowCosts& costs, int shift) {
    Scroll best;
    const int rows = screenRows - shift;  // rows that can take another row's place
    std::array<int, screenRows + 1> saved{};    // running sums over rows of what moving saves
    std::array<int, screenRows + 1> blanked{};  // ... and of what starting blank costs
    for (int row = 0; row < screenRows; ++row) {
        const auto r = static_cast<std::size_t>(row);
        int saves = 0;
        if (row < rows) {
            const int after = host.rowStale[r + static_cast<std::size_t>(shift)]
                                  ? screenColumns
                                  : cellsDiffering(cells, row, host.drawn, row + shift);
            saves = costs.changed[r] - after;
        }
        saved[r + 1] = saved[r] + saves;
        blanked[r + 1] = blanked[r] + costs.blank[r] - costs.changed[r];
    }
    for (int top = 0; top < rows; ++top) {
        for (int end = top; end < rows; ++end) {
            const auto t = static_cast<std::size_t>(top), e = static_cast<std::size_t>(end);
            const int gain = saved[e + 1] - saved[t] - scrollCost(host, top, end + shift) -
                             (blanked[e + 1 + static_cast<std::size_t>(shift)] - blanked[e + 1]);
            if (gain > best.gain) best = Scroll{top, end + shift, shift, gain};
        }
    }
    return best;
}

// The scroll that saves the most, found by comparing the page's rows with the terminal's
// rows further down; none (shift 0) when no scroll saves anything.
Scroll bestScroll(const TerminalHost& host, const CellArray& cells, RowSet rows) {
    Scroll best;
    RowSet differing = 0;
    int rowsChanged = 0;
    for (int row = 0; row < screenRows; ++row) {
        if (host.rowStale[static_cast<std::size_t>(row)] ||
            ((rows & rowBit(row)) != 0 && !rowsEqual(cells, row, host.drawn, row))) {
            differing |= rowBit(row);
            ++rowsChanged;
        }
    }
    if (rowsChanged < 2) return best;  // a scroll moves at least two rows
    RowCosts costs = changedCells(host, cells, differing);
    bool blankCostsKnown = false;
    for (int shift = 1; shift < screenRows; ++shift) {
        if (!someRowMoved(host, cells, costs, shift)) continue;
        if (!blankCostsKnown) addBlankCosts(host, cells, costs);
        blankCostsKnown = true;
        const Scroll candidate = bestScrollBy(host, cells, costs, shift);
        if (candidate.gain > best.gain) best = candidate;
    }
    return best;
}

void sendScroll(TerminalHost& host, const Scroll& s, int fill) {
    const TerminalCaps& caps = *host.caps;
    const auto useFill = [&host, fill] {
        if (fill >= 0) {
            setAttribute(host, static_cast<std::uint8_t>(fill));
        } else if (host.drawnAttr >= 0) {
            host.output += host.caps->resetAttributes;
            host.drawnAttr = -1;
        }
    };
    if (!caps.scrollRegion.empty() && !caps.scrollForward.empty()) {
        if (host.regionTop != s.top || host.regionBottom != s.bottom) {
            host.output += regionText(host, s.top, s.bottom);
            host.regionTop = s.top;
            host.regionBottom = s.bottom;
            forgetCursor(host);
        }
        // A line feed on the region's last row scrolls it; the cursor stays where it is.
        if (host.drawnCursorRow != s.bottom) moveCursor(host, s.bottom, 0);
        useFill();
        for (int i = 0; i < s.shift; ++i) host.output += caps.scrollForward;
        return;
    }
    // Deleting lines pulls up everything below; inserting them again under the band puts
    // the rows below it back.
    moveCursor(host, s.top, 0);
    useFill();
    for (int i = 0; i < s.shift; ++i) host.output += caps.deleteLine;
    forgetCursor(host);  // some terminals also go to the first column
    moveCursor(host, s.bottom - s.shift + 1, 0);
    useFill();
    for (int i = 0; i < s.shift; ++i) host.output += caps.insertLine;
    forgetCursor(host);
}

// The same move in what the terminal is known to show.
void scrollDrawn(TerminalHost& host, const Scroll& s, int fill) {
    for (int row = s.top; row <= s.bottom - s.shift; ++row) {
        std::copy(rowOf(host.drawn, row + s.shift), rowOf(host.drawn, row + s.shift) + screenColumns,
                  host.drawn.begin() + row * screenColumns);
        host.rowStale[static_cast<std::size_t>(row)] = host.rowStale[static_cast<std::size_t>(row + s.shift)];
    }
    const Cell blank{' ', static_cast<std::uint8_t>(fill < 0 ? 0 : fill)};
    for (int row = s.bottom - s.shift + 1; row <= s.bottom; ++row) {
        std::fill(host.drawn.begin() + row * screenColumns, host.drawn.begin() + (row + 1) * screenColumns, blank);
        host.rowStale[static_cast<std::size_t>(row)] = fill < 0;
    }
}

// Brings the rows about to move up to what they are to show, where they are now: the rest
// of a line still being written is then written where the cursor already is.
void drawBeforeScroll(TerminalHost& host, const CellArray& cells, const Scroll& s, int skip) {
    for (int row = s.top; row <= s.bottom - s.shift; ++row) {
        const int from = row + s.shift;
        if (host.rowStale[static_cast<std::size_t>(from)]) continue;
        for (int column = 0; column < screenColumns; ++column) {
            if (row * screenColumns + column == skip) continue;
            const Cell& cell = cells[static_cast<std::size_t>(row * screenColumns + column)];
            Cell& shown = host.drawn[static_cast<std::size_t>(from * screenColumns + column)];
            if (shown == cell || cellScrolls(host, from, column)) continue;
            drawCell(host, from, column, cell);
            shown = cell;
        }
    }
}

// The move the page says its rows made, when it saves anything: rows that look alike (a
// line of RYRY after another) tell nothing when compared.
Scroll hintedScroll(const TerminalHost& host, const CellArray& cells, const ScrollHint& hint) {
    if (!hint.known || hint.lines <= 0 || hint.top < 0 || hint.bottom >= screenRows ||
        hint.bottom - hint.top < hint.lines)
        return {};
    const int fill = scrollFill(host, cells, hint.bottom);
    const auto differing = [&](int row, int from) {
        return host.rowStale[static_cast<std::size_t>(from)] ? screenColumns : cellsDiffering(cells, row, host.drawn, from);
    };
    int gain = -scrollCost(host, hint.top, hint.bottom);
    for (int row = hint.top; row <= hint.bottom; ++row) {
        const int from = row + hint.lines;
        const int after = from <= hint.bottom ? differing(row, from)
                          : fill < 0      ? screenColumns
                                          : cellsNotBlank(cells, row, Cell{' ', static_cast<std::uint8_t>(fill)});
        gain += differing(row, row) - after;
    }
    return gain > 0 ? Scroll{hint.top, hint.bottom, hint.lines, gain} : Scroll{};
}

void applyScroll(TerminalHost& host, const CellArray& cells, const Scroll& s, int skip, RowSet& rows) {
    rows |= rowSpan(s.top, s.bottom);
    const int fill = scrollFill(host, cells, s.bottom);
    drawBeforeScroll(host, cells, s, skip);
    sendScroll(host, s, fill);
    scrollDrawn(host, s, fill);
}

// Lets the terminal move the rows that moved, each window on its own.
// `rows`: those that may differ from what the terminal shows; the band scrolled joins them.
void scrollWhatMoved(TerminalHost& host, const CellArray& cells, int skip, RowSet& rows, const ScrollHint& hint) {
    if (!canScroll(host)) return;
    if (hint.known) {  // nothing moved but what the page says: no need to look for it
        if (const Scroll s = hintedScroll(host, cells, hint); s.shift > 0) applyScroll(host, cells, s, skip, rows);
        return;
    }
    for (int scrolls = 0; scrolls < 4; ++scrolls) {
        const Scroll s = bestScroll(host, cells, rows);
        if (s.shift == 0) return;
        applyScroll(host, cells, s, skip, rows);
    }
}

// `skip`: a cell left as the terminal shows it, unless its row has to be drawn anew. `rows`:
// those that may differ from what the terminal shows.
void drawCells(TerminalHost& host, const CellArray& cells, int skip, RowSet rows, const ScrollHint& hint) {
    const bool everything = !host.drawnValid;
    if (everything) {
        clearScreen(host);
        host.rowStale.fill(false);
    } else {
        scrollWhatMoved(host, cells, skip, rows, hint);
    }
    for (int row = 0; row < screenRows; ++row) {
        const bool stale = host.rowStale[static_cast<std::size_t>(row)];
        if (!everything && !stale && ((rows & rowBit(row)) == 0 || rowsEqual(cells, row, host.drawn, row))) continue;
        // Only the span from the first changed cell to the last one is looked at cell by cell.
        int first = 0, last = screenColumns - 1;
        if (!everything && !stale) {
            const auto now = rowOf(cells, row), was = rowOf(host.drawn, row);
            while (first < last && now[first] == was[first]) ++first;
            while (last > first && now[last] == was[last]) --last;
        }
        for (int column = first; column <= last; ++column) {
            const auto index = static_cast<std::size_t>(row * screenColumns + column);
            const Cell& cell = cells[index];
            if (!everything && !stale && (host.drawn[index] == cell || static_cast<int>(index) == skip)) continue;
            if (!cellScrolls(host, row, column)) drawCell(host, row, column, cell);
            host.drawn[index] = cell;
        }
        host.rowStale[static_cast<std::size_t>(row)] = false;
    }
    host.drawnValid = true;
    host.noticeRows = -1;
    host.noticeColumns = -1;
}

void drawCursor(TerminalHost& host, int row, int column, bool shown) {
    const bool known = host.cursorLookKnown;
    host.cursorLookKnown = true;
    if (!shown) {
        if (host.drawnCursorShown || !known) host.output += host.caps->cursorInvisible;
        host.drawnCursorShown = false;
        return;
    }
    moveCursor(host, std::clamp(row, 0, screenRows - 1), std::clamp(column, 0, screenColumns - 1));
    if (!host.drawnCursorShown || !known) host.output += host.caps->cursorNormal;
    host.drawnCursorShown = true;
}

// The modes set by escape sequences, at the start and again after job control.
void sendModes(TerminalHost& host) {
    // The Linux console must be told that UTF-8 comes.
    if (host.caps->linuxConsole && host.charset == Charset::utf8) host.output += "\x1b%G";
    host.output += host.caps->enableLineDrawing;
    host.output += bracketedPasteOn;
}

bool rowHoldsText(const CellArray& cells, int row) {
    return std::any_of(rowOf(cells, row), rowOf(cells, row) + screenColumns,
                       [](const Cell& cell) { return cell.ch != ' ' && cell.ch != 0 && cell.ch != 0xFF; });
}

}  // namespace

bool terminalStart(TerminalHost& host, int inputFd, int outputFd, std::string& error) {
    if (host.started) return true;
    host.inputFd = inputFd;
    host.outputFd = outputFd;
    host.outputLost = false;
    host.output.clear();
    host.rowsOwed = 0;
    host.charset = localeCharset();
    host.decoder = KeyDecoder{};
    host.decoder.charset = host.charset;
    host.pendingSince = 0;
    if (outputFd >= 0 && !isatty(outputFd)) {
        error = "the screen is not a terminal";
        return false;
    }
    if (outputFd >= 0 && !loadCaps(host, error)) {
        freeCaps(host);
        return false;
    }
    if (!enterRawMode(host, error)) {
        freeCaps(host);
        return false;
    }
    takeDescriptors(host);
    readSize(host);
    host.started = true;
    host.drawnValid = false;
    host.regionTop = -1;
    host.regionBottom = -1;
    host.lastDrawMs = -1;
    host.previousDrawMs = -1;
    host.drawnCursorShown = true;
    host.cursorLookKnown = true;
    host.noticeRows = -1;
    host.noticeColumns = -1;
    forgetTerminalState(host);
    if (canDraw(host)) {
        sendModes(host);
        clearScreen(host);
        flushOutput(host);
    }
    return true;
}

namespace {

void settleRegion(TerminalHost& host) {
    if (!canDraw(host) || host.regionTop < 0) return;
    const int row = host.drawnCursorRow, column = host.drawnCursorColumn;
    restoreScrollRegion(host);
    if (host.drawnCursorShown && row >= 0 && column >= 0) moveCursor(host, row, column);
}

}  // namespace

int terminalDraw(TerminalHost& host, const CellArray& cells, int cursorRow, int cursorColumn, bool cursorShown,
                 bool settleWhenQuiet, int markCell, RowSet rowsChanged, ScrollHint scrolled) {
    if (!canDraw(host)) return -1;
    if (!host.output.empty()) flushOutput(host);
    if (!host.output.empty()) {  // the terminal has not taken the last draw yet
        host.rowsOwed |= rowsChanged;
        return -1;
    }
    if (host.rowsOwed != 0) {
        rowsChanged |= host.rowsOwed;
        scrolled = ScrollHint{};  // the rows may have moved more than once
        host.rowsOwed = 0;
    }
    const long long now = monotonicMs();
    int held = -1;
    if (host.rows < screenRows || host.columns < screenColumns) {
        showSizeNotice(host);
    } else {
        const long long sinceLast = host.lastDrawMs < 0 ? streamGapMs : now - host.lastDrawMs;
        const bool holdMark = sinceLast < streamGapMs && host.drawnValid && markCell >= 0 && markCell < screenCells &&
                              cells[static_cast<std::size_t>(markCell)] != host.drawn[static_cast<std::size_t>(markCell)];
        drawCells(host, cells, holdMark ? markCell : -1, rowsChanged | host.rowsHeld, scrolled);
        host.rowsHeld = 0;
        if (holdMark && cells[static_cast<std::size_t>(markCell)] != host.drawn[static_cast<std::size_t>(markCell)]) {
            held = static_cast<int>(streamGapMs - sinceLast);
            host.rowsHeld = rowBit(markCell / screenColumns);
        }
        drawCursor(host, cursorRow, cursorColumn, cursorShown);
    }
    if (!host.output.empty()) {
        host.previousDrawMs = host.lastDrawMs;
        host.lastDrawMs = now;
    }
    if (settleWhenQuiet && host.lastDrawMs - std::max(host.previousDrawMs, 0LL) >= settleGapMs)
        settleRegion(host);  // in the same write
    flushOutput(host);
    return held;
}

bool terminalShows(const TerminalHost& host, const CellArray& cells, int cursorRow, int cursorColumn, bool cursorShown,
                   RowSet rowsChanged) {
    if (!canDraw(host)) return true;
    if (host.rows < screenRows || host.columns < screenColumns)
        return host.noticeRows == host.rows && host.noticeColumns == host.columns;
    if (!host.drawnValid) return false;
    const RowSet rows = rowsChanged | host.rowsHeld | host.rowsOwed;
    for (int row = 0; row < screenRows; ++row)
        if ((rows & rowBit(row)) != 0 && !rowsEqual(cells, row, host.drawn, row)) return false;
    if (!cursorShown) return !host.drawnCursorShown;
    return host.drawnCursorShown && host.drawnCursorRow == std::clamp(cursorRow, 0, screenRows - 1) &&
           host.drawnCursorColumn == std::clamp(cursorColumn, 0, screenColumns - 1);
}

void terminalSettle(TerminalHost& host) {
    if (!canDraw(host) || host.regionTop < 0) return;
    settleRegion(host);
    flushOutput(host);
}

long long terminalClockMs() { return monotonicMs(); }

void terminalResized(TerminalHost& host) {
    readSize(host);
    host.drawnValid = false;
    host.noticeRows = -1;
    host.noticeColumns = -1;
}

void terminalBeep(TerminalHost& host) {
    if (!canDraw(host)) return;
    host.output += '\a';
    flushOutput(host);
}

void terminalStop(TerminalHost& host, int cursorRow, int cursorColumn) {
    if (!host.started) return;
    if (canDraw(host)) {
        restoreScrollRegion(host);
        host.output += host.caps->resetAttributes;
        host.output += host.caps->cursorNormal;
        host.output += bracketedPasteOff;
        forgetTerminalState(host);
        const int column = std::clamp(cursorColumn, 0, screenColumns - 1);
        if (cursorRow >= host.rows) {  // below the terminal's last row: a new line there
            moveCursor(host, host.rows - 1, 0);
            host.output += '\n';  // raw mode: a line feed alone, which scrolls at the bottom
        } else {
            moveCursor(host, std::clamp(cursorRow, 0, screenRows), column);
        }
        drainOutput(host, finalOutputMs);
    }
    leaveRawMode(host);
    giveDescriptorsBack(host);
    freeCaps(host);
    host.started = false;
}

bool terminalFinish(TerminalHost& host, const CellArray& cells) {
    if (!host.started) return false;
    if (!canDraw(host)) {
        terminalStop(host, screenRows - 1, 0);
        return false;
    }
    waitOutput(host, finalOutputMs);
    terminalDraw(host, cells, 0, 0, false);
    int below = 1;  // under the notice
    if (!terminalShowsNotice(host)) {
        below = 0;
        for (int row = 0; row < screenRows; ++row)
            if (rowHoldsText(cells, row)) below = row + 1;
    }
    const bool placed = canDraw(host);
    terminalStop(host, below, 0);
    return placed;
}

void terminalResumed(TerminalHost& host) {
    if (!host.started) return;
    if (host.rawMode) tcsetattr(host.modeFd, TCSADRAIN, &host.ownMode);
    if (host.savedInputFlags >= 0) makeNonBlocking(host.inputFd, host.savedInputFlags);
    if (host.savedOutputFlags >= 0) makeNonBlocking(host.outputFd, host.savedOutputFlags);
    readSize(host);
    if (canDraw(host)) sendModes(host);
    terminalRedraw(host);
}

void terminalRedraw(TerminalHost& host) {
    host.drawnValid = false;
    host.noticeRows = -1;
    host.noticeColumns = -1;
    host.cursorLookKnown = false;
}

bool terminalOutputPending(const TerminalHost& host) { return canDraw(host) && !host.output.empty(); }

void terminalWriteOutput(TerminalHost& host) {
    if (canDraw(host)) flushOutput(host);
}

bool terminalShowsNotice(const TerminalHost& host) {
    return canDraw(host) && (host.rows < screenRows || host.columns < screenColumns);
}

bool terminalReadKeys(TerminalHost& host, std::vector<KeyText>& keys) {
    if (host.inputFd < 0) return true;
    const std::string pendingBefore = host.decoder.pending;
    bool alive = true;
    std::array<char, 4096> buffer{};
    // Bounded, so that a flood of input cannot keep the program from drawing.
    for (int reads = 0; reads < 64; ++reads) {
        // Asked first: the descriptor may be one the shell shares and has made blocking.
        pollfd entry{host.inputFd, POLLIN, 0};
        const int ready = poll(&entry, 1, 0);
        if (ready == 0) break;
        if (ready < 0 && errno == EINTR) continue;
        const ssize_t count = read(host.inputFd, buffer.data(), buffer.size());
        if (count > 0) {
            decodeKeyBytes(host.decoder, std::string_view(buffer.data(), static_cast<std::size_t>(count)), keys);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        alive = false;  // end of input, or EIO: the terminal is gone
        break;
    }
    if (!alive) decodeKeyPause(host.decoder, keys);  // nothing more can complete a sequence
    const std::string& pending = host.decoder.pending;
    if (pending.empty()) {
        host.pendingSince = 0;
    } else if (pendingBefore.empty() || !startsWith(pending, pendingBefore)) {
        host.pendingSince = monotonicMs();
    }
    return alive;
}

int terminalKeyPauseMs(const TerminalHost& host) {
    if (!decoderHasPending(host.decoder)) return -1;
    const long long left = host.pendingSince + escapePauseMs - monotonicMs();
    return static_cast<int>(std::clamp(left, 0LL, static_cast<long long>(escapePauseMs)));
}

void terminalKeyPause(TerminalHost& host, std::vector<KeyText>& keys) {
    if (!decoderHasPending(host.decoder) || terminalKeyPauseMs(host) > 0) return;
    decodeKeyPause(host.decoder, keys);
    host.pendingSince = 0;
}
