// The waterfall of a line of tones, in every row a terminal taller than 25 rows has below the
// PC screen, while receive mode runs: a row of the band's spectrum each refresh (newest at the
// top, the older ones moving down), above a scale row that marks the mark and space tones and
// names the frequencies. The band spans the tones and 300 Hz and more either side, so the
// neighbours show. Shades in the terminal's 256 colours, its eight, or density characters on a
// terminal without colours or in an ASCII locale. A click on it sets the tones there. Nothing
// of it on a terminal of 25 rows, on a serial port, or outside receive mode; the PC screen is
// never touched.
#pragma once

#include <optional>
#include <vector>

#include "base/cell.h"
#include "pc/pc.h"
#include "state/terminalstate.h"

struct LineSpectrum;
struct LineTuning;

// Adds the band as its newest row (at most `keep` rows kept): `moved` when the rows moved down
// under it; `reframed` when the frame moved with it (the tones moved a column or more, the
// band's width changed), and every row is drawn anew; `none` when the band is none, or the
// newest row again (the line has measured nothing new since).
enum class WaterfallChange { none, moved, reframed };
WaterfallChange waterfallAdd(Waterfall& w, const LineSpectrum& band, int keep);
// The cells of `rows` rows (80 a row): the rows kept, then blanks, then the scale; none when
// there is no room for a row and the scale.
std::vector<Cell> waterfallCells(const Waterfall& w, const LineTuning& tuning, BelowColours colours, int rows);
// The frequency a column stands for (its middle); none outside a frame.
std::optional<double> waterfallHz(const Waterfall& w, int column);
// Where a click at `column` puts the mark tone: on the trace there, or, between the two
// traces of one signal `shiftHz` apart, on the pair's lower one (its upper one `reversed`);
// else at the column.
std::optional<double> waterfallMarkAt(const Waterfall& w, int column, double shiftHz, bool reversed = false);

// A row more, as the line hears it now; nothing on a line without tones.
void showSpectrum(TerminalState& t);
// Leaving receive mode: the rows below go back to the terminal's blank, and are forgotten.
void hideSpectrum(TerminalState& t);
