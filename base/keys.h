// Keys as the BIOS delivers them, the one spelling of them for every layer: a key text (one
// byte for an ordinary key, NUL and the scan code for an extended key), the scan codes the
// program acts on, by name, and the question "which extended key is this". Includes nothing
// of the project.
#pragma once

#include <cstdint>
#include <string>

// Empty means no key.
using KeyText = std::string;

// The PC scan codes of the extended keys, as the BIOS gives them with NUL: those the program
// and the emulated PC act on, and the others the terminal's key decoder makes.
enum class ScanCode : std::uint8_t {
    none = 0,  // an ordinary key, or none
    ctrlAt = 3,
    shiftTab = 15,
    // Alt with a letter or digit: the scan code of its key, row by row.
    altQ = 16, altW, altE, altR, altT, altY, altU, altI, altO, altP,
    altA = 30, altS, altD, altF, altG, altH, altJ, altK, altL,
    altZ = 44, altX, altC, altV, altB, altN, altM,
    f1 = 59, f2, f3, f4, f5, f6, f7, f8, f9, f10,
    home = 71, up = 72, pgUp = 73, left = 75, right = 77, end = 79, down = 80, pgDn = 81,
    insert = 82, del = 83,
    shiftF1 = 84, shiftF2, shiftF3, shiftF4, shiftF5, shiftF6, shiftF7, shiftF8, shiftF9, shiftF10,
    ctrlF1 = 94, ctrlF2, ctrlF3, ctrlF4, ctrlF5, ctrlF6, ctrlF7, ctrlF8, ctrlF9, ctrlF10,
    altF1 = 104, altF2, altF3, altF4, altF5, altF6, altF7, altF8, altF9, altF10,
    ctrlLeft = 115, ctrlRight = 116, ctrlEnd = 117, ctrlPgDn = 118, ctrlHome = 119,
    alt1 = 120, alt2, alt3, alt4, alt5, alt6, alt7, alt8, alt9, alt0, altMinus, altEquals,
    ctrlPgUp = 132,
    f11 = 133, f12 = 134, shiftF11 = 135, shiftF12 = 136, ctrlF11 = 137, ctrlF12 = 138,
    altF11 = 139, altF12 = 140,
    ctrlUp = 141, ctrlDown = 145, ctrlInsert = 146, ctrlDel = 147,
    altHome = 151, altUp = 152, altPgUp = 153, altLeft = 155, altRight = 157, altEnd = 159,
    altDown = 160, altPgDn = 161, altInsert = 162, altDel = 163,
    // Not keys: they mark where pasted text begins and ends, and a mouse event (see mouseKey).
    // No BIOS scan code is this high.
    pasteStart = 0xF0, pasteEnd = 0xF1, mouse = 0xF2,
};
static_assert(ScanCode::altP == ScanCode{25} && ScanCode::altL == ScanCode{38} && ScanCode::altM == ScanCode{50});
static_assert(ScanCode::f10 == ScanCode{68} && ScanCode::shiftF9 == ScanCode{92} && ScanCode::ctrlF10 == ScanCode{103});
static_assert(ScanCode::altF10 == ScanCode{113} && ScanCode::altEquals == ScanCode{131});

inline KeyText extendedKey(std::uint8_t scanCode) { return KeyText{'\0', static_cast<char>(scanCode)}; }
inline KeyText extendedKey(ScanCode scanCode) { return extendedKey(static_cast<std::uint8_t>(scanCode)); }

// The scan code of an extended key; ScanCode::none for an ordinary key or no key.
inline ScanCode extendedScanCode(const KeyText& key) {
    return key.size() == 2 && key[0] == '\0' ? static_cast<ScanCode>(static_cast<std::uint8_t>(key[1]))
                                             : ScanCode::none;
}

inline const KeyText pasteStartKey = extendedKey(ScanCode::pasteStart);
inline const KeyText pasteEndKey = extendedKey(ScanCode::pasteEnd);

// A mouse event the terminal reported, at a cell of the screen counted from 0 (up to 254):
// no key of the PC's, so it reaches only a mode that asks for the mouse. Its key text is NUL,
// ScanCode::mouse, the button, the column and the row, plus 1 each, so that none is NUL.
enum class MouseButton : std::uint8_t { left = 1, wheelUp = 2, wheelDown = 3 };
struct MouseEvent {
    MouseButton button = MouseButton::left;
    int column = 0, row = 0;
    bool operator==(const MouseEvent&) const = default;
};
inline constexpr int mouseCellLimit = 254;

inline KeyText mouseKey(MouseEvent e) {
    const auto cell = [](int v) { return static_cast<char>((v < 0 ? 0 : v > mouseCellLimit ? mouseCellLimit : v) + 1); };
    return KeyText{'\0', static_cast<char>(ScanCode::mouse), static_cast<char>(e.button), cell(e.column), cell(e.row)};
}
inline bool isMouseKey(const KeyText& key) {
    return key.size() == 5 && key[0] == '\0' && static_cast<std::uint8_t>(key[1]) == static_cast<std::uint8_t>(ScanCode::mouse);
}
// The event of a mouse key; call only for one (isMouseKey).
inline MouseEvent mouseEventOf(const KeyText& key) {
    return MouseEvent{static_cast<MouseButton>(key[2]), static_cast<std::uint8_t>(key[3]) - 1, static_cast<std::uint8_t>(key[4]) - 1};
}
