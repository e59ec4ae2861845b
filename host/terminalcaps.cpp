// The terminal's capabilities: terminfo for $TERM looked up once (a table of the fields and
// the capabilities that fill them), padding removed, and turned into what drawing sends: the
// text that sets each PC attribute, the glyph for each PC byte in the locale's charset, the
// cursor and scroll sequences. Only the terminfo database is used (host/terminfo): no curses
// screen, so no alternate screen and no curses-owned output.
#include "host/terminalparts.h"

#include <cstdlib>
#include <string_view>

#include "host/cp437.h"

#include "host/terminfo.h"

namespace {

// PC colour number -> ANSI colour number: the PC puts blue in bit 0, ANSI puts red there.
constexpr std::array<int, 8> ansiColour = {0, 4, 2, 6, 1, 5, 3, 7};
// The shades of a 256-colour terminal, darkest first: black through blue and cyan to yellow
// and red, as a waterfall of the band is read.
constexpr std::array<int, shadeLevels> shadePalette = {16, 17, 18, 19, 20, 21, 27, 33, 39, 45, 51, 118, 190, 226, 208, 196};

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

std::string stringCap(const TerminfoEntry& entry, const char* name) {
    const char* value = terminfoString(entry, name);
    return value == nullptr ? std::string{} : withoutPadding(value);
}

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

AttributeCaps loadAttributeCaps(const TerminfoEntry& entry, int colours) {
    AttributeCaps a;
    a.reset = stringCap(entry, "sgr0");
    a.bold = stringCap(entry, "bold");
    a.blink = stringCap(entry, "blink");
    a.underline = stringCap(entry, "smul");
    a.reverse = stringCap(entry, "rev");
    if (a.reverse.empty()) a.reverse = stringCap(entry, "smso");
    const std::string setaf = stringCap(entry, "setaf"), setab = stringCap(entry, "setab");
    const std::string setf = stringCap(entry, "setf"), setb = stringCap(entry, "setb");  // these number colours as the PC does
    for (std::size_t pc = 0; pc < 8; ++pc) {
        const int ansi = ansiColour[pc];
        const int pcColour = static_cast<int>(pc);
        a.foreground[pc] = !setaf.empty() ? formattedCap(setaf, ansi) : formattedCap(setf, pcColour);
        a.background[pc] = !setab.empty() ? formattedCap(setab, ansi) : formattedCap(setb, pcColour);
        if (colours >= 16 && !setaf.empty()) a.brightForeground[pc] = formattedCap(setaf, ansi + 8);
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
void loadGlyphs(const TerminfoEntry& entry, TerminalCaps& caps, Charset charset) {
    const std::string acsc = stringCap(entry, "acsc"), enter = stringCap(entry, "smacs"), leave = stringCap(entry, "rmacs");
    std::array<char, 128> lineDrawing{};
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (static_cast<unsigned char>(acsc[i]) < lineDrawing.size())
            lineDrawing[static_cast<unsigned char>(acsc[i])] = acsc[i + 1];
    const bool haveLineDrawing = !enter.empty() && !leave.empty();
    caps.enableLineDrawing = haveLineDrawing ? stringCap(entry, "enacs") : std::string{};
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

// The capabilities taken as they are, by the field that holds them.
struct StringCap {
    std::string TerminalCaps::*field;
    const char* name;
};
constexpr StringCap stringCaps[] = {
    {&TerminalCaps::cursorAddress, "cup"},   {&TerminalCaps::clearScreen, "clear"},
    {&TerminalCaps::resetAttributes, "sgr0"}, {&TerminalCaps::cursorNormal, "cnorm"},
    {&TerminalCaps::cursorInvisible, "civis"}, {&TerminalCaps::carriageReturn, "cr"},
    {&TerminalCaps::cursorLeft, "cub1"},     {&TerminalCaps::cursorDown, "cud1"},
    {&TerminalCaps::scrollRegion, "csr"},    {&TerminalCaps::scrollForward, "ind"},
    {&TerminalCaps::deleteLine, "dl1"},      {&TerminalCaps::insertLine, "il1"},
    {&TerminalCaps::scrollReverse, "ri"},
};
struct FlagCap {
    bool TerminalCaps::*field;
    const char* name;
};
constexpr FlagCap flagCaps[] = {
    {&TerminalCaps::backColourErase, "bce"},
    {&TerminalCaps::autoMargins, "am"},
    {&TerminalCaps::eatNewlineGlitch, "xenl"},
    {&TerminalCaps::moveInStandout, "msgr"},
};

}  // namespace

std::string formattedCap(const std::string& cap, int first, int second) {
    if (cap.empty()) return {};
    return withoutPadding(terminfoFormat(cap, first, second));
}

TwoNumbers twoNumbersOf(std::string_view cap) {
    constexpr std::string_view first = "%i%p1%d", second = "%p2%d";
    TwoNumbers form;
    const std::size_t at = cap.find(first);
    if (at == std::string_view::npos) return form;
    const std::size_t then = cap.find(second, at + first.size());
    if (then == std::string_view::npos) return form;
    form.prefix = cap.substr(0, at);
    form.middle = cap.substr(at + first.size(), then - at - first.size());
    form.suffix = cap.substr(then + second.size());
    form.known = (form.prefix + form.middle + form.suffix).find('%') == std::string::npos;
    return form;
}

std::string formattedTwoNumbers(const TwoNumbers& form, int first, int second) {
    return form.prefix + std::to_string(first + 1) + form.middle + std::to_string(second + 1) + form.suffix;
}

Failure loadCaps(TerminalHost& host) {
    const char* termVariable = std::getenv("TERM");
    const std::string term = termVariable == nullptr ? "" : termVariable;
    if (term.empty()) return failureTermNotSet;
    TerminfoEntry entry;
    if (const TerminfoFound found = terminfoRead(term, entry); found != TerminfoFound::found)
        return found == TerminfoFound::noDatabase ? failureNoTerminfo : failureTermUnknown;
    auto* caps = new TerminalCaps;
    for (const auto& [field, name] : stringCaps) caps->*field = stringCap(entry, name);
    for (const auto& [field, name] : flagCaps) caps->*field = terminfoFlag(entry, name);
    caps->addressForm = twoNumbersOf(caps->cursorAddress);
    if (!caps->addressForm.known) caps->formattedAddress = std::make_unique<std::array<ShortCap, screenCells>>();
    caps->regionForm = twoNumbersOf(caps->scrollRegion);
    if (!caps->regionForm.known) caps->formattedRegion = std::make_unique<std::array<std::string, screenRows * screenRows>>();
    const std::string columnAddress = stringCap(entry, "hpa");
    for (int column = 0; column < screenColumns; ++column)
        caps->columnAddress[static_cast<std::size_t>(column)] = formattedCap(columnAddress, column);
    caps->shortestAddress = formattedCap(caps->cursorAddress, 0, 0).size();
    caps->backColourErase = caps->backColourErase || tmuxErasesWithBackground(term);
    const int colours = terminfoNumber(entry, "colors");
    const AttributeCaps attributes = loadAttributeCaps(entry, colours);
    host.colour = colours >= 8 && !attributes.foreground[0].empty() && !attributes.background[0].empty();
    caps->foreground = attributes.foreground;
    caps->background = attributes.background;
    host.blink = !attributes.blink.empty();
    for (int attr = 0; attr < 256; ++attr) {
        caps->attributeText[static_cast<std::size_t>(attr)] =
            host.colour ? colourAttributeText(attributes, attr) : monochromeAttributeText(attributes, attr);
    }
    loadGlyphs(entry, *caps, host.charset);
    const std::string setab = stringCap(entry, "setab");
    host.manyColours = host.colour && colours >= 256 && !setab.empty();
    if (host.manyColours)
        for (int level = 1; level <= shadeLevels; ++level)
            caps->shadeText[static_cast<std::size_t>(level)] = formattedCap(setab, shadePalette[static_cast<std::size_t>(level - 1)]);
    host.caps = caps;
    if (caps->cursorAddress.empty() || caps->clearScreen.empty()) return failureTermCannotDraw;
    caps->linuxConsole = term == "linux" || startsWith(term, "linux-");
    host.decoder.rxvtFunctionKeys = rxvtFunctionKeysFor(term);
    return 0;
}

void freeCaps(TerminalHost& host) {
    if (host.caps == nullptr) return;
    delete host.caps;
    host.caps = nullptr;
}

