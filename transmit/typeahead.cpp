// The type-ahead buffer from the first key typed ahead to the line sent; see typeahead.h.
#include "transmit/typeahead.h"

#include <algorithm>
#include <string>

#include "base/chars.h"
#include "screen/windowwriter.h"
#include "state/terminalstate.h"
#include "transmit/transmitloop.h"

namespace {

// The buffer is full when lines 0 to 49 are complete and typeAheadIndex stands at 50, the
// last line. Line 50 is never typed into: completing it would move the index past the
// buffer, and an unfinished line 50 could not be closed when transmit mode starts, so a
// later F9 would leave text above the index. Every ordinary key on a full buffer, the CR of
// transmit mode's start included (it cannot come, line 50 being empty), beeps and is
// dropped, neither stored nor echoed. F9 in transmit mode then sends all 50 lines.
constexpr int lastTypeAheadLine = typeAheadLines - 1;

bool typeAheadFull(const TerminalState& t) { return t.typeAheadIndex >= lastTypeAheadLine; }

std::string& currentLine(TerminalState& t) { return t.typeAhead[static_cast<std::size_t>(t.typeAheadIndex)]; }

}  // namespace

void typeAheadKey(TerminalState& t, char key) {
    if (typeAheadFull(t)) {
        beep(t.pc);
        return;
    }
    currentLine(t) += key;
    if (key == CR) ++t.typeAheadIndex;
    if (key == BS && currentLine(t).size() > 1) currentLine(t).resize(currentLine(t).size() - 2);
    writeLower(t, static_cast<std::uint8_t>(key));
    if (currentLine(t).size() >= typeAheadLineLength) typeAheadKey(t, CR);
}

void dumpTypeAhead(TerminalState& t) {
    for (int i = 0; i <= t.typeAheadIndex; ++i) t.typeAhead[static_cast<std::size_t>(i)].clear();
    t.typeAheadIndex = 0;
    for (const char c : dumpMessage) writeLower(t, static_cast<std::uint8_t>(c));
}

void closeTypeAheadLine(TerminalState& t) {
    if (t.typeAheadIndex < 0 || t.typeAheadIndex >= typeAheadLines) return;
    const std::string& line = currentLine(t);
    if (!line.empty() && line.back() != static_cast<char>(CR)) typeAheadKey(t, static_cast<char>(CR));
}

void sendTypeAhead(TerminalState& t) {
    const int finished = std::clamp<int>(t.typeAheadIndex, 0, typeAheadLines);
    for (int i = 0; i < finished; ++i) {
        std::string& line = t.typeAhead[static_cast<std::size_t>(i)];
        sendText(t, line);
        line.clear();
    }
    t.typeAheadIndex = 0;
}
