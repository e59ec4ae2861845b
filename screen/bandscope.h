// The spectrum of a line of tones, in the rows a terminal taller than 25 rows has below the
// PC screen, while receive mode runs: a bar for each of the 80 columns (its slice of the
// audio band, in dB below full scale), the mark and space tones as columns in the bar
// colour, and under them a row naming the band's edges and the tones. Nothing of it on a
// terminal of 25 rows, on a serial port, or outside receive mode; the PC screen is never
// touched.
#pragma once

#include <vector>

#include "base/cell.h"

struct LineSpectrum;
struct LineTuning;
struct TerminalState;

// Rows of bars at most; one more row names the frequencies.
inline constexpr int spectrumBarRows = 7;
// The bars' foot: this many dB below full scale is an empty column.
inline constexpr int spectrumFloorDb = 60;

// The cells of `rows` rows (80 a row, as many as fit up to spectrumBarRows + 1) for the band
// the line hears and its tones; none when the band has too few levels or there is no room
// for a bar and its row of names.
std::vector<Cell> spectrumCells(const LineTuning& tuning, const LineSpectrum& band, int rows);

// Shown as the line hears it now, below the PC screen; nothing on a line without tones.
void showSpectrum(TerminalState& t);
// Leaving receive mode: the rows below go back to the terminal's blank.
void hideSpectrum(TerminalState& t);
