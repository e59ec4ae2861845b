/*
 * Applies one key to a TextEdit and returns what changed as an EditStep. editText tries extended
 * scan codes first, then single-character keys, and both routes end in helpers that update text
 * and cursor together. The cursor must arrive within 0 to text.size(), and each step keeps it
 * there.
 */
#include "base/textedit.h"

#include <cstdint>

#include "base/chars.h"

namespace {

EditStep changedFrom(std::size_t from, std::size_t oldSize) { return {EditResult::changed, from, oldSize}; }

EditStep typeChar(TextEdit& e, char c, bool insertOn) {
    const bool overwrite = !insertOn && e.cursor < e.text.size();
    // Overwriting keeps the length, so a full line still takes it: with limit 3 and "abc", a key
    // at cursor 1 replaces the b, while at cursor 3 it would append and is refused.
    if (!overwrite && e.text.size() >= e.limit) return {EditResult::refused};
    const std::size_t oldSize = e.text.size();
    if (overwrite)
        e.text[e.cursor] = c;
    else
        e.text.insert(e.cursor, 1, c);
    ++e.cursor;
    return changedFrom(e.cursor - 1, oldSize);
}

// Serves Backspace (at = cursor - 1) and Delete (at = cursor); callers first check that a
// character exists there.
EditStep eraseAt(TextEdit& e, std::size_t at) {
    const std::size_t oldSize = e.text.size();
    e.text.erase(at, 1);
    e.cursor = at;
    return changedFrom(at, oldSize);
}

EditStep moveTo(TextEdit& e, std::size_t to) {
    e.cursor = to;
    return {EditResult::moved};
}

EditStep extendedKey(TextEdit& e, ScanCode scan, bool& insertOn) {
    switch (scan) {
        case ScanCode::home: return moveTo(e, 0);
        case ScanCode::end: return moveTo(e, e.text.size());
        case ScanCode::left: return e.cursor > 0 ? moveTo(e, e.cursor - 1) : EditStep{};
        case ScanCode::right: return e.cursor < e.text.size() ? moveTo(e, e.cursor + 1) : EditStep{};
        case ScanCode::insert: insertOn = !insertOn; return {};
        case ScanCode::del: return e.cursor < e.text.size() ? eraseAt(e, e.cursor) : EditStep{};
        default: return {};
    }
}

}  // namespace

EditStep editText(TextEdit& e, const KeyText& key, bool& insertOn) {
    if (const ScanCode scan = extendedScanCode(key); scan != ScanCode::none) return extendedKey(e, scan, insertOn);
    if (key.size() != 1) return {};
    const char c = key[0];
    switch (c) {
        case CR: return {EditResult::ended};
        case BS: return e.cursor > 0 ? eraseAt(e, e.cursor - 1) : EditStep{};
        case ESC: {
            const std::size_t oldSize = e.text.size();
            e.text.clear();
            e.cursor = 0;
            return changedFrom(0, oldSize);
        }
        // The cast keeps codes from 128 up typeable where char is signed, as they would otherwise
        // compare as negative.
        default:
            // Tab is kept: the item rules treat it as a blank. Other control characters
            // would only end up in file names and messages.
            if (c == TAB || static_cast<std::uint8_t>(c) >= 32) return typeChar(e, c, insertOn);
            return {};
    }
}
