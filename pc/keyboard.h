// The keyboard of the emulated PC: a buffer of key texts that loses no key, and the
// Caps Lock state. The terminal has no Caps Lock key, so F12 toggles the state here and
// never reaches the program; while it is on, letters arrive with their case inverted,
// as the BIOS delivers them. Pasted text keeps its case: Caps Lock is for typing. F11
// redraws the terminal (see pc.cpp) and never reaches the program either.
#pragma once

#include <cstdint>
#include <deque>

#include "base/keys.h"

inline constexpr ScanCode capsLockToggleScanCode = ScanCode::f12;
inline constexpr ScanCode redrawScanCode = ScanCode::f11;
inline constexpr ScanCode stopScanCode = ScanCode::shiftF9;  // and Esc, where armed for it

struct Keyboard {
    std::deque<KeyText> buffer;
    bool capsLock = false;
    bool insertOn = false;  // line entry inserts rather than overwrites; the menu turns it off
    bool pasting = false;   // between pasteStartKey and pasteEndKey
    bool mouseWanted = false;  // mouse keys reach the program; else they are dropped
    // A yes/no question waits for its answer: every key is one, F11 and F12 too, as any key
    // but y or Y says no.
    bool answering = false;

    // The emergency stop of the transmitter. While armed, Shift-F9 (and Esc, with
    // `stopOnEscape`) is caught as it is taken in, however many keys wait before it: every
    // waiting key is dropped, `stopRequested` set and the stop disarmed.
    bool stopArmed = false;
    bool stopOnEscape = false;
    bool stopRequested = false;
};

// Stores a key as it was pressed, applying Caps Lock to typed keys; F12 toggles Caps Lock
// instead, and an armed stop key stops instead. pasteStartKey and pasteEndKey mark the keys
// between them as pasted.
void keyboardStore(Keyboard& keyboard, const KeyText& key);
void keyboardArmStop(Keyboard& keyboard, bool onEscape);
// Disarms the stop and forgets one that was requested.
void keyboardDisarmStop(Keyboard& keyboard);
// Takes the oldest key, or returns empty.
KeyText keyboardTake(Keyboard& keyboard);
