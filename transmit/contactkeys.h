// The contact's keys, in both modes: Alt-L logs the contact under way and starts the next one,
// a left click on a word of the upper window (the history view too) takes it as the other
// station's call, and the texts that go out take the contact's values for their tags.
#pragma once

#include <string_view>

#include "base/keys.h"
#include "contact/tags.h"

struct TerminalState;

// Acts on Alt-L, Alt-C or a mouse key, and on every key while the contact's fields are
// edited; false for any other key. `transmitting` says which mode's
// window a report goes to.
bool handleContactKey(TerminalState& t, const KeyText& key, bool transmitting);

// A mode starts: an edit left unfinished by a stop is given up (what was entered stays).
void cancelContactEdit(TerminalState& t);
// What the tags of a text sent now stand for (a <CALL> sent marks the contact's start).
TagValues contactTagValues(TerminalState& t);
// Writes the contact to the log; a failure is said in the mode's window and the contact kept.
bool logTheContact(TerminalState& t, bool transmitting);
// The word at the cell (0-based) as the contact's call; false, with a beep, when it is none.
bool takeCallAt(TerminalState& t, int row, int column);
