// The look-back of the upper window: the lines that scrolled out of it in this run, kept as
// the cells they showed in a ring of historyCapacity lines, and the view of receive mode that
// shows them over the window, with a marker on the middle bar, while the page underneath
// goes on taking what arrives.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "base/cell.h"
#include "base/keys.h"

struct TerminalState;

inline constexpr std::size_t historyCapacity = 10000;
// PgUp and PgDn move the view this many lines: one line of the window stays in sight.
inline constexpr int historyPageLines = 16;

using HistoryLine = std::array<Cell, screenColumns>;

// Line n of the run (0 for the first that scrolled out) is ring[n % historyCapacity] for as
// long as it is among the last historyCapacity added.
struct History {
    std::vector<HistoryLine> ring;  // grows to historyCapacity, then wraps
    long long added = 0;            // lines added in the run
};

void historyAdd(History& history, const HistoryLine& line);
// The oldest line still kept (== added when none is).
long long historyOldest(const History& history);
// `line` between historyOldest and added - 1.
const HistoryLine& historyLine(const History& history, long long line);

// --- the view over the upper window -----------------------------------------------------------
// The browsing keys of receive mode; each one answers false when it is not one of them.
bool historyKey(TerminalState& t, const KeyText& key);
// Back to the live window: the page shows as it is.
void historyEndView(TerminalState& t);
// After the window began a new line while the view shows: the view follows.
void historyLineEnded(TerminalState& t);
// The marker text for a view `back` lines above the window.
std::string historyMarker(long long back);
