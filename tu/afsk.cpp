#include "tu/afsk.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;
// The share of an element over which the frequency moves from one tone to the other.
constexpr double transitionShare = 0.25;

double samplesPerElement(const AfskParams& p) { return p.sampleRate / p.baud; }

std::complex<double> unitStep(double hz, double rate) { return std::polar(1.0, -twoPi * hz / rate); }

// |z| without std::abs's guard against overflow, which the filters' sums never come near.
double magnitude(std::complex<double> z) { return std::sqrt(std::norm(z)); }

}  // namespace

double markTone(const AfskParams& p) { return p.reverse ? p.mark + p.shift : p.mark; }
double spaceTone(const AfskParams& p) { return p.reverse ? p.mark : p.mark + p.shift; }

AfskModulator createModulator(const AfskParams& params) {
    AfskModulator m;
    m.params = params;
    return m;
}

void modulateElements(AfskModulator& m, bool mark, double elements, std::vector<float>& out) {
    const AfskParams& p = m.params;
    const double length = m.elementClock + elements * samplesPerElement(p);
    const auto count = static_cast<std::int64_t>(std::floor(length));
    m.elementClock = length - static_cast<double>(count);
    const double from = m.markness;
    const double to = mark ? 1.0 : 0.0;
    const double transition = std::max(1.0, transitionShare * samplesPerElement(p));
    const double fMark = markTone(p), fSpace = spaceTone(p);
    for (std::int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i + 1) / transition;
        m.markness = t >= 1 ? to : from + (to - from) * (1 - std::cos(std::numbers::pi * t)) / 2;
        const double f = fSpace + (fMark - fSpace) * m.markness;
        m.phase += twoPi * f / p.sampleRate;
        if (m.phase >= twoPi) m.phase -= twoPi;
        out.push_back(static_cast<float>(p.level * std::sin(m.phase)));
    }
}

void modulateIdle(AfskModulator& m, double seconds, std::vector<float>& out) {
    modulateElements(m, true, seconds * m.params.baud, out);
}

void modulateCharacter(AfskModulator& m, std::uint16_t bits, std::vector<float>& out) {
    modulateElements(m, false, 1, out);
    for (int bit = 0; bit < m.params.dataElements; ++bit) modulateElements(m, (bits >> bit & 1) != 0, 1, out);
    modulateElements(m, true, m.params.stopElements, out);
}

namespace {

// The AFC's reach from the set tones.
constexpr double afcRange = 100;  // Hz
// The spectrum's bins are about this wide; it averages over some four blocks.
constexpr double binHz = 4;
constexpr double spectrumDecay = 0.75;
// Further off than this the spectrum moves the tones at once; nearer, the phases do.
constexpr double coarseHz = 8;

double middleTone(const AfskParams& p) { return (markTone(p) + spaceTone(p)) / 2; }

// The baseband is wide enough for both tones, the AFC's reach and the keying's sidebands, and
// the decimating sum (one dump of `decimation` samples) puts its nulls on what would fold in.
int decimationFor(const AfskParams& p) {
    const double needed = std::max(2000.0, 4 * (p.shift / 2 + afcRange + p.baud));
    return std::max(1, static_cast<int>(std::floor(p.sampleRate / needed)));
}

void tuneBaseband(AfskDemodulator& d) {
    const AfskParams& p = d.params;
    d.frontStep = unitStep(middleTone(p), p.sampleRate);
    d.markStep = unitStep(markTone(p) - middleTone(p), d.rate);
    d.spaceStep = unitStep(spaceTone(p) - middleTone(p), d.rate);
    d.afcStep = unitStep(d.afcHz, d.rate);
}

}  // namespace

AfskDemodulator createDemodulator(const AfskParams& params) {
    AfskDemodulator d;
    d.params = params;
    d.decimation = decimationFor(params);
    d.rate = params.sampleRate / d.decimation;
    d.element = d.rate / params.baud;
    d.window = std::max(1, static_cast<int>(std::lround(d.element)));
    tuneBaseband(d);
    d.markRing.assign(static_cast<std::size_t>(d.window), {});
    d.spaceRing.assign(static_cast<std::size_t>(d.window), {});
    // Room for a character and its search, and for looking again behind a rejected one.
    const auto history = static_cast<std::size_t>((2 * params.dataElements + 10) * d.element + 16);
    d.markHistory.assign(history, {});
    d.spaceHistory.assign(history, {});
    d.decisions.assign(history, 1);
    std::size_t size = 1;
    while (static_cast<double>(size) * binHz < d.rate) size *= 2;
    d.block.reserve(size);
    d.spectrum.assign(size, 0);
    return d;
}

namespace {

std::size_t slot(const AfskDemodulator& d, std::int64_t i) {
    const auto n = static_cast<std::int64_t>(d.markHistory.size());
    return static_cast<std::size_t>(((i % n) + n) % n);
}

void fft(std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -twoPi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> u{1, 0};
            for (std::size_t k = 0; k < len / 2; ++k, u *= w) {
                const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * u;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
}

// The power near `hz` (from the middle of the set tones) in the averaged spectrum: the bins
// over some 16 Hz, where a keyed tone's energy mostly stands; for fast keying over a quarter
// of the baud, as a steady stream of characters breaks each tone into lines the character
// rate apart, among which a narrower sum would hop.
double powerNear(const AfskDemodulator& d, double hz) {
    const auto n = static_cast<std::int64_t>(d.spectrum.size());
    const double bin = d.rate / static_cast<double>(n);
    const auto centre = static_cast<std::int64_t>(std::lround(hz / bin));
    const auto reach = static_cast<std::int64_t>(std::lround(std::max(8.0, d.params.baud / 8) / bin));
    double sum = 0;
    for (std::int64_t k = centre - reach; k <= centre + reach; ++k) sum += d.spectrum[static_cast<std::size_t>(((k % n) + n) % n)];
    return sum;
}

// A signal this far above the median offset's score in the first blocks is no noise.
constexpr double acquireRatio = 4;

// The tones found while nothing was copied: what was learnt from the filters before (levels,
// phases, a character under way) came from noise or from tones the filters missed.
void forgetSignal(AfskDemodulator& d) {
    d.pullHz = 0;
    d.phasesKnown = false;
    d.inCadence = false;
    d.markPower = d.spacePower = d.noisePower = 0;
    d.pending = false;
    d.scanFrom = d.index;
    d.earliestStart = static_cast<double>(d.index);
}

// The spectrum starts afresh: what it averaged came from tones no longer there.
void dropSpectrum(AfskDemodulator& d) {
    d.blocksSeen = 0;
    std::fill(d.spectrum.begin(), d.spectrum.end(), 0.0);
    d.tonesHeard = false;
}

// Where the two tones stand in the spectrum, within the AFC's reach: the offset at which
// both tones' power is greatest, when it stands well clear of what the other offsets hold.
void followTones(AfskDemodulator& d) {
    fft(d.block);
    // Digital silence (or near it) after a signal: the averaged spectrum would only fade, its
    // tones still standing out of its noise, and hold the squelch open for ever.
    double blockEnergy = 0, averaged = 0;
    for (std::size_t k = 0; k < d.block.size(); ++k) {
        blockEnergy += std::norm(d.block[k]);
        averaged += d.spectrum[k];
    }
    if (d.blocksSeen > 0 && blockEnergy < 1e-3 * averaged) {
        dropSpectrum(d);
        d.open = false;
    }
    // The first blocks are averaged evenly, so the very first already tells where the tones are.
    const int blocks = ++d.blocksSeen;
    const double share = std::max(1 - spectrumDecay, 1.0 / blocks);
    for (std::size_t k = 0; k < d.block.size(); ++k)
        d.spectrum[k] += share * (std::norm(d.block[k]) - d.spectrum[k]);
    d.block.clear();
    const double mark = markTone(d.params) - middleTone(d.params);
    const double space = spaceTone(d.params) - middleTone(d.params);
    std::vector<double> scores;
    std::size_t top = 0;
    for (int hz = -static_cast<int>(afcRange); hz <= static_cast<int>(afcRange); ++hz) {
        scores.push_back(powerNear(d, mark + hz) + powerNear(d, space + hz));
        if (scores.back() > scores[top]) top = scores.size() - 1;
    }
    const double best = scores[top];
    // While the line idles at mark only one tone shows, and the score is flat over the width
    // the tones are summed over: the middle of what stands near the top is where they are.
    std::size_t low = top, high = top;
    while (low > 0 && scores[low - 1] >= 0.8 * best) --low;
    while (high + 1 < scores.size() && scores[high + 1] >= 0.8 * best) ++high;
    double weight = 0, sum = 0;
    for (std::size_t i = low; i <= high; ++i) {
        weight += scores[i];
        sum += scores[i] * static_cast<double>(i);
    }
    const double bestHz = sum / weight - afcRange;
    std::nth_element(scores.begin(), scores.begin() + static_cast<std::ptrdiff_t>(scores.size() / 2), scores.end());
    const double median = scores[scores.size() / 2];
    // Averaged over some four blocks, noise alone stands below 1.8 times the median and a
    // signal at the weakest copy above 3: only that opens the squelch. Over fewer blocks
    // noise stands higher, but a signal there from the start stands higher still, and the
    // tones found there are where the first character is looked for.
    const bool settledSpectrum = blocks >= 4;
    const bool copying = d.tonesHeard || d.open;
    if (settledSpectrum && best > 2.5 * median) d.tonesHeard = true;
    if (best < 2 * median) d.tonesHeard = false;
    const bool found = d.tonesHeard || (!settledSpectrum && best > acquireRatio * median);
    if (!found) return;  // hold the tones where they were
    // The spectrum only finds the tones; the characters' own phases follow them finely.
    if (!d.params.afc || std::fabs(bestHz - d.afcHz) < coarseHz) return;
    if (!copying) forgetSignal(d);
    d.afcHz = bestHz;
    d.afcStep = unitStep(d.afcHz, d.rate);
    d.settled = 0;
}

struct Element {
    std::complex<double> mark, space;
};

Element elementEnding(const AfskDemodulator& d, double end) {
    const std::size_t i = slot(d, static_cast<std::int64_t>(std::llround(end)));
    return {d.markHistory[i], d.spaceHistory[i]};
}

// A tone's level as found, but not below the noise's: a tone faded into the noise decides
// nothing, and must not make its noise look like signal.
double toneLevel(const AfskDemodulator& d, double power) {
    return std::sqrt(std::max({power, 4 * d.noisePower, 1e-30}));
}

// Mark over space for one element, each tone against its own level (the automatic threshold):
// above 0 mark.
double markLikelihood(const AfskDemodulator& d, const Element& e) {
    return magnitude(e.mark) / toneLevel(d, d.markPower) - magnitude(e.space) / toneLevel(d, d.spacePower);
}

// +1 all mark, -1 all space, each tone against its own level.
double balance(const AfskDemodulator& d, const Element& e) {
    const double m = std::norm(e.mark) / std::max(d.markPower, 1e-30);
    const double s = std::norm(e.space) / std::max(d.spacePower, 1e-30);
    return m + s > 0 ? (m - s) / (m + s) : 0;
}

struct Framed {
    AfskCharacter character;
    std::complex<double> markBefore, spaceBefore;  // the tones' phases carried to it
    double start = 0;
    double quality = 0;  // 1 every element clear and framed right; noise some 0.5
    double tones = 1e30; // the decided tones' power in it against the noise's: noise alone 1.5 to 3
    bool valid = false;  // a start element of space
};

constexpr double timingGain = 0.3;
// Below this share of its level the mark tone is missing from a stop element.
constexpr double stopShare = 0.05;
// Characters copied since the AFC last moved the tones by more than a hair; the phases hold
// only once it has settled.
constexpr int settledCharacters = 3;
// The element SNR (20: 13 dB, some -4 dB in 2500 Hz at 45.45 baud) below which a character's
// elements are decided together.
constexpr double together = 20;

// A break's start, data and stop hold at least this share of the space tone's level.
constexpr double breakShare = 0.25;

// A tone's power in an element against the noise's: near 1 noise alone, far above for a tone.
// Before the noise is known, whatever stands there counts as a tone.
double toneShare(const AfskDemodulator& d, double power) {
    if (d.noisePower <= 0) return power > 0 ? 1e30 : 0;
    return power / d.noisePower;
}

double elementEnd(const AfskDemodulator& d, double start, int k) { return start + (k + 1) * d.element - 1; }

// ln I0(x), within a few hundredths.
double logBessel0(double x) {
    if (x < 2) return x * x / 4 - x * x * x * x / 64;
    return x - 0.5 * std::log(twoPi * x) + std::log1p(1 / (8 * x));
}

// A character's elements of each tone summed with the phases its continuity gives them: while
// the other tone is keyed a tone's phase moves on by 2 pi h an element (h = shift / baud).
// Each tone is taken at its own level (the automatic threshold) and keeps a phase of its own,
// so a channel that turns one tone against the other costs nothing.
struct ToneSums {
    std::complex<double> mark, space;
    int spaces = 0;  // elements of space in the character
    int dataMarks = 0;
};

double turnsPerElement(const AfskParams& p) { return (spaceTone(p) - markTone(p)) / p.baud; }

ToneSums toneSums(const AfskDemodulator& d, double start, std::uint16_t bits) {
    const int data = d.params.dataElements;
    const double h = turnsPerElement(d.params);
    const double am = toneLevel(d, d.markPower), as = toneLevel(d, d.spacePower);
    ToneSums t;
    int marks = 0;
    for (int k = -1; k <= data + 1; ++k) {
        const bool mark = k == -1 || k == data + 1 || (k >= 1 && (bits >> (k - 1) & 1) != 0);
        const Element e = elementEnding(d, elementEnd(d, start, k));
        if (mark) {
            t.mark += e.mark / am * std::polar(1.0, -twoPi * h * t.spaces);
            ++marks;
            if (k >= 1 && k <= data) ++t.dataMarks;
        } else {
            t.space += e.space / as * std::polar(1.0, twoPi * h * marks);
            ++t.spaces;
        }
    }
    return t;
}

// A tone's amplitude as its element power and the noise's leave it: nought for a tone faded
// into the noise, which then decides nothing alone.
double toneAmplitude(const AfskDemodulator& d, double power) { return std::sqrt(std::max(power - d.noisePower, 0.0)); }

// Each tone's element SNR as its element power and the noise's leave it, held to where the
// likelihood stays sane while fading moves the levels faster than they are learnt.
double toneSnr(const AfskDemodulator& d, double power) {
    return std::clamp((power - d.noisePower) / std::max(d.noisePower, 1e-30), 0.5, 30.0);
}

// Mark against space for one element, above 0 mark. Where a tone is near the noise (its
// element SNR under `weakTone`), the log-likelihood ratio of the two tones at the amplitudes
// found: the weak tone's element says less, and a mere ratio to each tone's level would
// misjudge a space tone 6 dB down on one element in 50. Above that the ratio to each tone's
// level decides as well and does not lean on the levels being right, which fading keeps
// them from being.
double elementLikelihood(const AfskDemodulator& d, const Element& e) {
    constexpr double weakTone = 6;  // 7.8 dB
    const double am = toneAmplitude(d, d.markPower), as = toneAmplitude(d, d.spacePower);
    const double n = d.noisePower;
    if (n <= 0 || am + as <= 0 || std::min(am, as) * std::min(am, as) >= weakTone * n) return markLikelihood(d, e);
    return logBessel0(2 * am * magnitude(e.mark) / n) - am * am / n - logBessel0(2 * as * magnitude(e.space) / n) + as * as / n;
}

// The data bits that make the whole character likeliest on a steady channel: each tone's
// elements added up in phase, the two tones each with a phase unknown, each at its own
// amplitude in noise of the power found. With one tone weaker, its sum counts for less and
// each of its elements costs less: the log-likelihood of a tone of known amplitude and
// unknown phase.
std::uint16_t sequenceBits(const AfskDemodulator& d, double start) {
    const int data = d.params.dataElements;
    const int count = data + 3;  // the mark before, start, data, stop
    const double h = turnsPerElement(d.params);
    const double n = std::max(d.noisePower, 1e-30);
    const double em = toneSnr(d, d.markPower), es = toneSnr(d, d.spacePower);
    const double wm = 2 * std::sqrt(em / n), ws = 2 * std::sqrt(es / n);
    std::vector<std::complex<double>> zm(static_cast<std::size_t>(count)), zs(zm.size()), turn(zm.size() + 1);
    for (int k = 0; k < count; ++k) {
        const Element e = elementEnding(d, elementEnd(d, start, k - 1));
        zm[static_cast<std::size_t>(k)] = e.mark * wm;
        zs[static_cast<std::size_t>(k)] = e.space * ws;
    }
    for (std::size_t i = 0; i < turn.size(); ++i) turn[i] = std::polar(1.0, twoPi * h * static_cast<double>(i));
    std::uint16_t bestBits = 0;
    double bestMetric = -1e300;
    for (std::uint32_t v = 0; v < (1u << data); ++v) {
        std::complex<double> sm{}, ss{};
        int marks = 0, spaces = 0;
        for (int k = 0; k < count; ++k) {
            const bool mark = k == 0 || k == count - 1 || (k >= 2 && (v >> (k - 2) & 1) != 0);
            const auto i = static_cast<std::size_t>(k);
            if (mark) {
                sm += zm[i] * std::conj(turn[static_cast<std::size_t>(spaces)]);
                ++marks;
            } else {
                ss += zs[i] * turn[static_cast<std::size_t>(marks)];
                ++spaces;
            }
        }
        const double metric = logBessel0(magnitude(sm)) + logBessel0(magnitude(ss)) - marks * em - spaces * es;
        if (metric > bestMetric) {
            bestMetric = metric;
            bestBits = static_cast<std::uint16_t>(v);
        }
    }
    return bestBits;
}

// The start instant near d.candidate at which the character (the mark before it, start, data,
// stop) is likeliest, and that character.
Framed frame(const AfskDemodulator& d) {
    const int data = d.params.dataElements;
    const int reach = static_cast<int>(std::lround(d.element / 2));
    Framed best;
    double bestScore = -1e300;
    for (int o = -reach; o <= reach; ++o) {
        const double start = d.candidate + o;
        if (start < d.earliestStart) continue;
        const auto markness = [&](int k) { return elementLikelihood(d, elementEnding(d, elementEnd(d, start, k))); };
        double score = markness(-1) - markness(0) + markness(data + 1);
        for (int k = 1; k <= data; ++k) score += std::fabs(markness(k));
        if (score > bestScore) {
            bestScore = score;
            best.start = start;
        }
    }
    if (bestScore == -1e300) return best;
    // Characters sent back to back keep the sender's cadence: near where it puts this one,
    // the timing follows it, and one noisy character moves it only a little.
    const double expected = d.lastStart + (1 + data + d.params.stopElements) * d.element;
    if (d.inCadence && std::fabs(best.start - expected) < d.element / 3)
        best.start = expected + timingGain * (best.start - expected);
    const bool inStep = d.inCadence && std::fabs(best.start - expected) < d.element / 3;
    AfskCharacter& c = best.character;
    double quality = 0, tones = 0, space = 0;
    for (int k = -1; k <= data + 1; ++k) {
        const Element e = elementEnding(d, elementEnd(d, best.start, k));
        const bool mark = elementLikelihood(d, e) > 0;
        const double b = balance(d, e);
        tones += toneShare(d, mark ? std::norm(e.mark) : std::norm(e.space));
        if (k >= 0) space += std::norm(e.space);
        if (k >= 1 && k <= data) {
            if (mark) c.bits = static_cast<std::uint16_t>(c.bits | 1 << (k - 1));
            quality += std::fabs(b);
        } else {
            quality += k == 0 ? -b : b;
        }
        // A start element of space; in a sender's cadence, the space tone there at all, or the
        // mark tone not there in full, will do.
        if (k == 0)
            best.valid = !mark || (inStep && (std::norm(e.space) > 0.5 * d.spacePower || std::norm(e.mark) < 0.5 * d.markPower));
        // A stop element is damaged where the mark tone is missing from it, not merely where
        // noise on the space tone outweighs it.
        if (k == data + 1) c.framingError = !mark && std::norm(e.mark) < stopShare * d.markPower;
    }
    if (best.valid) {
        // The tones' phases as the last character left them, carried on to this one, for the
        // AFC: the mark tone's over any pause (it stands still through mark), the space
        // tone's only from a character sent back to back, where the time at mark between
        // them is known.
        const double h = turnsPerElement(d.params);
        if (d.phasesKnown) {
            best.markBefore = d.markPhase * std::polar(1.0, twoPi * h * d.lastSpaces);
            if (inStep)
                best.spaceBefore = d.spacePhase * std::polar(1.0, -twoPi * h * (d.lastDataMarks + d.params.stopElements));
        }
        // Strong signals need no more than each element alone, and fading turns the phases
        // within a character; below this the elements together decide, once the AFC holds.
        const double snr = std::min(d.markPower, d.spacePower) / std::max(d.noisePower, 1e-30) - 1;
        if (snr < together && d.settled >= settledCharacters) c.bits = sequenceBits(d, best.start);
    }
    c.isBreak = c.framingError && c.bits == 0;
    // Silence is no space: a break needs the space tone there.
    if (c.isBreak && (space == 0 || space < breakShare * (data + 2) * std::max(d.spacePower, d.noisePower))) best.valid = false;
    best.quality = quality / (data + 3);
    best.tones = tones / (data + 3);
    return best;
}

// Each tone's power and the noise's, from the elements as decided: a tone's filter holds
// noise alone while the other tone is keyed.
void learnLevels(AfskDemodulator& d, const Framed& f) {
    constexpr double toneShare = 0.15, noiseShare = 0.05;
    const int data = d.params.dataElements;
    for (int k = -1; k <= data + 1; ++k) {
        const Element e = elementEnding(d, elementEnd(d, f.start, k));
        const double pm = std::norm(e.mark), ps = std::norm(e.space);
        if (d.noisePower == 0) {
            d.noisePower = std::min(pm, ps) + 1e-30;
            d.markPower = d.spacePower = std::max(pm, ps) + 1e-30;
        }
        const bool mark = markLikelihood(d, e) > 0;
        double& tone = mark ? d.markPower : d.spacePower;
        tone += toneShare * ((mark ? pm : ps) - tone);
        d.noisePower += noiseShare * ((mark ? ps : pm) - d.noisePower);
    }
}

// Noise frames characters too, but its spectrum shows no pair of tones, and what it frames
// is seldom clear: the squelch opens on the tones in the spectrum, or on one clear character
// (so a strong signal prints from its first character, before the spectrum has seen it),
// and then stays open while characters stay fair.
//
// The spectrum is averaged over a second or so and would hold the squelch open that long after
// the tones go; the characters tell it at once: one whose tones stand no higher than noise's
// is held back, and after two the spectrum starts afresh.
void squelch(AfskDemodulator& d, const Framed& f, std::vector<AfskCharacter>& out) {
    constexpr double clearQuality = 0.8, fairQuality = 0.62, clearSnr = 8, toned = 3;
    constexpr int gone = 2;
    d.toneless = f.tones >= toned ? 0 : d.toneless + 1;
    if (d.toneless >= gone) dropSpectrum(d);
    const double snr = (d.markPower + d.spacePower) / (2 * d.noisePower);
    const double needed = d.open ? fairQuality : clearQuality;
    d.open = d.toneless == 0 && (d.tonesHeard || (f.quality >= needed && snr >= clearSnr));
    if (d.open) out.push_back(f.character);
}

// The tones' phases, carried from one character to the next, stand still only when the
// tones are where the mixers are: what they turn between the two is the mistuning left, and
// the AFC follows it. That turn is ambiguous beyond some 3 Hz; between neighbouring elements
// of one tone it is not (up to half the baud), though the keying's transitions bias it a
// little: that measure, averaged, pulls the tones in from further off.
void followPhase(AfskDemodulator& d, const Framed& f, const ToneSums& t, double seconds) {
    constexpr double gain = 0.2, pullShare = 0.2, pullHz = 3;
    const int data = d.params.dataElements;
    std::complex<double> step{};
    bool lastMark = true;
    std::complex<double> last = elementEnding(d, elementEnd(d, f.start, -1)).mark;
    for (int k = 0; k <= data + 1; ++k) {
        const bool mark = k == data + 1 || (k >= 1 && (f.character.bits >> (k - 1) & 1) != 0);
        const Element e = elementEnding(d, elementEnd(d, f.start, k));
        const std::complex<double> now = mark ? e.mark : e.space;
        if (mark == lastMark) step += now * std::conj(last) / (mark ? d.markPower : d.spacePower);
        last = now;
        lastMark = mark;
    }
    if (std::abs(step) > 0) d.pullHz += pullShare * (std::arg(step) * d.params.baud / twoPi - d.pullHz);
    double hz = 0;
    if (std::fabs(d.pullHz) > pullHz) {
        hz = d.pullHz;
        d.pullHz = 0;
        d.settled = 0;
    } else {
        std::complex<double> turn = t.mark * std::conj(f.markBefore);
        if (std::abs(f.spaceBefore) > 0) turn += t.space * std::conj(f.spaceBefore);
        if (std::abs(turn) == 0 || seconds <= 0) return;
        hz = gain * std::arg(turn) / (twoPi * seconds);
    }
    d.afcHz = std::clamp(d.afcHz + hz, -afcRange, afcRange);
    d.afcStep = unitStep(d.afcHz, d.rate);
}

// A start instant to frame a character at, once the character is all in.
void lookAt(AfskDemodulator& d, double candidate, std::int64_t i) {
    d.candidate = candidate;
    d.crossingIndex = i;
    const double reach = std::round(d.element / 2);
    d.evaluateAt = static_cast<std::int64_t>(std::ceil(elementEnd(d, d.candidate + reach, d.params.dataElements + 1))) + 1;
    d.pending = true;
    ++d.scanFrom;
}

// The first mark-to-space crossing at or after d.scanFrom: where a start element may begin.
void findStart(AfskDemodulator& d) {
    // Back to back, the next start is where the sender's cadence puts it.
    const double expected = d.lastStart + (1 + d.params.dataElements + d.params.stopElements) * d.element;
    const double halfWindow = (d.window - 1) / 2.0;
    for (; d.scanFrom < d.index; ++d.scanFrom) {
        const std::int64_t i = d.scanFrom;
        // A start element that noise kept from crossing is still looked for where the cadence
        // puts it, once: if none is there the sender paused.
        if (d.inCadence && !d.flywheel && static_cast<double>(i) - halfWindow > expected + d.element) {
            d.flywheel = true;
            lookAt(d, expected, i);
            return;
        }
        const double before = d.decisions[slot(d, i - 1)], now = d.decisions[slot(d, i)];
        if (!(before >= 0 && now < 0)) continue;
        // The filter is half into space at the crossing.
        const double crossing = static_cast<double>(i) - 1 + before / (before - now);
        double candidate = crossing - halfWindow;
        if (candidate + d.element / 2 < d.earliestStart) continue;
        // A crossing near the cadence's instant is looked at around that instant, not around
        // the crossing, which noise moves.
        if (d.inCadence && std::fabs(candidate - expected) < d.element) candidate = expected;
        lookAt(d, candidate, i);
        return;
    }
}

void frameCharacter(AfskDemodulator& d, std::vector<AfskCharacter>& out) {
    d.pending = false;
    const Framed f = frame(d);
    if (!f.valid) {
        d.scanFrom = d.crossingIndex + 1;
        if (d.flywheel) d.inCadence = false;
        return;
    }
    d.flywheel = false;
    const double previousStart = d.lastStart;
    d.inCadence = !f.character.framingError;
    d.lastStart = f.start;
    learnLevels(d, f);
    squelch(d, f, out);
    d.phasesKnown = !f.character.framingError;
    d.settled = std::min(d.settled + 1, settledCharacters);
    if (d.phasesKnown) {
        const ToneSums t = toneSums(d, f.start, f.character.bits);
        if (d.open && d.params.afc) followPhase(d, f, t, (f.start - previousStart) / d.rate);
        d.markPhase = t.mark;
        d.spacePhase = t.space;
        d.lastSpaces = t.spaces;
        d.lastDataMarks = t.dataMarks;
    }
    const int data = d.params.dataElements;
    // The next start comes no earlier than this stop's end, allowing half an element.
    d.earliestStart = f.start + (1 + data + d.params.stopElements - 0.5) * d.element;
    d.scanFrom = std::max(d.scanFrom, static_cast<std::int64_t>(std::floor(f.start + (data + 1.5) * d.element)));
    if (f.character.framingError) {
        // After a break or a damaged stop the line must return to mark before the next start.
        d.scanFrom = std::max(d.scanFrom, static_cast<std::int64_t>(std::floor(elementEnd(d, f.start, data + 1))));
    }
}

// One baseband sample through the tone filters, the AFC and the framing.
void basebandSample(AfskDemodulator& d, std::complex<double> z, std::vector<AfskCharacter>& out) {
    d.block.push_back(z);
    if (d.block.size() == d.spectrum.size()) followTones(d);
    z *= d.afcOsc;
    d.afcOsc *= d.afcStep;
    const std::complex<double> m = z * d.markOsc, s = z * d.spaceOsc;
    d.markOsc *= d.markStep;
    d.spaceOsc *= d.spaceStep;
    const auto pos = static_cast<std::size_t>(d.ringPos);
    d.markSum += m - d.markRing[pos];
    d.spaceSum += s - d.spaceRing[pos];
    d.markRing[pos] = m;
    d.spaceRing[pos] = s;
    if (++d.ringPos == d.window) {
        // The rotators drift off the unit circle by rounding; and so would the running sums.
        d.ringPos = 0;
        d.markOsc /= magnitude(d.markOsc);
        d.spaceOsc /= magnitude(d.spaceOsc);
        d.afcOsc /= magnitude(d.afcOsc);
        d.markSum = {};
        d.spaceSum = {};
        for (std::size_t i = 0; i < d.markRing.size(); ++i) {
            d.markSum += d.markRing[i];
            d.spaceSum += d.spaceRing[i];
        }
    }
    const std::size_t i = slot(d, d.index);
    d.markHistory[i] = d.markSum;
    d.spaceHistory[i] = d.spaceSum;
    d.decisions[i] = static_cast<float>(balance(d, {d.markSum, d.spaceSum}));
    // The indicator's levels: peaks that fall back over some 0.2 s.
    const double scale = 2.0 / (d.window * d.decimation), fall = std::exp(-5 / d.rate);
    d.markLevel = std::max(magnitude(d.markSum) * scale, d.markLevel * fall);
    d.spaceLevel = std::max(magnitude(d.spaceSum) * scale, d.spaceLevel * fall);
    ++d.index;
    if (!d.pending) findStart(d);
    if (d.pending && d.index > d.evaluateAt) frameCharacter(d, out);
}

}  // namespace

void demodulate(AfskDemodulator& d, std::span<const float> samples, std::vector<AfskCharacter>& characters) {
    // Every input sample passes here: the rotation is written out in reals, so the compiler
    // need not guard a complex product against infinities.
    double oscRe = d.frontOsc.real(), oscIm = d.frontOsc.imag();
    double sumRe = d.dump.real(), sumIm = d.dump.imag();
    const double stepRe = d.frontStep.real(), stepIm = d.frontStep.imag();
    for (const float sample : samples) {
        // A non-finite sample would poison every filter after it: it is heard as silence.
        auto x = static_cast<double>(sample);
        if (!std::isfinite(x)) {
            x = 0;
            ++d.nonFiniteSamples;
        }
        sumRe += x * oscRe;
        sumIm += x * oscIm;
        const double re = oscRe * stepRe - oscIm * stepIm;
        oscIm = oscRe * stepIm + oscIm * stepRe;
        oscRe = re;
        if (++d.dumpCount < d.decimation) continue;
        const double length = std::sqrt(oscRe * oscRe + oscIm * oscIm);
        oscRe /= length;
        oscIm /= length;
        d.dumpCount = 0;
        const std::complex<double> z{sumRe, sumIm};
        sumRe = sumIm = 0;
        basebandSample(d, z, characters);
    }
    d.frontOsc = {oscRe, oscIm};
    d.dump = {sumRe, sumIm};
}

void demodulate(AfskDemodulator& d, std::span<const float> samples, std::vector<std::uint8_t>& codes) {
    std::vector<AfskCharacter> characters;
    demodulate(d, samples, characters);
    for (const AfskCharacter& c : characters)
        codes.push_back(static_cast<std::uint8_t>((c.bits & 0x1F) | (c.framingError ? 0x80 : 0)));
}

AfskTuning demodulatorTuning(const AfskDemodulator& d) {
    return AfskTuning{.markLevel = d.markLevel, .spaceLevel = d.spaceLevel, .offsetHz = d.afcHz, .signal = d.open || d.tonesHeard};
}

void retuneDemodulator(AfskDemodulator& d, double hz) {
    d.params.mark += hz;
    d.afcHz = 0;
    d.pullHz = 0;
    d.settled = 0;
    d.phasesKnown = false;  // phases measured against the old tones
    d.blocksSeen = 0;
    std::fill(d.spectrum.begin(), d.spectrum.end(), 0.0);
    tuneBaseband(d);
}

void startDemodulatorAt(AfskDemodulator& d, double hz) {
    if (!d.params.afc) return;
    d.afcHz = std::clamp(hz, -afcRange, afcRange);
    d.afcStep = unitStep(d.afcHz, d.rate);
}
