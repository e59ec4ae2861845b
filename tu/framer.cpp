#include "tu/framer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tu/decision.h"  // maxCharacterElements

namespace {

constexpr double timingGain = 0.3;
// Starts at one period, less those off it, before it is the sender's cadence: one noisy
// start does not lose it, a sender that pauses between characters never finds one.
constexpr int steadyStarts = 3, steadyMost = 8, unpausedStarts = 16;

// A weak signal's cadence is followed once it shows; a strong one's only once long steady, as
// its edges tell the starts well and a sender that pauses now and then never holds one long.
bool inCadence(const Framer& f) { return f.lastClean && (f.weak ? f.steady >= steadyStarts : f.unpaused >= unpausedStarts); }
double expectedStart(const Framer& f) { return f.lastStart + f.period; }
double reach(const Framer& f) { return std::round(f.element / 2); }

void lookAt(Framer& f, double candidate, std::int64_t edge) {
    f.candidate = candidate;
    f.edgeCandidate = candidate;
    f.searchFrom = candidate - reach(f);
    f.searchTo = candidate + reach(f);
    // An edge near where the cadence puts the start is looked at around that instant, not
    // around the edge, which noise moves.
    f.atCadence = inCadence(f) && std::fabs(candidate - expectedStart(f)) < f.element;
    if (f.atCadence) {
        f.searchFrom = expectedStart(f) - reach(f);
        f.searchTo = expectedStart(f) + reach(f);
    }
    f.searchFrom = std::max(f.searchFrom, f.earliestStart);
    f.edgeIndex = edge;
    f.evaluateAt = elementEnd(f, f.searchTo, f.dataElements + 1) + 1;
    f.pending = true;
}

}  // namespace

Framer createFramer(double element, int window, int dataElements) {
    Framer f;
    f.element = element;
    f.window = window;
    f.dataElements = dataElements;
    // Until one element is in, the filters' sums are still filling.
    f.scanFrom = window + 1;
    f.earliestStart = window;
    return f;
}

std::size_t framerHistoryNeeded(const Framer& f) {
    return static_cast<std::size_t>((f.dataElements + 8) * f.element + 16);
}

bool framerSample(Framer& f, const ElementHistory& h, const EdgeWeights& w) {
    if (f.pending) return h.next > f.evaluateAt;
    const double halfWindow = (f.window - 1) / 2.0;
    for (; f.scanFrom < h.next; ++f.scanFrom) {
        const std::int64_t i = f.scanFrom;
        // A start that noise kept from making an edge is looked for once where the cadence
        // puts it: if it is not there, the sender paused.
        if (inCadence(f) && !f.flywheel && static_cast<double>(i) - halfWindow > expectedStart(f) + f.element) {
            f.flywheel = true;
            lookAt(f, expectedStart(f), i);
            return h.next > f.evaluateAt;
        }
        const double before = edgeValue(w, historyAt(h, i - 1)), now = edgeValue(w, historyAt(h, i));
        if (!(before >= 0 && now < 0)) continue;
        // The filter is half into space at the edge.
        const double edge = static_cast<double>(i) - 1 + before / (before - now);
        const double candidate = edge - halfWindow;
        if (candidate + reach(f) < f.earliestStart) continue;
        lookAt(f, candidate, i);
        ++f.scanFrom;
        return h.next > f.evaluateAt;
    }
    return false;
}

bool framerEdgeAgrees(const Framer& f) {
    return f.flywheel || std::fabs(f.edgeCandidate - expectedStart(f)) < f.element / 4;
}

FramedStart frameStart(const Framer& f, const ElementHistory& h, const ToneLevels& l) {
    const ElementJudge judge = judgeFor(l);
    const int data = f.dataElements;
    // The starts tried are whole samples, so each element's last sample stands as far from
    // every one of them: found once, not rounded again for each start.
    std::array<std::int64_t, maxCharacterElements> ends{};
    for (int k = -1; k <= data + 1; ++k) ends[static_cast<std::size_t>(k + 1)] = elementEnd(f, 0, k);
    const auto score = [&](std::int64_t start) {
        const auto markness = [&](int k) { return judgeElement(judge, historyAt(h, start + ends[static_cast<std::size_t>(k + 1)])); };
        double sum = markness(-1) - markness(0) + markness(data + 1);
        for (int k = 1; k <= data; ++k) sum += std::fabs(markness(k));
        return sum;
    };
    FramedStart best;
    double bestScore = -1e300;
    for (double start = std::ceil(f.searchFrom); start <= f.searchTo; ++start) {
        const double v = score(static_cast<std::int64_t>(start));
        if (v > bestScore) {
            bestScore = v;
            best.start = start;
            best.found = true;
        }
    }
    if (!best.found) return best;
    best.atBound = best.start <= std::ceil(f.searchFrom) || best.start + 1 > f.searchTo;
    // Back to back, the timing follows the sender's cadence; one noisy character moves it only
    // a little, and a weak signal's long steady cadence, not even one far off.
    if (inCadence(f) && (f.atCadence || f.flywheel)) {
        best.offCadence = best.start - expectedStart(f);
        if (std::fabs(best.offCadence) < f.element / 3 || (f.weak && f.steady >= steadyMost)) {
            best.start = expectedStart(f) + timingGain * best.offCadence;
            best.inCadence = true;
        }
    }
    return best;
}

void framerTaken(Framer& f, const FramedStart& taken, bool framingError) {
    const int data = f.dataElements;
    const double start = taken.start;
    f.pending = false;
    f.flywheel = false;
    const double interval = start - f.lastStart;
    const bool backToBack = f.lastClean && !framingError && interval >= (data + 1.5) * f.element &&
                            interval <= (data + 4.5) * f.element;
    // How far from the period the elements put this start: a sender keyed back to back stays
    // within the noise's jitter of it; one that pauses a little between characters does not.
    const double off = taken.inCadence ? taken.offCadence : interval - f.period;
    // Starts in a row that came where the period put them, no later.
    f.unpaused = backToBack && !f.retried && off < f.element / 3 ? f.unpaused + 1 : 0;
    if (!backToBack) {
        // A pause, or a damaged character: the period holds, but nothing follows it yet.
    } else if (taken.inCadence && std::fabs(off) >= f.element / 3 && f.lastOff * off > 0 &&
               std::fabs(f.lastOff) >= f.element / 3) {
        // Twice far off the same way: the sender's timing moved; framed afresh from here.
        f.steady = 0;
    } else if (f.steady > 0 && std::fabs(off) < f.element / 3) {
        f.period += 0.2 * (interval - f.period);
        f.steady = std::min(f.steady + 1, steadyMost);
    } else if (f.retried) {
        // Not where the period put it but at its own edge: the sender paused.
        f.steady = 0;
    } else if (f.steady > 1) {
        --f.steady;
    } else {
        f.period = interval;
        f.steady = 1;
    }
    f.retried = false;
    f.lastStart = start;
    f.lastOff = taken.inCadence ? taken.offCadence : 0;
    f.lastClean = !framingError;
    // The next start comes once the first stop element is half over; in a steady cadence,
    // not much before the period puts it.
    f.earliestStart = start + (data + 1.5) * f.element;
    if (inCadence(f)) f.earliestStart = std::max(f.earliestStart, start + f.period - f.element / 2);
    f.scanFrom = std::max(f.scanFrom, static_cast<std::int64_t>(std::floor(start + (data + 1.5) * f.element)));
    // After a break or a damaged stop the line must return to mark before the next start.
    if (framingError) f.scanFrom = std::max(f.scanFrom, elementEnd(f, start, data + 1));
}

bool framerRetry(Framer& f) {
    if (!f.atCadence || f.flywheel || std::fabs(f.edgeCandidate - expectedStart(f)) < f.element / 4) return false;
    f.atCadence = false;
    f.retried = true;
    f.searchFrom = std::max(f.edgeCandidate - reach(f), f.earliestStart);
    f.searchTo = f.edgeCandidate + reach(f);
    f.evaluateAt = elementEnd(f, f.searchTo, f.dataElements + 1) + 1;
    return true;
}

void framerRefused(Framer& f) {
    f.pending = false;
    f.retried = false;
    f.scanFrom = std::max(f.scanFrom, f.edgeIndex + 1);
    if (f.flywheel) f.lastClean = false;
}

void restartFramer(Framer& f, std::int64_t next) {
    f = createFramer(f.element, f.window, f.dataElements);
    f.scanFrom = std::max<std::int64_t>(f.scanFrom, next);
    f.earliestStart = static_cast<double>(next);
}
