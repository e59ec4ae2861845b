/*
 * Filters incoming keys before they join the queue that keyboardTake empties from the front.
 * keyboardStore tests in a fixed order: paste marks, the armed stop, the Caps Lock toggle, then
 * letter case. A key caught by one of the first three does not enter the buffer. Arming and
 * disarming both clear stopRequested, so a request must be read before either call.
 */
#include "pc/keyboard.h"

#include "base/chars.h"

namespace {

char invertLetterCase(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

bool isStopKey(const Keyboard& keyboard, const KeyText& key) {
    if (extendedScanCode(key) == stopScanCode) return true;
    return keyboard.stopOnEscape && key == KeyText(1, ESC);
}

}  // namespace

void keyboardStore(Keyboard& keyboard, const KeyText& key) {
    if (key.empty()) return;
    if (key == pasteStartKey || key == pasteEndKey) {
        keyboard.pasting = key == pasteStartKey;
        return;
    }
    if (keyboard.stopArmed && isStopKey(keyboard, key)) {
        keyboard.buffer.clear();
        keyboard.stopArmed = false;
        keyboard.stopRequested = true;
        return;
    }
    if (extendedScanCode(key) == capsLockToggleScanCode && !keyboard.answering) {
        keyboard.capsLock = !keyboard.capsLock;
        return;
    }
    // Only one-character texts are inverted: with Caps Lock on, "a" is stored as "A", "A" as "a"
    // and "1" unchanged.
    if (key.size() == 1 && keyboard.capsLock && !keyboard.pasting) {
        keyboard.buffer.push_back(KeyText(1, invertLetterCase(key[0])));
        return;
    }
    keyboard.buffer.push_back(key);
}

void keyboardArmStop(Keyboard& keyboard, bool onEscape) {
    keyboard.stopArmed = true;
    keyboard.stopOnEscape = onEscape;
    keyboard.stopRequested = false;
}

void keyboardDisarmStop(Keyboard& keyboard) {
    keyboard.stopArmed = false;
    keyboard.stopRequested = false;
}

KeyText keyboardTake(Keyboard& keyboard) {
    if (keyboard.buffer.empty()) return {};
    KeyText key = std::move(keyboard.buffer.front());
    keyboard.buffer.pop_front();
    return key;
}
