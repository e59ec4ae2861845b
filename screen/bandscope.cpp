// The spectrum below the PC screen: its cells from what the line hears.
#include "screen/bandscope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "pc/comport.h"
#include "screen/colours.h"
#include "state/terminalstate.h"

namespace {

constexpr std::uint8_t fullBlock = 0xDB, lowerHalf = 0xDC;

// The loudest bin in the column's slice of the band; the nearest bin where the bins are
// fewer than the columns.
double columnDb(const LineSpectrum& band, int column) {
    const double low = band.lowHz, span = band.highHz - low;
    const double binHz = span / (band.bins - 1);
    const double from = column * span / screenColumns, to = (column + 1) * span / screenColumns;
    int first = static_cast<int>(std::ceil(from / binHz)), last = static_cast<int>(std::ceil(to / binHz)) - 1;
    if (first > last) first = last = static_cast<int>(std::lround((from + to) / 2 / binHz));
    first = std::clamp(first, 0, band.bins - 1);
    last = std::clamp(last, 0, band.bins - 1);
    double loudest = -1e9;
    for (int bin = first; bin <= last; ++bin) loudest = std::max(loudest, double{band.db[static_cast<std::size_t>(bin)]});
    return loudest;
}

// The column a tone falls in, or -1 outside the band.
int toneColumn(const LineSpectrum& band, double hz) {
    const double span = band.highHz - band.lowHz;
    const int column = static_cast<int>(std::floor((hz - band.lowHz) / span * screenColumns));
    return column >= 0 && column < screenColumns ? column : -1;
}

void put(std::vector<Cell>& cells, int row, int column, std::uint8_t ch, std::uint8_t attr) {
    cells[static_cast<std::size_t>(row * screenColumns + column)] = Cell{ch, attr};
}

void putText(std::vector<Cell>& cells, int row, int column, const std::string& text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) put(cells, row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attr);
}

std::string hzText(double hz) {
    char text[16];
    std::snprintf(text, sizeof text, "%ld", std::lround(hz));
    return text;
}

}  // namespace

std::vector<Cell> spectrumCells(const LineTuning& tuning, const LineSpectrum& band, int rows) {
    const int barRows = std::min(rows - 1, spectrumBarRows);
    if (barRows < 1 || band.bins < 2 || !(band.highHz > band.lowHz)) return {};
    const std::uint8_t normal = attributeOf(normalColour), tone = attributeOf(barColour);
    std::vector<Cell> cells(static_cast<std::size_t>((barRows + 1) * screenColumns), Cell{' ', normal});
    const int mark = toneColumn(band, tuning.markHz), space = toneColumn(band, tuning.spaceHz);
    const int halves = barRows * 2;
    for (int column = 0; column < screenColumns; ++column) {
        const double db = std::clamp(columnDb(band, column), -double{spectrumFloorDb}, 0.0);
        const int height = static_cast<int>(std::lround((db + spectrumFloorDb) / spectrumFloorDb * halves));
        const std::uint8_t attr = column == mark || column == space ? tone : normal;
        for (int row = 0; row < barRows; ++row) {
            const int foot = (barRows - 1 - row) * 2;  // halves below this row
            const std::uint8_t ch = height >= foot + 2 ? fullBlock : height == foot + 1 ? lowerHalf : ' ';
            put(cells, row, column, ch, attr);
        }
    }
    // The band's edges at the ends of the last row (its last cell left alone: on the
    // terminal's last row writing it could scroll the screen), the tones' letters under them.
    const std::string high = hzText(band.highHz);
    putText(cells, barRows, 0, hzText(band.lowHz), normal);
    putText(cells, barRows, screenColumns - 1 - static_cast<int>(high.size()), high, normal);
    if (mark >= 0) put(cells, barRows, mark, 'M', tone);
    if (space >= 0) put(cells, barRows, space, 'S', tone);
    return cells;
}

void showSpectrum(TerminalState& t) {
    const int rows = pcRowsBelow(t.pc);
    if (rows == 0 || !comHasTones(t.pc.com)) return;
    LineTuning tuning;
    LineSpectrum band;
    const bool heard = comTuning(t.pc.com, tuning) && comSpectrum(t.pc.com, band);
    pcShowBelow(t.pc, heard ? spectrumCells(tuning, band, rows) : std::vector<Cell>{});
}

void hideSpectrum(TerminalState& t) {
    if (comHasTones(t.pc.com)) pcShowBelow(t.pc, {});
}
