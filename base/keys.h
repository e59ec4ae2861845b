// Keys as the BIOS delivers them, the one spelling of them for every layer: a key text (one
// byte for an ordinary key, NUL and the scan code for an extended key), the scan codes the
// program acts on, by name, and the question "which extended key is this". Includes nothing
// of the project.
#pragma once

#include <cstdint>
#include <string>

// Empty means no key.
using KeyText = std::string;

// The PC scan codes of the extended keys the program and the emulated PC act on. The
// terminal's key decoder makes every other one too, from its own table.
enum class ScanCode : std::uint8_t {
    none = 0,  // an ordinary key, or none
    ctrlAt = 3,
    shiftTab = 15,
    f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65, f8 = 66, f9 = 67, f10 = 68,
    home = 71, up = 72, pgUp = 73, left = 75, right = 77, end = 79, down = 80, pgDn = 81,
    insert = 82, del = 83,
    shiftF9 = 92,
    altF1 = 104, altF2 = 105, altF3 = 106, altF4 = 107, altF5 = 108, altF6 = 109, altF7 = 110,
    altF8 = 111, altF9 = 112, altF10 = 113,
    f11 = 133, f12 = 134,
    // Not keys: they mark where pasted text begins and ends. No BIOS scan code is this high.
    pasteStart = 0xF0, pasteEnd = 0xF1,
};

inline KeyText extendedKey(std::uint8_t scanCode) { return KeyText{'\0', static_cast<char>(scanCode)}; }
inline KeyText extendedKey(ScanCode scanCode) { return extendedKey(static_cast<std::uint8_t>(scanCode)); }

// The scan code of an extended key; ScanCode::none for an ordinary key or no key.
inline ScanCode extendedScanCode(const KeyText& key) {
    return key.size() == 2 && key[0] == '\0' ? static_cast<ScanCode>(static_cast<std::uint8_t>(key[1]))
                                             : ScanCode::none;
}

inline const KeyText pasteStartKey = extendedKey(ScanCode::pasteStart);
inline const KeyText pasteEndKey = extendedKey(ScanCode::pasteEnd);
