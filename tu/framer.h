// The framer: where characters start. As a UART does, it hunts for a mark-to-space edge once
// the last character's first stop element is half over, whatever the stop length and however
// long the line idles; it frames the character at the start instant near that edge where its
// elements (the mark before it, start, data, stop) stand clearest, and checks one stop
// element. A sender that keys characters back to back at a steady period (its cadence,
// learnt from the starts it gives) has its next start looked for where that period puts it,
// even where noise hid the edge, and its timing follows the period.
#pragma once

#include <cstdint>

#include "tu/levels.h"
#include "tu/tonefilter.h"

struct Framer {
    double element = 1;  // baseband samples per element, fractional
    int window = 1;      // the tone filters' length
    int dataElements = 5;
    // Hunting.
    std::int64_t scanFrom = 1;  // the next sample looked at for an edge
    double earliestStart = 0;
    // The character to be framed, once it is all in.
    bool pending = false;
    double candidate = 0;       // its start instant, baseband index
    double searchFrom = 0, searchTo = 0;  // the instants the start is looked for at
    std::int64_t edgeIndex = 0;  // where the edge that found it stands
    std::int64_t evaluateAt = 0;
    bool flywheel = false;      // looked for where the cadence puts it, without an edge
    bool atCadence = false;     // looked for around where the cadence puts it, not the edge
    double edgeCandidate = 0;   // where the edge alone puts it
    bool retried = false;       // looked for there after nothing was where the cadence put it
    // The sender's cadence.
    double lastStart = 0;
    bool lastClean = false;  // the last character framed had its stop
    double period = 0;       // between starts of characters back to back
    int steady = 0;          // starts in a row at that period
    int unpaused = 0;        // ... none of them later than it
    double lastOff = 0;      // the last character's offCadence
    bool weak = true;  // the signal's elements stand less than 13 dB above the noise
};

Framer createFramer(double element, int window, int dataElements);
// Baseband samples a character and its framing need, back from the newest.
std::size_t framerHistoryNeeded(const Framer& f);
// Looks at the newest samples; true when a character is to be framed now.
bool framerSample(Framer& f, const ElementHistory& h, const EdgeWeights& w);
// The start instant where the character stands clearest, and whether it was in the cadence.
struct FramedStart {
    double start = 0;
    bool inCadence = false;
    double offCadence = 0;  // where the elements stood clearest, from where the cadence put it
    bool atBound = false;   // ... at the end of the instants looked at: it may lie beyond
    bool found = false;
};
FramedStart frameStart(const Framer& f, const ElementHistory& h, const ToneLevels& l);
// Where the cadence put the character, an edge there too, or none hidden by noise: nothing
// says the sender paused.
bool framerEdgeAgrees(const Framer& f);
// The last sample of element k of the character starting at `start` (k = -1 the mark before,
// 0 the start element, dataElements + 1 the first stop element).
inline std::int64_t elementEnd(const Framer& f, double start, int k) {
    // Rounded by hand: the library's rounding is slow for how often the framer asks.
    return static_cast<std::int64_t>(std::floor(start + (k + 1) * f.element - 0.5));
}
// The character was taken (with its stop element mark, or not), or was none.
void framerTaken(Framer& f, const FramedStart& taken, bool framingError);
// Not there: true when it is to be looked for again, around its edge (the sender paused
// a little), once that is all in.
bool framerRetry(Framer& f);
void framerRefused(Framer& f);
// Hunting starts afresh from the newest sample, nothing learnt kept.
void restartFramer(Framer& f, std::int64_t next);
