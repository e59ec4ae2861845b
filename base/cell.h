// The screen as every layer sees it: one text cell (character byte and attribute byte, as in
// PC video memory), the 80x25 array of them, sets of rows and how rows moved (the hints the
// video gives the terminal's diff). Includes nothing of the project.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;
inline constexpr int screenCells = screenRows * screenColumns;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

using CellArray = std::array<Cell, screenCells>;

// Below the page only: a cell of a shade (1 to shadeLevels, darkest first) that the terminal
// shows in the richest colours it has, a background of its 256 where it has them. A page
// cell never has character 0 with an attribute, so the two never meet.
inline constexpr int shadeLevels = 16;
inline constexpr Cell shadeCell(int level) { return Cell{0, static_cast<std::uint8_t>(level)}; }
inline constexpr bool isShadeCell(const Cell& cell) { return cell.ch == 0 && cell.attr != 0; }

// A set of rows, bit r for row r.
using RowSet = std::uint32_t;
inline constexpr RowSet allRows = (RowSet{1} << screenRows) - 1;
inline constexpr RowSet rowBit(int row) { return RowSet{1} << row; }
// Rows first..last (clamped to the screen); empty when last < first.
inline constexpr RowSet rowSpan(int first, int last) {
    if (first < 0) first = 0;
    if (last >= screenRows) last = screenRows - 1;
    return last < first ? 0 : (allRows >> (screenRows - 1 - last)) & ~(rowBit(first) - 1);
}

// How rows moved since the terminal last took the page. `known`: rows top..bottom, whole
// rows, moved up by `lines` (0: nothing moved), and nothing else did; the terminal can do the
// same. Not known: rows may have moved anyhow, and only comparing them tells.
struct ScrollHint {
    bool known = false;
    int top = 0, bottom = 0, lines = 0;
};
