#include "host/keydecoder.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "host/cp437.h"

namespace {

constexpr char esc = 27;
// Longest escape sequence awaited; anything longer is a stray Esc followed by typed text.
constexpr std::size_t maxSequenceLength = 32;

struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// The keys that have their own scan codes per modifier, in the order of keyScanCodes.
enum KeyId : int { f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
                   home, up, pageUp, left, right, end, down, pageDown, insert, del };

struct ScanCodes {
    ScanCode plain, shift, ctrl, alt;
};

using S = ScanCode;
constexpr std::array<ScanCodes, 22> keyScanCodes = {{
    // plain, then with Shift, Ctrl, Alt
    {S::f1, S::shiftF1, S::ctrlF1, S::altF1},
    {S::f2, S::shiftF2, S::ctrlF2, S::altF2},
    {S::f3, S::shiftF3, S::ctrlF3, S::altF3},
    {S::f4, S::shiftF4, S::ctrlF4, S::altF4},
    {S::f5, S::shiftF5, S::ctrlF5, S::altF5},
    {S::f6, S::shiftF6, S::ctrlF6, S::altF6},
    {S::f7, S::shiftF7, S::ctrlF7, S::altF7},
    {S::f8, S::shiftF8, S::ctrlF8, S::altF8},
    {S::f9, S::shiftF9, S::ctrlF9, S::altF9},
    {S::f10, S::shiftF10, S::ctrlF10, S::altF10},
    {S::f11, S::shiftF11, S::ctrlF11, S::altF11},
    {S::f12, S::shiftF12, S::ctrlF12, S::altF12},
    {S::home, S::home, S::ctrlHome, S::altHome},  // Shift adds nothing to these
    {S::up, S::up, S::ctrlUp, S::altUp},
    {S::pgUp, S::pgUp, S::ctrlPgUp, S::altPgUp},
    {S::left, S::left, S::ctrlLeft, S::altLeft},
    {S::right, S::right, S::ctrlRight, S::altRight},
    {S::end, S::end, S::ctrlEnd, S::altEnd},
    {S::down, S::down, S::ctrlDown, S::altDown},
    {S::pgDn, S::pgDn, S::ctrlPgDn, S::altPgDn},
    {S::insert, S::insert, S::ctrlInsert, S::altInsert},
    {S::del, S::del, S::ctrlDel, S::altDel},
}};

// Alt with a typed character: the scan code of its key on the PC keyboard.
struct AltRow {
    const char* keys;
    ScanCode first;  // of the row's first key; the others follow it
};

constexpr std::array<AltRow, 6> altRows = {{
    {"qwertyuiop", S::altQ},
    {"asdfghjkl", S::altA},
    {"zxcvbnm", S::altZ},
    {"1234567890", S::alt1},
    {"-", S::altMinus},
    {"=", S::altEquals},
}};

// CSI n ~ (and rxvt's n $, n ^, n @): the key and whether the code itself means Shift.
struct TildeCode {
    int code;
    KeyId key;
    bool shifted;
};

constexpr std::array<TildeCode, 28> tildeCodes = {{
    {1, home, false}, {2, insert, false}, {3, del, false}, {4, end, false},
    {5, pageUp, false}, {6, pageDown, false}, {7, home, false}, {8, end, false},
    {11, f1, false}, {12, f2, false}, {13, f3, false}, {14, f4, false}, {15, f5, false},
    {17, f6, false}, {18, f7, false}, {19, f8, false}, {20, f9, false}, {21, f10, false},
    {23, f11, false}, {24, f12, false},
    {25, f3, true}, {26, f4, true}, {28, f5, true}, {29, f6, true},
    {31, f7, true}, {32, f8, true}, {33, f9, true}, {34, f10, true},
}};

enum class Outcome {
    key,         // a key (text, or id with modifiers)
    swallowed,   // a well-formed sequence that is no key
    incomplete,  // more bytes may follow
    loneEsc,     // the Esc stands alone; what follows is decoded as typed
};

struct Decoded {
    Outcome outcome = Outcome::loneEsc;
    std::size_t length = 1;
    int id = -1;    // a KeyId, or -1 when `text` is the key
    Modifiers mods{};
    KeyText text;
};

Decoded keyWithId(std::size_t length, KeyId id, Modifiers mods) {
    return {Outcome::key, length, id, mods, {}};
}

Decoded keyWithText(std::size_t length, KeyText text) {
    return {Outcome::key, length, -1, {}, std::move(text)};
}

Decoded swallowed(std::size_t length) { return {Outcome::swallowed, length, -1, {}, {}}; }
Decoded incomplete() { return {Outcome::incomplete, 0, -1, {}, {}}; }
Decoded loneEsc() { return {}; }

KeyText textOf(const Decoded& decoded) {
    if (decoded.id < 0) return decoded.text;
    const ScanCodes& codes = keyScanCodes[static_cast<std::size_t>(decoded.id)];
    const Modifiers& m = decoded.mods;
    return extendedKey(m.alt ? codes.alt : m.ctrl ? codes.ctrl : m.shift ? codes.shift : codes.plain);
}

// ScanCode::none when the character has no Alt key.
ScanCode altScanCode(char c) {
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    for (const AltRow& row : altRows) {
        for (int i = 0; row.keys[i] != '\0'; ++i) {
            if (row.keys[i] == lower) return static_cast<ScanCode>(static_cast<int>(row.first) + i);
        }
    }
    return ScanCode::none;
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta counted as Alt).
Modifiers xtermModifiers(int parameter) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    return {(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

bool isParameterByte(char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediateByte(char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }
bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal parameters separated by ';'; false for private or sub-parameter forms.
bool parseNumbers(std::string_view parameters, std::array<int, 2>& numbers) {
    numbers = {1, 1};
    std::size_t index = 0;
    int value = -1;
    for (const char c : parameters) {
        if (c == ';') {
            if (index < numbers.size() && value >= 0) numbers[index] = value;
            ++index;
            value = -1;
        } else if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 9999) value = 9999;
        } else {
            return false;
        }
    }
    if (index < numbers.size() && value >= 0) numbers[index] = value;
    return true;
}

// A, B, C, D, H, F: the cursor keys, Home and End.
int cursorKey(char final) {
    switch (final) {
        case 'A': return up;
        case 'B': return down;
        case 'C': return right;
        case 'D': return left;
        case 'H': return home;
        case 'F': return end;
        default: return -1;
    }
}

int functionKeyPtoS(char final) { return (final >= 'P' && final <= 'S') ? f1 + (final - 'P') : -1; }

Decoded tildeKey(std::size_t length, int code, char final, Modifiers mods, bool rxvtFunctionKeys) {
    if (final == '$') mods = {true, false, false};
    if (final == '^') mods = {false, false, true};
    if (final == '@') mods = {true, false, true};
    if (rxvtFunctionKeys && final == '~' && (code == 23 || code == 24)) {
        mods.shift = true;
        return keyWithId(length, code == 23 ? f1 : f2, mods);
    }
    for (const TildeCode& entry : tildeCodes) {
        if (entry.code != code) continue;
        mods.shift = mods.shift || entry.shifted;
        return keyWithId(length, entry.key, mods);
    }
    return swallowed(length);
}

Decoded csiKey(std::size_t length, std::string_view parameters, std::string_view intermediates, char final,
               bool rxvtFunctionKeys) {
    std::array<int, 2> numbers{};
    if (!intermediates.empty() || !parseNumbers(parameters, numbers)) return swallowed(length);
    const Modifiers mods = xtermModifiers(numbers[1]);
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        return tildeKey(length, numbers[0], final, mods, rxvtFunctionKeys);
    }
    if (const int key = cursorKey(final); key >= 0) return keyWithId(length, static_cast<KeyId>(key), mods);
    if (const int key = functionKeyPtoS(final); key >= 0) return keyWithId(length, static_cast<KeyId>(key), mods);
    if (final >= 'a' && final <= 'd') {  // rxvt: Shift with a cursor key
        return keyWithId(length, static_cast<KeyId>(cursorKey(static_cast<char>(final - 'a' + 'A'))), {true, false, false});
    }
    if (final == 'Z') return keyWithText(length, extendedKey(ScanCode::shiftTab));
    return swallowed(length);
}

// An SGR mouse report (ESC [ < button ; column ; row, M pressed, m released): a left press or
// a turn of the wheel is an event, the rest (releases, other buttons, motion) is none.
Decoded sgrMouse(std::size_t length, std::string_view parameters, char final) {
    int numbers[3] = {0, 0, 0};
    std::size_t index = 0;
    bool digit = false;
    for (const char c : parameters.substr(1)) {
        if (c == ';') {
            if (!digit || ++index == 3) return swallowed(length);
            digit = false;
        } else if (c >= '0' && c <= '9') {
            numbers[index] = std::min(numbers[index] * 10 + (c - '0'), 9999);
            digit = true;
        } else {
            return swallowed(length);
        }
    }
    if (index != 2 || !digit || final != 'M' || numbers[1] < 1 || numbers[2] < 1) return swallowed(length);
    const int button = numbers[0] & ~(4 | 8 | 16);  // Shift, Meta and Ctrl change nothing
    MouseButton which;
    if (button == 0) which = MouseButton::left;
    else if (button == 64) which = MouseButton::wheelUp;
    else if (button == 65) which = MouseButton::wheelDown;
    else return swallowed(length);
    return keyWithText(length, mouseKey({which, numbers[1] - 1, numbers[2] - 1}));
}

// s starts with ESC [.
Decoded parseCsi(std::string_view s, bool rxvtFunctionKeys) {
    if (s.size() < 3) return incomplete();
    if (s[2] == '[') {  // Linux console: F1-F5 as ESC [ [ A .. E
        if (s.size() < 4) return incomplete();
        if (s[3] >= 'A' && s[3] <= 'E') return keyWithId(4, static_cast<KeyId>(f1 + (s[3] - 'A')), {});
        return swallowed(isFinalByte(s[3]) ? 4 : 3);
    }
    const std::size_t limit = std::min(s.size(), maxSequenceLength);
    std::size_t i = 2;
    while (i < limit && isParameterByte(s[i])) ++i;
    const std::string_view parameters = s.substr(2, i - 2);
    if (i < limit && s[i] == '$' && isDigits(parameters)) {  // rxvt's Shift suffix ends the sequence
        return csiKey(i + 1, parameters, {}, '$', rxvtFunctionKeys);
    }
    const std::size_t intermediatesStart = i;
    while (i < limit && isIntermediateByte(s[i])) ++i;
    if (i == limit) return s.size() < maxSequenceLength ? incomplete() : loneEsc();
    if (!isFinalByte(s[i])) return loneEsc();
    const std::string_view intermediates = s.substr(intermediatesStart, i - intermediatesStart);
    if (s[i] == 'M' && parameters.empty() && intermediates.empty()) {  // X10 mouse report: three raw bytes follow
        return s.size() < i + 4 ? incomplete() : swallowed(i + 4);
    }
    if (parameters.starts_with('<') && intermediates.empty() && (s[i] == 'M' || s[i] == 'm'))
        return sgrMouse(i + 1, parameters, s[i]);
    return csiKey(i + 1, parameters, intermediates, s[i], rxvtFunctionKeys);
}

Decoded ss3Key(std::size_t length, std::string_view parameters, char final) {
    std::array<int, 2> numbers{};
    if (!parseNumbers(parameters, numbers)) return swallowed(length);
    // ESC O 2 P carries the modifier alone; ESC O 1;2 P after a 1.
    const Modifiers mods = xtermModifiers(parameters.find(';') == std::string_view::npos ? numbers[0] : numbers[1]);
    if (const int key = cursorKey(final); key >= 0) return keyWithId(length, static_cast<KeyId>(key), mods);
    if (const int key = functionKeyPtoS(final); key >= 0) return keyWithId(length, static_cast<KeyId>(key), mods);
    if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with a cursor key
        return keyWithId(length, static_cast<KeyId>(cursorKey(static_cast<char>(final - 'a' + 'A'))), {false, false, true});
    }
    if (final == 'M') return keyWithText(length, KeyText(1, '\r'));
    if (final == 'X') return keyWithText(length, KeyText(1, '='));
    if (final >= 'j' && final <= 'y') {  // the keypad in application mode
        constexpr std::string_view keypad = "*+,-./0123456789";
        return keyWithText(length, KeyText(1, keypad[static_cast<std::size_t>(final - 'j')]));
    }
    return swallowed(length);
}

// s starts with ESC O.
Decoded parseSs3(std::string_view s) {
    const std::size_t limit = std::min(s.size(), maxSequenceLength);
    std::size_t i = 2;
    while (i < limit && isParameterByte(s[i])) ++i;
    if (i == limit) return s.size() < maxSequenceLength ? incomplete() : loneEsc();
    if (!isFinalByte(s[i])) return loneEsc();
    return ss3Key(i + 1, s.substr(2, i - 2), s[i]);
}

Decoded parseSequence(std::string_view s, bool rxvtFunctionKeys) {
    return s[1] == '[' ? parseCsi(s, rxvtFunctionKeys) : parseSs3(s);
}

// ESC ESC: Alt with a key sequence, or else one Esc key.
Decoded parseDoubleEsc(std::string_view s, bool rxvtFunctionKeys) {
    if (s.size() < 3) return incomplete();
    if (s[2] != '[' && s[2] != 'O') return keyWithText(2, KeyText(1, esc));
    Decoded inner = parseSequence(s.substr(1), rxvtFunctionKeys);
    switch (inner.outcome) {
        case Outcome::incomplete: return inner;
        case Outcome::loneEsc: return keyWithText(2, KeyText(1, esc));
        case Outcome::key: inner.mods.alt = true; break;
        case Outcome::swallowed: break;
    }
    inner.length += 1;
    return inner;
}

// s starts with ESC.
Decoded parseEscape(std::string_view s, bool rxvtFunctionKeys) {
    if (s.size() < 2) return incomplete();
    if (s[1] == '[' || s[1] == 'O') return parseSequence(s, rxvtFunctionKeys);
    if (s[1] == esc) return parseDoubleEsc(s, rxvtFunctionKeys);
    const ScanCode alt = altScanCode(s[1]);
    return alt != ScanCode::none ? keyWithText(2, extendedKey(alt)) : loneEsc();
}

// After the pause an unfinished sequence counts as typed: ESC ESC is one Esc, ESC O alone
// is Alt-O; otherwise the Esc stands alone and the rest is decoded as ordinary keys.
Decoded typedAlone(std::string_view s) {
    if (s.size() >= 2 && s[1] == esc) return keyWithText(2, KeyText(1, esc));
    if (s.size() == 2 && altScanCode(s[1]) != ScanCode::none) return keyWithText(2, extendedKey(altScanCode(s[1])));
    return loneEsc();
}

std::size_t utf8Length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

void finishUtf8(std::string_view bytes, std::vector<KeyText>& keys) {
    constexpr std::array<char32_t, 5> smallest = {0, 0, 0x80, 0x800, 0x10000};
    char32_t codePoint = static_cast<std::uint8_t>(bytes[0]) & (0x7Fu >> bytes.size());
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3Fu);
    }
    const bool valid = codePoint >= smallest[bytes.size()] && codePoint <= 0x10FFFF &&
                       !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
    const int byte = valid ? unicodeToCp437(codePoint) : -1;
    if (byte >= 0) keys.push_back(KeyText(1, static_cast<char>(byte)));
}

// A byte outside an escape sequence: a one-byte key, or part of a UTF-8 character.
void deliverByte(KeyDecoder& decoder, char c, std::vector<KeyText>& keys) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
        decoder.utf8.clear();
        if (byte == 0) {
            keys.push_back(extendedKey(ScanCode::ctrlAt));  // Ctrl-@: the BIOS gives NUL with scan code 3
        } else {
            keys.push_back(KeyText(1, byte == 127 ? '\b' : c));  // the PC's Backspace gives 8
        }
        return;
    }
    if (decoder.charset != Charset::utf8) {  // a one-byte charset; ASCII ones get Latin-1's
        decoder.utf8.clear();
        if (const int pc = charsetByteToCp437(byte, decoder.charset); pc >= 0) keys.push_back(KeyText(1, static_cast<char>(pc)));
        return;
    }
    if (byte < 0xC0) {  // continuation
        if (decoder.utf8.empty()) return;
        decoder.utf8.push_back(c);
        if (decoder.utf8.size() < utf8Length(static_cast<std::uint8_t>(decoder.utf8[0]))) return;
        finishUtf8(decoder.utf8, keys);
        decoder.utf8.clear();
        return;
    }
    decoder.utf8.clear();
    if (utf8Length(byte) > 0) decoder.utf8.push_back(c);
}

constexpr std::string_view pasteStart = "\x1b[200~", pasteEnd = "\x1b[201~";

// A pasted byte: a character as typed, but a line end is one CR (CR, LF or CR LF), and
// other control characters (Esc, Ctrl-C, Backspace...) are dropped: they would act as keys.
void deliverPasted(KeyDecoder& decoder, char c, std::vector<KeyText>& keys) {
    const bool afterCr = decoder.pastedCr;
    decoder.pastedCr = c == '\r';
    if (c == '\n' || c == '\r') {
        decoder.utf8.clear();
        if (c == '\r' || !afterCr) keys.push_back(KeyText(1, '\r'));
        return;
    }
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte < ' ' && c != '\t') || byte == 0x7F) {
        decoder.utf8.clear();
        return;
    }
    deliverByte(decoder, c, keys);
}

// Pasted text from s[i] on, up to the end of the paste. Returns where decoding goes on; the
// start of an end mark still coming is left in `pending`, unless the pause has passed.
std::size_t decodePasted(KeyDecoder& decoder, std::string_view s, std::size_t i, bool afterPause,
                         std::vector<KeyText>& keys) {
    const std::size_t end = s.find(pasteEnd, i);
    std::size_t stop = end == std::string_view::npos ? s.size() : end;
    if (end == std::string_view::npos && !afterPause) {
        for (std::size_t tail = std::min(pasteEnd.size() - 1, s.size() - i); tail > 0; --tail) {
            if (pasteEnd.starts_with(s.substr(s.size() - tail))) {
                stop = s.size() - tail;
                break;
            }
        }
    }
    for (std::size_t j = i; j < stop; ++j) deliverPasted(decoder, s[j], keys);
    if (end != std::string_view::npos) {
        keys.push_back(pasteEndKey);
        decoder.pasting = false;
        decoder.pastedCr = false;
        decoder.utf8.clear();
        return end + pasteEnd.size();
    }
    decoder.pending.assign(s.substr(stop));
    return s.size();
}

void decodeBuffer(KeyDecoder& decoder, std::string_view s, bool afterPause, std::vector<KeyText>& keys) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (decoder.pasting) {
            i = decodePasted(decoder, s, i, afterPause, keys);
            continue;
        }
        if (s.substr(i).starts_with(pasteStart)) {
            decoder.utf8.clear();
            keys.push_back(pasteStartKey);
            decoder.pasting = true;
            decoder.pastedCr = false;
            i += pasteStart.size();
            continue;
        }
        if (s[i] != esc) {
            deliverByte(decoder, s[i], keys);
            ++i;
            continue;
        }
        decoder.utf8.clear();
        Decoded decoded = parseEscape(s.substr(i), decoder.rxvtFunctionKeys);
        if (decoded.outcome == Outcome::incomplete) {
            if (!afterPause) {
                decoder.pending.assign(s.substr(i));
                return;
            }
            decoded = typedAlone(s.substr(i));
        }
        if (decoded.outcome == Outcome::key) keys.push_back(textOf(decoded));
        if (decoded.outcome == Outcome::loneEsc) keys.push_back(KeyText(1, esc));
        i += decoded.length;
    }
}

}  // namespace

void decodeKeyBytes(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyText>& keys) {
    std::string buffer = std::move(decoder.pending);
    decoder.pending.clear();
    buffer.append(bytes);
    decodeBuffer(decoder, buffer, false, keys);
}

void decodeKeyPause(KeyDecoder& decoder, std::vector<KeyText>& keys) {
    const std::string buffer = std::move(decoder.pending);
    decoder.pending.clear();
    decodeBuffer(decoder, buffer, true, keys);
}

bool decoderHasPending(const KeyDecoder& decoder) { return !decoder.pending.empty(); }
