// The look-back of the upper window: the lines that scrolled out of it in this run, kept as
// the cells they showed in a ring of historyCapacity lines, and the view of receive mode that
// shows them over the window, with a marker on the middle bar, while the page underneath
// goes on taking what arrives. It works on its own record (History, kept in TerminalState)
// and the page and window it draws over.
#pragma once

#include <cstddef>
#include <string>

#include "base/keys.h"
#include "state/terminalstate.h"

inline constexpr std::size_t historyCapacity = 10000;
// PgUp and PgDn move the view this many lines: one line of the window stays in sight.
inline constexpr int historyPageLines = 16;

void historyAdd(History& history, const HistoryLine& line);
// The oldest line still kept (== added when none is).
long long historyOldest(const History& history);
// `line` between historyOldest and added - 1.
const HistoryLine& historyLine(const History& history, long long line);

// --- the view over the upper window `window` of `video`'s page --------------------------------
// The browsing keys of receive mode; each one answers false when it is not one of them.
bool historyKey(History& history, Video& video, const Window& window, const KeyText& key);
// Back to the live window: the page shows as it is.
void historyEndView(History& history, Video& video);
// After the window began a new line while the view shows: the view follows.
void historyLineEnded(History& history, Video& video, const Window& window);
// The marker text for a view `back` lines above the window.
std::string historyMarker(long long back);
