/*
 * Translates bytes of code page 437 to Unicode, UTF-8, Latin-1, Latin-9, VT100 line drawing or
 * plain ASCII, and characters back to bytes. One table of 256 code points drives the Unicode
 * conversions in both directions; the ASCII and line-drawing answers come from separate strings
 * indexed by byte. Functions that may find no match say so with -1 or 0, so a caller can go on to
 * a poorer form, with cp437AsciiStandIn answering for every byte. The target charset comes from
 * the locale variables, and from the installed locale only when the name leaves the codeset open.
 */
#include "host/cp437.h"

#include <array>
#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <utility>

namespace {

// Code page 437, sixteen bytes a row, as the code chart prints it. Byte 0 shows as a blank.
constexpr std::array<char32_t, 256> cp437Table = {
    // 0x00      ☺       ☻       ♥       ♦       ♣       ♠       •       ◘       ○       ◙       ♂       ♀       ♪       ♫       ☼
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // ►       ◄       ↕       ‼       ¶       §       ▬       ↨       ↑       ↓       →       ←       ∟       ↔       ▲       ▼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    //                                                                                                                      ⌂
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // Ç       ü       é       â       ä       à       å       ç       ê       ë       è       ï       î       ì       Ä       Å
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // É       æ       Æ       ô       ö       ò       û       ù       ÿ       Ö       Ü       ¢       £       ¥       ₧       ƒ
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // á       í       ó       ú       ñ       Ñ       ª       º       ¿       ⌐       ¬       ½       ¼       ¡       «       »
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // ░       ▒       ▓       │       ┤       ╡       ╢       ╖       ╕       ╣       ║       ╗       ╝       ╜       ╛       ┐
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // └       ┴       ┬       ├       ─       ┼       ╞       ╟       ╚       ╔       ╩       ╦       ╠       ═       ╬       ╧
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // ╨       ╤       ╥       ╙       ╘       ╒       ╓       ╫       ╪       ┘       ┌       █       ▄       ▌       ▐       ▀
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // α       ß       Γ       π       Σ       σ       µ       τ       Φ       Θ       Ω       δ       ∞       φ       ε       ∩
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // ≡       ±       ≥       ≤       ⌠       ⌡       ÷       ≈       °       ∙       ·       √       ⁿ       ²       ■       NBSP
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Splits the code point into groups of six bits behind a lead byte: 0xE9 becomes C3 A9, and 0x2588
// becomes E2 96 88. Values above 0xFFFF would need a fourth byte, so they must not be passed.
std::string utf8Of(char32_t codePoint) {
    std::string text;
    const auto byte = [&](char32_t value) { text.push_back(static_cast<char>(value)); };
    if (codePoint < 0x80) {
        byte(codePoint);
    } else if (codePoint < 0x800) {
        byte(0xC0 | (codePoint >> 6));
        byte(0x80 | (codePoint & 0x3F));
    } else {  // the table holds nothing beyond the Basic Multilingual Plane
        byte(0xE0 | (codePoint >> 12));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    }
    return text;
}

std::array<std::string, 256> utf8Table() {
    std::array<std::string, 256> table;
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = utf8Of(cp437Table[i]);
    return table;
}

}  // namespace

// The byte type spans exactly the table's 256 entries, so no range check is needed.
char32_t cp437ToUnicode(std::uint8_t byte) { return cp437Table[byte]; }

const std::string& cp437Utf8(std::uint8_t byte) {
    // Built on the first call and kept, so the returned reference stays good for later calls and
    // drawing a cell allocates nothing.
    static const std::array<std::string, 256> table = utf8Table();
    return table[byte];
}

// Code points below 0x80 come back unchanged, control codes included, so this is no exact inverse
// of cp437ToUnicode: 0x07 gives 7, and so does the bullet 0x2022 that the table holds there. The
// rest is a linear search, with -1 when the code page lacks the character.
int unicodeToCp437(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    for (int byte = 1; byte < 256; ++byte) {
        if (cp437Table[static_cast<std::size_t>(byte)] == codePoint) return byte;
    }
    return -1;
}

namespace {

// Lets spellings of one codeset compare equal: "UTF-8" and "utf8" both give "utf8", "ISO_8859-15"
// gives "iso885915". Only A-Z is folded, by hand, so the current locale has no say in it.
std::string normalizedCodeset(std::string_view codeset) {
    std::string result;
    for (const char c : codeset) {
        if (c == '-' || c == '_') continue;
        result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return result;
}

// Latin-9 puts other letters where Latin-1 has these eight.
constexpr std::array<std::pair<std::uint8_t, char32_t>, 8> latin9Changes = {{
    {0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
    {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178},
}};

// Latin-1 bytes equal their code points, so only Latin-9's eight exceptions need a lookup.
char32_t charsetToUnicode(std::uint8_t byte, Charset charset) {
    if (charset == Charset::latin9)
        for (const auto& [at, codePoint] : latin9Changes)
            if (at == byte) return codePoint;
    return byte;
}

// Accents dropped, symbols by their look; one character each, since each fills one cell.
constexpr std::string_view standInsLow = " oo*****#o#**dd*><|!PS_|^v><L-^v";  // 0x00-0x1F
// Indexed by byte - 0x80, so each character's position matters. The break in the first row keeps
// two question marks and an exclamation mark apart, which compilers that honour trigraphs would
// read as one character. The box entries hold their places; cp437AsciiStandIn answers for those
// bytes earlier.
constexpr std::string_view standInsHigh =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?" "?!<>"  // 0x80-0xAF
    "###"                                               // 0xB0-0xB2: shades
    "++++++++++++++++++++++++++++++++++++++++"          // 0xB3-0xDA: boxes, by their lines
    "#####"                                             // 0xDB-0xDF: blocks
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";                 // 0xE0-0xFF

static_assert(standInsLow.size() == 0x20 && standInsHigh.size() == 0x80);

// The line-drawing character for each box piece 0xB3-0xDA, by the lines it joins.
constexpr std::string_view boxLineDrawing = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";

}  // namespace

// `known` turns false only for a name that has no codeset part, such as "de_DE"; an unsupported
// codeset, as in "ru_RU.KOI8-R", is a known answer of ASCII.
Charset charsetOfLocaleName(std::string_view name, bool& known) {
    known = true;
    if (name.empty() || name == "C" || name == "POSIX") return Charset::ascii;
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        known = false;
        return Charset::ascii;
    }
    std::string_view codeset = name.substr(dot + 1);
    // Drops a modifier: "de_DE.ISO-8859-15@euro" leaves "ISO-8859-15". Without an '@' the whole
    // rest is kept.
    codeset = codeset.substr(0, codeset.find('@'));
    const std::string normal = normalizedCodeset(codeset);
    if (normal == "utf8") return Charset::utf8;
    if (normal == "iso88591" || normal == "latin1") return Charset::latin1;
    if (normal == "iso885915" || normal == "latin9") return Charset::latin9;
    return Charset::ascii;
}

int cp437InCharset(std::uint8_t byte, Charset charset) {
    if (byte >= ' ' && byte < 0x7F) return byte;
    if (charset == Charset::ascii) return -1;
    // A character beyond ASCII takes several bytes in UTF-8, so no single byte can stand for it;
    // cp437Utf8 has the sequence.
    if (charset == Charset::utf8) return -1;
    const char32_t codePoint = cp437ToUnicode(byte);
    if (codePoint < 0xA0 || codePoint > 0xFF) return -1;
    const auto candidate = static_cast<std::uint8_t>(codePoint);
    // The round trip rejects places Latin-9 has reassigned. Byte 0xAB (one half, 0xBD) gives 0xBD
    // in Latin-1, but Latin-9 reads 0xBD as 0x0153, so the answer there is -1.
    return charsetToUnicode(candidate, charset) == codePoint ? candidate : -1;
}

// The result is a letter of the VT100 special graphics set, which shows as a line only while the
// terminal has that set selected; 0 means no counterpart. Single and double lines share letters:
// 0xC4 and 0xCD both give 'q'.
char cp437LineDrawing(std::uint8_t byte) {
    if (byte >= 0xB3 && byte <= 0xDA) return boxLineDrawing[byte - 0xB3];
    switch (byte) {
        case 0xB0: case 0xB1: case 0xB2: return 'a';  // shades: the checker board
        case 0xDB: return '0';                        // the full block
        case 0x04: return '`';                        // diamond
        case 0xF8: return 'f';                        // degree
        case 0xF1: return 'g';                        // plus-minus
        case 0xF3: return 'y';
        case 0xF2: return 'z';
        case 0xE3: return '{';                        // pi
        case 0x9C: return '}';                        // pound
        case 0xF9: case 0xFA: return '~';             // the centred dot
        default: return 0;
    }
}

char cp437AsciiStandIn(std::uint8_t byte) {
    if (byte >= ' ' && byte < 0x7F) return static_cast<char>(byte);
    if (byte < ' ') return standInsLow[byte];
    // Neither string covers 0x7F: the low one ends at 0x1F and the high one starts at 0x80.
    if (byte == 0x7F) return '^';
    if (byte >= 0xB3 && byte <= 0xDA) {
        // The line-drawing letter sorts the box pieces: verticals, horizontals (a double one,
        // 0xCD, stays distinct as '='), and corners or junctions as '+'.
        const char line = boxLineDrawing[byte - 0xB3];
        if (line == 'x') return '|';
        if (line == 'q') return byte == 0xCD ? '=' : '-';
        return '+';
    }
    return standInsHigh[byte - 0x80];
}

// Works on one byte at a time, so UTF-8 text has to be decoded first and given to unicodeToCp437.
// In Latin-1, 0xE9 gives 0x82; a character the code page lacks gives -1.
int charsetByteToCp437(std::uint8_t byte, Charset charset) {
    if (byte < 0x80) return byte;
    if (byte < 0xA0) return -1;  // C1 controls
    return unicodeToCp437(charsetToUnicode(byte, charset));
}

Charset localeCharset() {
    const char* name = nullptr;
    // The order is the POSIX precedence, and an empty variable counts as unset. The first one set
    // decides, even if its codeset is unsupported.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    bool known = true;
    const Charset charset = charsetOfLocaleName(name == nullptr ? "" : name, known);
    if (known) return charset;
    // A name such as "de_DE" leaves the codeset to the installed locale; without it, ASCII.
    Charset found = Charset::ascii;
    // The empty name makes the C library resolve the same variables; if that locale is not
    // installed the call fails and ASCII stands.
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        // The "x." prefix gives the bare codeset the shape of a locale name, so
        // charsetOfLocaleName finds its dot. The copy is taken before the next setlocale, which
        // may overwrite nl_langinfo's buffer.
        const std::string codeset = std::string("x.") + nl_langinfo(CODESET);
        found = charsetOfLocaleName(codeset, known);
    }
    // The locale belongs to the whole process, so character handling goes back to "C" here,
    // whatever was set before the call. Other threads should not be relying on the locale
    // meanwhile.
    std::setlocale(LC_CTYPE, "C");
    return found;
}
