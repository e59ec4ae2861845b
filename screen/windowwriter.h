// The split screen of the terminal modes: three bars and two windows that scroll on their
// own, each with its own write position marked by a cursor glyph. Works through the BIOS
// video services on the page written to, which is the terminal page whenever it is used;
// on a monochrome adapter it also saves and restores the whole screen around menu visits.
// Lines leaving the upper window are kept in the history.
#pragma once

#include <cstdint>
#include <string>

struct TerminalState;

inline constexpr std::uint8_t cursorGlyph = 15;
inline constexpr std::uint8_t barAttribute = 0x70;
inline constexpr std::uint8_t textAttribute = 0x07;

// Clears the screen, draws the blank bars on rows 0, 18 and 24 and resets both window cursors.
void drawLayout(TerminalState& t);
// The upper window's lines go into the history as they scroll out of it.
void writeUpper(TerminalState& t, std::uint8_t c);
void writeLower(TerminalState& t, std::uint8_t c);
// The upper window's lines, up to the write position, into the history (before a clear).
void keepUpperWindow(TerminalState& t);
// An over sent (its text as echoed, lines ended by LF) into the history, after the window's
// whole lines (they came before it) and under a line that marks it as sent at `utcText`. The
// window stays as it is; its lines kept now do not go into the history again.
void keepSentOver(TerminalState& t, const std::string& text, const std::string& utcText);
void saveMonoScreen(TerminalState& t);
void restoreMonoScreen(TerminalState& t);
