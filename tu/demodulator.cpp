#include "tu/demodulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;
// The AFC's reach from the set tones.
constexpr double afcRange = 100;  // Hz
// The spectrum's bins are about this wide, over this much either side of the middle of the
// tones: the AFC's reach and a band scope's view of the neighbours.
constexpr double binHz = 4, spectrumHalfBandHz = 500;
// Below this share of its level the mark tone is missing from a stop element.
constexpr double stopShare = 0.05;
// A break's start, data and stop hold at least this share of the space tone's level.
constexpr double breakShare = 0.25;
// The element SNR (20: 13 dB, some -4 dB in 2500 Hz at 45.45 baud) below which a character's
// elements are decided together; above it each alone decides as well, and fading, which
// turns the phases within a character, cannot mislead them.
constexpr double together = 20;
// A tone this far above the noise in one element of a character and this far below that in
// another of the same tone is not one signal: a character framed across a signal's start.
constexpr double onsetRatio = 100;
// A signal this much above the quietest of the last second shows where it began.
constexpr double onsetContrast = 10;
// The line idling after a character: the mark tone at a share of its level, and above the
// space tone by this much.
constexpr double idleShare = 0.25, idleContrast = 8;
// A contrast that one element of noise all but never shows.
constexpr double oneElementContrast = 10;
// Characters in a row neither copied nor with tones heard, after which the levels start afresh;
// held back though the squelch is open, after which the AFC may leave the tones it holds.
constexpr int forgetAfter = 4, murkyAfter = 3;
// A start element this near undecided, against the data elements' clarity, is still one.
constexpr double undecidedShare = 0.25;
// A tone this much above its level learnt (and the noise): the levels came from the noise.
constexpr double staleRatio = 10;
// While a signal is copied the AFC takes only a pair this near where it holds the tones.
constexpr double holdReachHz = 40;

double middleTone(const AfskParams& p) { return (markTone(p) + spaceTone(p)) / 2; }

// The baseband is wide enough for both tones, the AFC's reach and the keying's sidebands, and
// the decimating sum (one dump of `decimation` samples) puts its nulls on what would fold in.
int decimationFor(const AfskParams& p) {
    const double needed = std::max(2000.0, 4 * (p.shift / 2 + afcRange + p.baud));
    return std::max(1, static_cast<int>(std::floor(p.sampleRate / needed)));
}

double markFromCentre(const AfskDemodulator& d) { return markTone(d.params) - d.centreHz; }
double spaceFromCentre(const AfskDemodulator& d) { return spaceTone(d.params) - d.centreHz; }

void tuneFilters(AfskDemodulator& d) {
    tuneToneFilter(d.markFilter, markFromCentre(d) + d.afc.offsetHz, d.rate);
    tuneToneFilter(d.spaceFilter, spaceFromCentre(d) + d.afc.offsetHz, d.rate);
}

// The phase model's sums moved with the tones: each pair of elements g apart turns by
// the move's share of the mistuning less over them.
void shiftPhases(PhaseModel& m, double hz, double baud) {
    const std::complex<double> step = std::polar(1.0, -twoPi * hz / baud);
    for (TonePhases* t : {&m.mark, &m.space}) {
        std::complex<double> turn = step;
        for (std::size_t g = 0; g < t->turn.size(); ++g, turn *= step) t->turn[g] *= turn;
        t->perElement -= twoPi * hz / baud;
    }
}

// Where the tones, now tuned, began to stand out of the noise, looking back from the newest
// sample to `from`: before it noise would frame characters of its own. `from` when the
// signal is too weak to tell.
std::int64_t signalStart(const AfskDemodulator& d, std::int64_t from) {
    const ElementHistory& h = d.history;
    const auto step = static_cast<std::int64_t>(std::max(1.0, d.element / 2));
    const auto energy = [&](std::int64_t end) {
        double sum = 0;
        for (std::int64_t i = end - step; i < end; ++i) sum += std::norm(historyAt(h, i).mark) + std::norm(historyAt(h, i).space);
        return sum;
    };
    std::vector<double> windows;  // newest first
    for (std::int64_t end = h.next; end - step >= from; end -= step) windows.push_back(energy(end));
    if (windows.size() < 8) return from;
    std::vector<double> sorted = windows;
    std::sort(sorted.begin(), sorted.end());
    const double quiet = sorted[sorted.size() / 10], now = (windows[0] + windows[1] + windows[2] + windows[3]) / 4;
    if (now < onsetContrast * quiet) return from;
    for (std::size_t w = 0; w < windows.size(); ++w)
        if (windows[w] < std::sqrt(now * quiet))
            return h.next - static_cast<std::int64_t>(w) * step - static_cast<std::int64_t>(std::lround(d.element));
    return from;
}

// What was learnt of a signal came from noise, or from tones the filters no longer stand on:
// the tone filters are run again over the last second or so, tuned anew, and it is framed
// afresh, from after what was printed: the first characters of a signal found mistuned
// are copied too.
void forgetSignal(AfskDemodulator& d) {
    d.levels = ToneLevels{};
    d.squelch.holding = false;  // it is framed again with the rest
    forgetPhases(d.phases);
    afcForgetPhase(d.afc);
    const int window = static_cast<int>(d.markFilter.ring.size());
    d.markFilter = createToneFilter(markFromCentre(d) + d.afc.offsetHz, d.rate, window);
    d.spaceFilter = createToneFilter(spaceFromCentre(d) + d.afc.offsetHz, d.rate, window);
    const auto reach = static_cast<std::int64_t>(d.history.ring.size() - framerHistoryNeeded(d.framer));
    const std::int64_t from = std::max<std::int64_t>(0, d.history.next - reach);
    refilterHistory(d.history, from, d.markFilter, d.spaceFilter);
    restartFramer(d.framer, std::max({from + window, signalStart(d, from + window), d.printedUpTo}));
}

void spectrumBlock(AfskDemodulator& d) {
    Spectrum& s = d.spectrum;
    // Digital silence (or near it) after a signal: the averaged spectrum would only fade, its
    // tones still standing out of its noise, and hold the squelch open for ever.
    if (s.blocks > 1 && s.blockEnergy < 1e-3 * s.averagedEnergy) {
        restartSpectrum(s);
        d.squelch.open = false;
        d.afc.tonesHeard = false;
        return;
    }
    // Copying: the squelch open and characters given out of late. Characters that go on
    // holding tones but come out murky, or none at all, are another signal's beside the
    // filters, or none.
    const double characterSamples = (d.params.dataElements + 3) * d.element;
    const bool copying = d.squelch.open && d.murky < murkyAfter &&
                         static_cast<double>(d.history.next - d.printedUpTo) < murkyAfter * characterSamples;
    AfcScan scan = scanForTones(d.afc, s, markFromCentre(d), spaceFromCentre(d), d.params.baud,
                                copying ? d.afc.offsetHz : 1e9);
    // A signal being copied is never left for another; and its phases follow it wherever they
    // can (within a third of the baud), more finely than the spectrum does.
    const double away = std::fabs(scan.offsetHz - d.afc.offsetHz);
    if (copying && (away > holdReachHz || away < d.afc.fineReachHz)) scan.found = false;
    const double before = d.afc.offsetHz;
    if (!afcAcquire(d.afc, scan)) return;
    afcForgetPhase(d.afc);
    if (copying) {
        shiftPhases(d.phases, d.afc.offsetHz - before, d.params.baud);
        tuneFilters(d);
    } else {
        forgetSignal(d);
    }
}

// +1 all mark, -1 all space, each tone against its own level.
double balance(const ToneLevels& l, const Element& e) {
    const double m = std::norm(e.mark) / std::max(l.mark, 1e-30);
    const double s = std::norm(e.space) / std::max(l.space, 1e-30);
    return m + s > 0 ? (m - s) / (m + s) : 0;
}

bool isMark(std::uint32_t marks, int k) { return (marks >> k & 1) != 0; }

// The elements of each tone, as decided, hold the tone throughout, or the character was
// framed across a signal's start (its first elements noise, the rest a strong signal).
bool oneSignal(const Element* e, int count, std::uint32_t marks) {
    // The quietest filter in the character stands for the noise, learnt or not.
    double quiet = 1e300;
    for (int k = 0; k < count; ++k) quiet = std::min({quiet, std::norm(e[k].mark), std::norm(e[k].space)});
    for (const bool mark : {true, false}) {
        double low = 1e300, high = 0;
        for (int k = 0; k < count; ++k) {
            if (isMark(marks, k) != mark) continue;
            const double p = std::norm(mark ? e[k].mark : e[k].space);
            low = std::min(low, p);
            high = std::max(high, p);
        }
        if (high > onsetRatio * quiet && low * onsetRatio < high) return false;
    }
    return true;
}

// What the character's elements tell the AFC: the turn between neighbouring elements of one tone,
// and the mark tone's phase at its start and (carried over its space elements as the sender
// turns it) at its end.
CharacterTurn characterTurn(const AfskDemodulator& d, const Element* e, int count, std::uint32_t marks, double start) {
    const ToneLevels& l = d.levels;
    CharacterTurn c;
    // Only from an element that follows one of its own tone: the keying's transition at the
    // start of an element turns its phase a little.
    std::complex<double> turn{};
    for (int k = 2; k < count; ++k) {
        if (isMark(marks, k) != isMark(marks, k - 1) || isMark(marks, k - 1) != isMark(marks, k - 2)) continue;
        const bool mark = isMark(marks, k);
        const std::complex<double> now = mark ? e[k].mark : e[k].space, before = mark ? e[k - 1].mark : e[k - 1].space;
        turn += now * std::conj(before) / std::max(mark ? l.mark : l.space, 1e-30);
    }
    if (std::norm(turn) > 0) c.neighboursHz = std::arg(turn) * d.params.baud / twoPi;
    c.coherent = d.phases.mark.acrossGaps;
    const std::complex<double> back = std::polar(1.0, -d.phases.mark.perOther);
    std::complex<double> turned{1, 0};
    for (int k = 0; k < count; ++k) {
        if (isMark(marks, k))
            c.markPhase += e[k].mark * turned;
        else
            turned *= back;
    }
    c.markPhaseAfter = c.markPhase * std::conj(turned);
    c.startSeconds = start / d.rate;
    return c;
}

// A tone far stronger than its level learnt somewhere in the character's reach: the levels came
// from the noise (one of them kept from a signal that ended), and would misjudge every
// element of a strong signal starting; it is framed and decided as if none were known.
bool levelsStale(const AfskDemodulator& d) {
    const ToneLevels& l = d.levels;
    if (!l.known) return false;
    const Framer& f = d.framer;
    for (int k = -1; k <= f.dataElements + 1; ++k) {
        const Element& x = historyAt(d.history, elementEnd(f, f.candidate, k));
        const double pm = std::norm(x.mark), ps = std::norm(x.space);
        if ((pm > staleRatio * l.mark || ps > staleRatio * l.space) && std::max(pm, ps) > staleRatio * l.noise) return true;
    }
    return false;
}

void frameCharacter(AfskDemodulator& d, EdgeWeights& weights, std::vector<AfskCharacter>& out) {
    if (levelsStale(d)) {
        d.levels = ToneLevels{};
        forgetPhases(d.phases);
        weights = edgeWeights(d.levels);
    }
    const FramedStart found = frameStart(d.framer, d.history, d.levels);
    if (!found.found) {
        framerRefused(d.framer);
        return;
    }
    // Clearest at the end of where the cadence put it, or far from where it put it: the sender
    // paused, and the start lies where its edge is.
    if ((found.atBound || (d.framer.atCadence && !found.inCadence)) && framerRetry(d.framer)) return;
    const int data = d.params.dataElements;
    const int count = data + 3;  // the mark before, start, data, stop
    std::array<Element, maxCharacterElements> e{};
    for (int k = 0; k < count; ++k) e[static_cast<std::size_t>(k)] = historyAt(d.history, elementEnd(d.framer, found.start, k - 1));
    const ToneLevels& l = d.levels;
    AfskCharacter c;
    std::uint32_t marks = 0;
    std::array<double, maxCharacterElements> likelihood{};
    double dataClarity = 0;
    for (int k = 0; k < count; ++k) {
        likelihood[static_cast<std::size_t>(k)] = elementLikelihood(l, e[static_cast<std::size_t>(k)]);
        if (likelihood[static_cast<std::size_t>(k)] > 0) marks |= 1u << k;
        if (k >= 2 && k <= data + 1) dataClarity += std::fabs(likelihood[static_cast<std::size_t>(k)]) / data;
    }
    const Element& start = e[1];
    const Element& stop = e[static_cast<std::size_t>(count - 1)];
    // A start element of space; where the cadence puts it and the signal is weak (noise moves
    // and hides edges), the space tone there at all, or the mark tone not there in full, will do.
    const double snr = std::min(l.mark, l.space) / std::max(l.noise, 1e-30) - 1;
    // A start element all but undecided among clear ones is noise on a start, where a frame
    // that misses the start finds a clear mark.
    bool valid = !isMark(marks, 1) || likelihood[1] < undecidedShare * dataClarity ||
                 (found.inCadence && snr < together && framerEdgeAgrees(d.framer) &&
                  (std::norm(start.space) > 0.5 * l.space || std::norm(start.mark) < 0.5 * l.mark));
    // A stop element is damaged where the mark tone is missing from it, not merely where
    // noise on the space tone outweighs it.
    c.framingError = !isMark(marks, count - 1) && std::norm(stop.mark) < stopShare * l.mark;
    for (int k = 1; k <= data; ++k)
        if (isMark(marks, k + 1)) c.bits = static_cast<std::uint16_t>(c.bits | 1u << (k - 1));
    const std::uint32_t elementMarks = marks;
    if (valid && !c.framingError && l.known && snr < together) {
        c.bits = decideTogether(d.phases, l, e.data(), data);
        marks = 1u | 1u << (count - 1) | static_cast<std::uint32_t>(c.bits) << 2;
    } else {
        // Framed so, the element before is mark and the start element space.
        marks = (marks | 1u) & ~(1u << 1);
    }
    c.isBreak = c.framingError && c.bits == 0;
    double quality = 0, space = 0;
    for (int k = 0; k < count; ++k) {
        const Element& x = e[static_cast<std::size_t>(k)];
        const double b = balance(l, x);
        quality += (k >= 2 && k <= data + 1) ? std::fabs(b) : (k == 1 ? -b : b);
        if (k >= 1) space += std::norm(x.space);
    }
    // Silence is no space: a break needs the space tone there.
    if (c.isBreak && (space == 0 || space < breakShare * (data + 2) * std::max(l.space, l.noise))) valid = false;
    // Copying, a tone faded within a character is fading; the onset of a signal is looked for
    // only while none is being copied.
    if (valid && !d.squelch.open && !oneSignal(e.data(), count, elementMarks)) valid = false;
    if (!valid) {
        if (!framerRetry(d.framer)) framerRefused(d.framer);
        return;
    }
    framerTaken(d.framer, found, c.framingError);
    learnCharacter(d.levels, e.data(), count, marks);
    weights = edgeWeights(d.levels);
    // The decided tones against the noise, as learnt with this character too: before any
    // character nothing else tells the noise.
    double tones = 0;
    // Each tone's filter where that tone is keyed against where the other is: a signal's pair
    // stands out in both, one tone keyed alone (a neighbour's beside ours) only in its own.
    std::array<double, 4> filters{};  // mark filter at mark, at space; space filter at space, at mark
    std::array<int, 2> keyed{};
    for (int k = 0; k < count; ++k) {
        const Element& x = e[static_cast<std::size_t>(k)];
        const bool mark = isMark(marks, k);
        tones += std::norm(mark ? x.mark : x.space) / std::max(l.noise, 1e-30);
        filters[mark ? 0 : 1] += std::norm(x.mark);
        filters[mark ? 3 : 2] += std::norm(x.space);
        ++keyed[mark ? 0 : 1];
    }
    const double markContrast = (filters[0] / keyed[0]) / std::max(filters[1] / keyed[1], 1e-30);
    const double spaceContrast = (filters[2] / keyed[1]) / std::max(filters[3] / keyed[0], 1e-30);
    // Over one element alone noise makes such a contrast too often, but not a great one.
    const bool contrastKnown = (keyed[0] >= 2 && keyed[1] >= 2) || std::min(markContrast, spaceContrast) >= oneElementContrast;
    d.framer.weak = std::min(l.mark, l.space) / std::max(l.noise, 1e-30) - 1 < together;
    const CharacterEvidence evidence{.quality = quality / count, .tones = tones / count,
                                     .contrast = std::min(markContrast, spaceContrast),
                                     .contrastKnown = contrastKnown,
                                     .snr = (l.mark + l.space) / (2 * std::max(l.noise, 1e-30))};
    const SquelchVerdict verdict = squelchCharacter(d.squelch, d.afc.tonesHeard, evidence);
    // Only a spectrum that still shows tones is started afresh: one of noise is right as it is.
    if (verdict.restartSpectrum && d.afc.tonesHeard) {
        restartSpectrum(d.spectrum);
        d.afc.tonesHeard = false;
    }
    if (verdict.printHeld) out.push_back(d.heldBack);
    if (verdict.hold) {
        d.heldBack = c;
        d.heldStopEnd = elementEnd(d.framer, found.start, data + 1);
    }
    if (verdict.print) {
        out.push_back(c);
        d.printedUpTo = elementEnd(d.framer, found.start, data + 1);
    }
    // Nothing copied for a while: the levels learnt since are the noise's alone, one tone's
    // kept from the last signal; the next signal is learnt afresh from its own first character.
    d.unheard = verdict.print || d.afc.tonesHeard ? 0 : d.unheard + 1;
    d.murky = verdict.print || !d.squelch.open ? 0 : d.murky + 1;
    if (d.unheard >= forgetAfter) {
        d.levels = ToneLevels{};
        forgetPhases(d.phases);
        d.unheard = 0;
    }
    if (c.framingError) return;
    learnPhases(d.phases, e.data(), count, marks);
    if (d.squelch.open && d.afc.enabled) {
        const double move = afcFollow(d.afc, characterTurn(d, e.data(), count, marks, found.start));
        if (move != 0) {
            shiftPhases(d.phases, move, d.params.baud);
            tuneFilters(d);
        }
    }
}

// A character held back by the squelch is the signal's too when the element after its stop is
// clear mark at its level: the line idling after it, which noise seldom does.
void checkHeld(AfskDemodulator& d, std::vector<AfskCharacter>& out) {
    const ToneLevels& l = d.levels;
    const Element& x = historyAt(d.history, d.heldStopEnd + static_cast<std::int64_t>(std::lround(d.element)));
    const double pm = std::norm(x.mark), ps = std::norm(x.space);
    if (pm < idleShare * l.mark || pm < idleContrast * ps) return;
    out.push_back(d.heldBack);
    d.printedUpTo = d.heldStopEnd;
    d.squelch.holding = false;
    d.squelch.open = true;
}

}  // namespace

AfskDemodulator createDemodulator(const AfskParams& params) {
    AfskDemodulator d;
    d.params = params;
    d.centreHz = middleTone(params);
    const int decimation = decimationFor(params);
    d.front = createDownconverter(params.sampleRate, d.centreHz, decimation);
    d.rate = d.front.rate;
    d.element = d.rate / params.baud;
    const int window = std::max(1, static_cast<int>(std::lround(d.element)));
    d.afc.enabled = params.afc;
    d.afc.range = afcRange;
    d.afc.fineReachHz = params.baud / 3;
    d.markFilter = createToneFilter(0, d.rate, window);
    d.spaceFilter = createToneFilter(0, d.rate, window);
    tuneFilters(d);
    d.framer = createFramer(d.element, window, params.dataElements);
    // Room to frame again the characters of the last second or so.
    d.history = createElementHistory(framerHistoryNeeded(d.framer) + static_cast<std::size_t>(d.rate));
    d.spectrum = createSpectrum(d.rate, binHz, spectrumHalfBandHz);
    d.peakFall = std::exp(-10 / d.rate);
    d.levelScale = 2.0 / (window * decimation);
    return d;
}

void demodulate(AfskDemodulator& d, std::span<const float> samples, std::vector<AfskCharacter>& characters) {
    d.baseband.clear();
    downconvert(d.front, samples, d.baseband, d.nonFiniteSamples);
    EdgeWeights weights = edgeWeights(d.levels);
    for (const std::complex<double> z : d.baseband) {
        if (spectrumSample(d.spectrum, z)) {
            spectrumBlock(d);
            weights = edgeWeights(d.levels);
        }
        const std::complex<double> m = toneFilterSample(d.markFilter, z), s = toneFilterSample(d.spaceFilter, z);
        historyPush(d.history, z, m, s);
        d.markPeak = std::max(std::norm(m), d.markPeak * d.peakFall);
        d.spacePeak = std::max(std::norm(s), d.spacePeak * d.peakFall);
        if (framerSample(d.framer, d.history, weights)) frameCharacter(d, weights, characters);
        if (d.squelch.holding && d.history.next == d.heldStopEnd + static_cast<std::int64_t>(std::lround(d.element)) + 1)
            checkHeld(d, characters);
    }
}

AfskTuning demodulatorTuning(const AfskDemodulator& d) {
    return AfskTuning{.markLevel = std::sqrt(d.markPeak) * d.levelScale, .spaceLevel = std::sqrt(d.spacePeak) * d.levelScale,
                      .offsetHz = d.afc.offsetHz,
                      .signal = d.squelch.open || d.afc.tonesHeard};
}

double demodulatorHalfBandHz(const AfskDemodulator& d) { return d.spectrum.rate / 2; }

bool demodulatorSpectrum(const AfskDemodulator& d, double lowHz, double highHz, int bins, float* db) {
    const double half = demodulatorHalfBandHz(d);
    if (bins <= 0 || !d.spectrum.anyBlock || lowHz < d.centreHz - half || highHz > d.centreHz + half) return false;
    // A full-scale tone leaves the mixer at half its amplitude, summed `decimation` times.
    spectrumLevels(d.spectrum, lowHz - d.centreHz, highHz - d.centreHz, bins, 0.5 * d.front.decimation, db);
    return true;
}

void retuneDemodulator(AfskDemodulator& d, double hz) {
    d.params.mark += hz;
    d.centreHz = middleTone(d.params);
    tuneDownconverter(d.front, d.params.sampleRate, d.centreHz);
    d.afc.offsetHz = 0;
    d.afc.pullHz = 0;
    d.afc.settled = 0;
    forgetPhases(d.phases);  // phases measured against the old tones
    restartSpectrum(d.spectrum);
    tuneFilters(d);
}

void startDemodulatorAt(AfskDemodulator& d, double hz) {
    if (!d.afc.enabled) return;
    d.afc.offsetHz = std::clamp(hz, -afcRange, afcRange);
    tuneFilters(d);
}
