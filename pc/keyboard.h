// The keyboard of the emulated PC: a buffer of key texts that loses no key, and the
// Caps Lock state. The terminal has no Caps Lock key, so F12 toggles the state here and
// never reaches the program; while it is on, letters arrive with their case inverted,
// as the BIOS delivers them.
#pragma once

#include <cstdint>
#include <deque>

#include "pc/cell.h"

inline constexpr std::uint8_t capsLockToggleScanCode = 134;  // F12

struct Keyboard {
    std::deque<KeyText> buffer;
    bool capsLock = false;
    bool insertOn = false;  // line entry inserts rather than overwrites; the menu turns it off
};

// Stores a key as it was pressed, applying Caps Lock; F12 toggles Caps Lock instead.
void keyboardStore(Keyboard& keyboard, const KeyText& key);
// Takes the oldest key, or returns empty.
KeyText keyboardTake(Keyboard& keyboard);
