// The Baudot line code: the two conversion tables (ITA2 letters, United States teletype
// figures) and the letters/figures shift rules for receiving and sending. It knows nothing
// of the program: the caller hands in the shift state it keeps (TerminalState's rxFigures,
// txFigures and unshiftOnSpace).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint8_t FIGS = 27;  // shift to the figures column
inline constexpr std::uint8_t LTRS = 31;  // shift to the letters column

inline constexpr int lettersColumn = 0;
inline constexpr int figuresColumn = 1;

// Code 0 to 31 by column: a text of at most one character, empty where the code prints
// nothing. Constant data, complete before the first call of either operation.
extern const std::array<std::array<std::string_view, 2>, 32> baudotToAscii;

// Character 0 to 128: 0 not sendable; 1 to 127 the code, sent in letters shift;
// 128 + code the code, sent in figures shift.
inline constexpr int figuresClass = 128;
extern const std::array<std::uint8_t, 129> asciiToBaudot;

// One received code to zero or one character, following and changing the receive shift
// `rxFigures` (lettersColumn or figuresColumn); with `unshiftOnSpace` a space or LF returns
// to letters. Values above 31 give nothing and change nothing.
std::string decodeBaudot(std::uint8_t code, std::int16_t& rxFigures, bool unshiftOnSpace);

// One character to the zero to three codes that send it, in order, changing the send
// shift `txFigures` (true: the last shift sent was FIGS). Nothing when the character cannot
// be sent in Baudot.
std::vector<std::uint8_t> encodeBaudot(std::uint8_t ch, bool& txFigures);
