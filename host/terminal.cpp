#include "host/terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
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
    std::string clearScreen, resetAttributes, cursorNormal, cursorInvisible;
    bool autoMargins = false;
    bool eatNewlineGlitch = false;  // xenl: the last column can be written without scrolling
    bool moveInStandout = false;    // msgr
    bool linuxConsole = false;
    std::array<std::string, 256> attributeText;  // sgr0 and what sets each PC attribute
};

namespace {

// PC colour number -> ANSI colour number: the PC puts blue in bit 0, ANSI puts red there.
constexpr std::array<int, 8> ansiColour = {0, 4, 2, 6, 1, 5, 3, 7};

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
    caps->autoMargins = tigetflag("am") > 0;
    caps->eatNewlineGlitch = tigetflag("xenl") > 0;
    caps->moveInStandout = tigetflag("msgr") > 0;
    const int colours = tigetnum("colors");
    const AttributeCaps attributes = loadAttributeCaps(colours);
    host.colour = colours >= 8 && !attributes.foreground[0].empty() && !attributes.background[0].empty();
    host.blink = !attributes.blink.empty();
    for (int attr = 0; attr < 256; ++attr) {
        caps->attributeText[static_cast<std::size_t>(attr)] =
            host.colour ? colourAttributeText(attributes, attr) : monochromeAttributeText(attributes, attr);
    }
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
    host.modeFd = fd;
    return true;
}

void leaveRawMode(TerminalHost& host) {
    if (host.rawMode) tcsetattr(host.modeFd, TCSADRAIN, &host.savedMode);
    host.rawMode = false;
    host.modeFd = -1;
}

void makeInputNonBlocking(TerminalHost& host) {
    if (host.inputFd < 0) return;
    const int flags = fcntl(host.inputFd, F_GETFL);
    if (flags < 0) return;
    host.savedInputFlags = flags;
    fcntl(host.inputFd, F_SETFL, flags | O_NONBLOCK);
}

void restoreInputFlags(TerminalHost& host) {
    if (host.savedInputFlags >= 0) fcntl(host.inputFd, F_SETFL, host.savedInputFlags);
    host.savedInputFlags = -1;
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

bool waitWritable(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    while (true) {
        const int ready = poll(&entry, 1, -1);
        if (ready > 0) return (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
        if (ready < 0 && errno != EINTR) return false;
    }
}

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
            host.outputLost = !waitWritable(host.outputFd);
        } else {
            host.outputLost = true;  // EIO, ENXIO: nobody is reading any more
        }
    }
    host.output.clear();
}

bool canDraw(const TerminalHost& host) {
    return host.started && host.outputFd >= 0 && host.caps != nullptr && !host.outputLost;
}

void forgetTerminalState(TerminalHost& host) {
    host.drawnCursorRow = -1;
    host.drawnCursorColumn = -1;
    host.drawnAttr = -1;
}

void clearScreen(TerminalHost& host) {
    host.output += host.caps->resetAttributes;
    host.output += host.caps->clearScreen;
    forgetTerminalState(host);
}

void moveCursor(TerminalHost& host, int row, int column) {
    if (host.drawnCursorRow == row && host.drawnCursorColumn == column) return;
    if (!host.caps->moveInStandout && host.drawnAttr >= 0) {
        host.output += host.caps->resetAttributes;
        host.drawnAttr = -1;
    }
    host.output += formatted(host.caps->cursorAddress, row, column);
    host.drawnCursorRow = row;
    host.drawnCursorColumn = column;
}

void setAttribute(TerminalHost& host, std::uint8_t attr) {
    if (host.drawnAttr == attr) return;
    host.output += host.caps->attributeText[attr];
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

void drawCell(TerminalHost& host, int row, int column, const Cell& cell) {
    moveCursor(host, row, column);
    setAttribute(host, cell.attr);
    host.output += cp437Utf8(cell.ch);
    if (column + 1 < host.columns) {
        host.drawnCursorColumn = column + 1;
    } else {  // at the margin: wrapped, or waiting to wrap
        host.drawnCursorRow = -1;
        host.drawnCursorColumn = -1;
    }
}

void drawCells(TerminalHost& host, const CellArray& cells) {
    const bool everything = !host.drawnValid;
    if (everything) clearScreen(host);
    for (int row = 0; row < screenRows; ++row) {
        for (int column = 0; column < screenColumns; ++column) {
            const auto index = static_cast<std::size_t>(row * screenColumns + column);
            const Cell& cell = cells[index];
            if (!everything && host.drawn[index] == cell) continue;
            if (!cellScrolls(host, row, column)) drawCell(host, row, column, cell);
            host.drawn[index] = cell;
        }
    }
    host.drawnValid = true;
    host.noticeRows = -1;
    host.noticeColumns = -1;
}

void drawCursor(TerminalHost& host, int row, int column, bool shown) {
    if (!shown) {
        if (host.drawnCursorShown) host.output += host.caps->cursorInvisible;
        host.drawnCursorShown = false;
        return;
    }
    moveCursor(host, std::clamp(row, 0, screenRows - 1), std::clamp(column, 0, screenColumns - 1));
    if (!host.drawnCursorShown) host.output += host.caps->cursorNormal;
    host.drawnCursorShown = true;
}

}  // namespace

bool terminalStart(TerminalHost& host, int inputFd, int outputFd, std::string& error) {
    if (host.started) return true;
    host.inputFd = inputFd;
    host.outputFd = outputFd;
    host.outputLost = false;
    host.output.clear();
    host.decoder = KeyDecoder{};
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
    makeInputNonBlocking(host);
    readSize(host);
    host.started = true;
    host.drawnValid = false;
    host.drawnCursorShown = true;
    host.noticeRows = -1;
    host.noticeColumns = -1;
    forgetTerminalState(host);
    if (canDraw(host)) {
        // We write UTF-8 whatever the locale says; the Linux console must be told.
        if (host.caps->linuxConsole) host.output += "\x1b%G";
        clearScreen(host);
        flushOutput(host);
    }
    return true;
}

void terminalDraw(TerminalHost& host, const CellArray& cells, int cursorRow, int cursorColumn, bool cursorShown) {
    if (!canDraw(host)) return;
    if (host.rows < screenRows || host.columns < screenColumns) {
        showSizeNotice(host);
    } else {
        drawCells(host, cells);
        drawCursor(host, cursorRow, cursorColumn, cursorShown);
    }
    flushOutput(host);
}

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
        host.output += host.caps->resetAttributes;
        host.output += host.caps->cursorNormal;
        forgetTerminalState(host);
        moveCursor(host, std::clamp(cursorRow, 0, screenRows - 1), std::clamp(cursorColumn, 0, screenColumns - 1));
        flushOutput(host);
    }
    leaveRawMode(host);
    restoreInputFlags(host);
    freeCaps(host);
    host.started = false;
}

bool terminalReadKeys(TerminalHost& host, std::vector<KeyText>& keys) {
    if (host.inputFd < 0) return true;
    const std::string pendingBefore = host.decoder.pending;
    bool alive = true;
    std::array<char, 4096> buffer{};
    // Bounded, so that a flood of input cannot keep the program from drawing.
    for (int reads = 0; reads < 64; ++reads) {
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
