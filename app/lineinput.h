// Keyboard line entry on the console: the prompt, a line typed with ordinary editing and
// ended by Enter (at most 255 characters), and the move to the next screen line.
#pragma once

#include <string>
#include <string_view>

struct TerminalState;

// The line exactly as typed.
std::string lineInput(TerminalState& t, std::string_view prompt);
// One comma-delimited item of the line; "?Redo from start" and the prompt again when more
// than one item was typed. With askMark, "? " follows the prompt.
std::string itemInput(TerminalState& t, std::string_view prompt, bool askMark);
