// The line editing of the dialogs and the contact's fields, on the text alone: printable keys
// and Tab type at the cursor (overwriting, or inserting while Insert is toggled on);
// Backspace, Delete, Left, Right, Home, End; Esc erases the line; Enter ends it. Other
// control characters and extended keys are ignored. A key that would make the line longer
// than its limit is refused. Drawing is the caller's: a step says what changed.
#pragma once

#include <cstddef>
#include <string>

#include "base/keys.h"

struct TextEdit {
    std::string text;
    std::size_t cursor = 0;
    std::size_t limit = 255;
};

enum class EditResult { none, changed, moved, ended, refused };

struct EditStep {
    EditResult result = EditResult::none;
    std::size_t from = 0;     // changed: the text differs from here on
    std::size_t oldSize = 0;  // ... and was this long before
};

EditStep editText(TextEdit& e, const KeyText& key, bool& insertOn);
