// The type-ahead buffer: text typed in receive mode to go out later in transmit mode. It
// owns the whole life of that text: typing ahead (the ordinary keys of receive mode, echoed
// in the lower window), the dump (Shift-F9), closing the unfinished line when transmit mode
// starts, and sending the finished lines (F9). The lines and the index are TerminalState's
// typeAhead and typeAheadIndex; the line being filled is the one at the index.
#pragma once

#include <cstddef>
#include <string_view>

struct TerminalState;

inline constexpr std::string_view dumpMessage = "*** buffer dumped ***\r";
// A line holds at most this many typed characters; the CR after them completes it.
inline constexpr std::size_t typeAheadLineLength = 79;

// One ordinary key of receive mode into the line being filled, with its echo; a CR (typed,
// or added once the line is full) completes the line. On a full buffer it beeps and drops
// the key.
void typeAheadKey(TerminalState& t, char key);
// Shift-F9: empties the lines up to the index, the index back to 0, and says so.
void dumpTypeAhead(TerminalState& t);
// At transmit mode's start: an unfinished line is completed as if CR had been typed, so that
// F9 sends it. An index past the last line has nothing unfinished.
void closeTypeAheadLine(TerminalState& t);
// F9: sends and empties the finished lines, those below typeAheadIndex; the index back to 0.
void sendTypeAhead(TerminalState& t);
