// Keyboard line entry on the console: the prompt, a line typed with ordinary editing and
// ended by Enter (at most 255 characters), and the move to the next screen line; and the
// rule that takes one comma-delimited item from such a line.
//
// Editing keys: printable keys and Tab type at the cursor (overwriting, or inserting while
// Insert is toggled on); Backspace, Delete, Left, Right, Home, End; Esc erases the line.
// Other control characters and extended keys are ignored. A key that would make the line
// longer than 255 characters sounds the beep. The line wraps at column 80 and the screen
// scrolls under it when it reaches the bottom.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct TerminalState;

inline constexpr std::size_t maxInputLength = 255;

// The line exactly as typed.
std::string lineInput(TerminalState& t, std::string_view prompt);
// One comma-delimited item of the line; "?Redo from start" and the prompt again when more
// than one item was typed. With askMark, "? " follows the prompt.
std::string itemInput(TerminalState& t, std::string_view prompt, bool askMark);

// The item of a typed line: blanks and tabs skipped at the start; a quoted item runs to the
// closing quote (or the end), an unquoted one to the first comma (or the end) less its
// trailing spaces; nothing but blanks and tabs may follow. Empty when the line holds more.
std::optional<std::string> lineItem(std::string_view line);
