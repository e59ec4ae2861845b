// The waterfall below the PC screen: its rows from what the line hears, its cells, and where
// a click on it puts the tones.
#include "screen/waterfall.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "pc/comport.h"
#include "screen/colours.h"

namespace {

constexpr double rangeDb = 36;         // from just under the noise floor to the brightest shade
// The noise's own ripple stays in the darkest shade, so that the band's empty stretches are
// dark and cost the terminal one colour for a run of cells.
constexpr double overFloorDb = 5;
constexpr double floorFollows = 0.2;   // the floor's pace, a share of each row's median
constexpr double traceAboveDb = 8;     // a column this far over the floor holds a signal
constexpr int traceReach = 2;          // columns either side of a click searched for a trace
constexpr int labelEveryHz = 100;

using Row = std::array<float, screenColumns>;

// The loudest bin between the two frequencies; the nearest bin where none falls between.
float levelBetween(const LineSpectrum& band, double fromHz, double toHz) {
    const double binHz = (band.highHz - band.lowHz) / (band.bins - 1);
    const double first = (fromHz - band.lowHz) / binHz, last = (toHz - band.lowHz) / binHz;
    if (last < 0 || first > band.bins - 1) return -120;
    int from = static_cast<int>(std::ceil(first)), to = static_cast<int>(std::ceil(last)) - 1;
    if (from > to) from = to = static_cast<int>(std::lround((first + last) / 2));
    from = std::clamp(from, 0, band.bins - 1);
    to = std::clamp(to, 0, band.bins - 1);
    float loudest = -120;
    for (int bin = from; bin <= to; ++bin) loudest = std::max(loudest, band.db[static_cast<std::size_t>(bin)]);
    return loudest;
}

float median(Row row) {
    std::nth_element(row.begin(), row.begin() + screenColumns / 2, row.end());
    return row[screenColumns / 2];
}

void shiftColumns(Row& row, int by, float fill) {
    Row moved;
    moved.fill(fill);
    for (int c = 0; c < screenColumns; ++c)
        if (const int from = c + by; from >= 0 && from < screenColumns)
            moved[static_cast<std::size_t>(c)] = row[static_cast<std::size_t>(from)];
    row = moved;
}

// 0 (the floor) to 1 (rangeDb over it).
double brightness(const Waterfall& w, float db) {
    return std::clamp((static_cast<double>(db) - (w.floorDb + overFloorDb)) / (rangeDb - overFloorDb), 0.0, 1.0);
}

constexpr std::uint8_t eightShades[] = {0, 1, 3, 2, 6, 4, 7};  // PC colours: black, blue, cyan, green, brown, red, grey
constexpr char densityShades[] = " .:-=+*#%@";

Cell shade(double b, BelowColours colours) {
    switch (colours) {
        case BelowColours::many: return shadeCell(1 + static_cast<int>(std::lround(b * (shadeLevels - 1))));
        case BelowColours::eight: {
            const auto i = static_cast<std::size_t>(std::lround(b * (std::size(eightShades) - 1)));
            return Cell{' ', static_cast<std::uint8_t>(eightShades[i] << 4 | 0x07)};
        }
        case BelowColours::characters: break;
    }
    const auto i = static_cast<std::size_t>(std::lround(b * (sizeof densityShades - 2)));
    return Cell{static_cast<std::uint8_t>(densityShades[i]), attributeOf(normalColour)};
}

int columnOf(const Waterfall& w, double hz) {
    const int column = static_cast<int>(std::floor((hz - w.lowHz) / w.columnHz));
    return column >= 0 && column < screenColumns ? column : -1;
}

// The names of the hundreds of Hz, each where its column is, and the tones' letters.
void drawScale(const Waterfall& w, const LineTuning& tuning, Cell* row) {
    const std::uint8_t normal = attributeOf(normalColour), tone = attributeOf(barColour);
    const int mark = columnOf(w, tuning.markHz), space = columnOf(w, tuning.spaceHz);
    int free = 0;  // the first column a name may use
    for (long hz = static_cast<long>(std::ceil(w.lowHz / labelEveryHz)) * labelEveryHz;; hz += labelEveryHz) {
        const int column = columnOf(w, static_cast<double>(hz));
        if (column < 0) break;
        const std::string name = std::to_string(hz);
        const int end = column + static_cast<int>(name.size());
        const auto covers = [&](int c) { return c >= column && c <= end; };
        if (column < free || end >= screenColumns || covers(mark) || covers(space)) continue;
        row[column] = Cell{'|', normal};
        for (std::size_t i = 0; i < name.size() && column + 1 + static_cast<int>(i) < screenColumns - 1; ++i)
            row[column + 1 + static_cast<int>(i)] = Cell{static_cast<std::uint8_t>(name[i]), normal};
        free = column + static_cast<int>(name.size()) + 2;
    }
    if (mark >= 0 && mark < screenColumns - 1) row[mark] = Cell{'M', tone};
    if (space >= 0 && space < screenColumns - 1) row[space] = Cell{'S', tone};
}

// The newest rows' loudest level in a column: a trace stands in more than one row.
float recentLevel(const Waterfall& w, int column) {
    constexpr std::size_t recentRows = 4;
    float level = -120;
    for (std::size_t i = 0; i < std::min(recentRows, w.rows.size()); ++i)
        level = std::max(level, w.rows[i][static_cast<std::size_t>(column)]);
    return level;
}

// The loudest column within traceReach of `column` that stands over the floor; -1 for none.
int traceNear(const Waterfall& w, int column) {
    int best = -1;
    float bestLevel = static_cast<float>(w.floorDb + traceAboveDb);
    for (int c = std::max(0, column - traceReach); c <= std::min(screenColumns - 1, column + traceReach); ++c)
        if (const float level = recentLevel(w, c); level > bestLevel) {
            best = c;
            bestLevel = level;
        }
    return best;
}

}  // namespace

WaterfallChange waterfallAdd(Waterfall& w, const LineSpectrum& band, int keep) {
    if (band.bins < 2 || !(band.highHz > band.lowHz) || keep < 1) return WaterfallChange::none;
    const double columnHz = (band.highHz - band.lowHz) / screenColumns;
    WaterfallChange change = WaterfallChange::moved;
    if (w.rows.empty() || std::abs(columnHz - w.columnHz) > 1e-6 * columnHz) {
        w.rows.clear();
        w.lowHz = band.lowHz;
        w.columnHz = columnHz;
        change = WaterfallChange::reframed;
    } else if (const long by = std::lround((band.lowHz - w.lowHz) / columnHz); by != 0) {
        // The tones moved (a retune, the AFC): the old rows keep their frequencies.
        for (Row& row : w.rows) shiftColumns(row, static_cast<int>(by), static_cast<float>(w.floorDb - rangeDb));
        w.lowHz += static_cast<double>(by) * columnHz;
        change = WaterfallChange::reframed;
    }
    Row row;
    for (int c = 0; c < screenColumns; ++c)
        row[static_cast<std::size_t>(c)] = levelBetween(band, w.lowHz + c * columnHz, w.lowHz + (c + 1) * columnHz);
    if (change == WaterfallChange::moved && row == w.rows.front()) return WaterfallChange::none;
    const double floor = static_cast<double>(median(row));
    w.floorDb = w.rows.empty() ? floor : w.floorDb + floorFollows * (floor - w.floorDb);
    w.rows.push_front(row);
    while (static_cast<int>(w.rows.size()) > keep) w.rows.pop_back();
    return change;
}

std::vector<Cell> waterfallCells(const Waterfall& w, const LineTuning& tuning, BelowColours colours, int rows) {
    if (rows < 2 || w.rows.empty()) return {};
    std::vector<Cell> cells(static_cast<std::size_t>(rows * screenColumns), Cell{' ', attributeOf(normalColour)});
    const Cell blank = shade(0, colours);
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c < screenColumns; ++c)
            cells[static_cast<std::size_t>(r * screenColumns + c)] =
                r < static_cast<int>(w.rows.size()) ? shade(brightness(w, w.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]), colours)
                                                    : blank;
    drawScale(w, tuning, &cells[static_cast<std::size_t>((rows - 1) * screenColumns)]);
    return cells;
}

std::optional<double> waterfallHz(const Waterfall& w, int column) {
    if (w.rows.empty() || column < 0 || column >= screenColumns) return std::nullopt;
    return w.lowHz + (column + 0.5) * w.columnHz;
}

std::optional<double> waterfallMarkAt(const Waterfall& w, int column, double shiftHz, bool reversed) {
    const std::optional<double> clicked = waterfallHz(w, column);
    if (!clicked) return std::nullopt;
    if (const int trace = traceNear(w, column); trace >= 0) return waterfallHz(w, trace);
    // Between the two traces of one signal: its tones a shift apart, either side of the click.
    const int half = static_cast<int>(std::lround(shiftHz / 2 / w.columnHz));
    const int below = traceNear(w, column - half), above = traceNear(w, column + half);
    if (below >= 0 && above >= 0 && std::abs((above - below) * w.columnHz - shiftHz) <= 2 * w.columnHz)
        return waterfallHz(w, reversed ? above : below);
    return clicked;
}

void showSpectrum(TerminalState& t) {
    const int rows = pcRowsBelow(t.pc);
    if (rows < 2 || !comHasTones(t.pc.com)) return;
    LineTuning tuning;
    LineSpectrum band;
    if (!comTuning(t.pc.com, tuning) || !comSpectrum(t.pc.com, band)) return;  // the last rows stay
    const WaterfallChange change = waterfallAdd(t.waterfall, band, rows - 1);
    if (change == WaterfallChange::none) return;
    std::vector<Cell> cells = waterfallCells(t.waterfall, tuning, pcBelowColours(t.pc), rows);
    if (change == WaterfallChange::moved)
        pcShowBelowMoved(t.pc, std::move(cells), rows - 1, 1);
    else
        pcShowBelow(t.pc, std::move(cells));
}

void hideSpectrum(TerminalState& t) {
    t.waterfall = Waterfall{};
    if (comHasTones(t.pc.com)) pcShowBelow(t.pc, {});
}
