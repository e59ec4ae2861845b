#include "tu/afsk.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;
// The share of an element over which the frequency moves from one tone to the other.
constexpr double transitionShare = 0.25;

double samplesPerElement(const AfskParams& p) { return p.sampleRate / p.baud; }

std::complex<double> unitStep(double hz, double rate) { return std::polar(1.0, -twoPi * hz / rate); }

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

AfskDemodulator createDemodulator(const AfskParams& params) {
    AfskDemodulator d;
    d.params = params;
    d.window = std::max(1, static_cast<int>(std::lround(samplesPerElement(params))));
    d.markStep = unitStep(markTone(params), params.sampleRate);
    d.spaceStep = unitStep(spaceTone(params), params.sampleRate);
    d.markRing.assign(static_cast<std::size_t>(d.window), {});
    d.spaceRing.assign(static_cast<std::size_t>(d.window), {});
    d.history.assign(static_cast<std::size_t>((params.dataElements + 4) * d.window + 8), 0);
    return d;
}

namespace {

// One sample through both detectors: the decision, +1 all mark, -1 all space.
double detect(AfskDemodulator& d, float x) {
    const std::complex<double> m = static_cast<double>(x) * d.markOsc;
    const std::complex<double> s = static_cast<double>(x) * d.spaceOsc;
    d.markOsc *= d.markStep;
    d.spaceOsc *= d.spaceStep;
    if ((d.sampleIndex & 4095) == 0) {
        // The rotators drift off the unit circle by rounding; and so would the running sums.
        d.markOsc /= std::abs(d.markOsc);
        d.spaceOsc /= std::abs(d.spaceOsc);
    }
    const auto pos = static_cast<std::size_t>(d.ringPos);
    d.markSum += m - d.markRing[pos];
    d.spaceSum += s - d.spaceRing[pos];
    d.markRing[pos] = m;
    d.spaceRing[pos] = s;
    if (++d.ringPos == d.window) {
        d.ringPos = 0;
        d.markSum = {};
        d.spaceSum = {};
        for (std::size_t i = 0; i < d.markRing.size(); ++i) {
            d.markSum += d.markRing[i];
            d.spaceSum += d.spaceRing[i];
        }
    }
    const double pm = std::norm(d.markSum), ps = std::norm(d.spaceSum);
    return pm + ps > 0 ? (pm - ps) / (pm + ps) : 0;
}

}  // namespace

namespace {


double decisionAt(const AfskDemodulator& d, double t) {
    const auto i = static_cast<std::size_t>(std::llround(t));
    return d.history[i % d.history.size()];
}

// The character whose start crossing the filter passed at d.startTime, its elements sampled
// at the offset where they stand clearest.
AfskCharacter frameCharacter(const AfskDemodulator& d, double element) {
    const int dataElements = d.params.dataElements;
    const int stopElement = dataElements + 1;
    const double first = d.startTime + d.window / 2.0;
    const double reach = element / 4;
    const double step = std::max(1.0, element / 32);
    double bestOffset = 0, bestScore = -1e300;
    for (double offset = -reach; offset <= reach; offset += step) {
        double score = -decisionAt(d, first + offset) + decisionAt(d, first + stopElement * element + offset);
        for (int k = 1; k <= dataElements; ++k) score += std::fabs(decisionAt(d, first + k * element + offset));
        if (score > bestScore) {
            bestScore = score;
            bestOffset = offset;
        }
    }
    AfskCharacter c;
    for (int k = 1; k <= dataElements; ++k)
        if (decisionAt(d, first + k * element + bestOffset) > 0) c.bits = static_cast<std::uint16_t>(c.bits | 1 << (k - 1));
    c.framingError = decisionAt(d, first + stopElement * element + bestOffset) <= 0;
    c.isBreak = c.framingError && c.bits == 0;
    return c;
}

}  // namespace

void demodulate(AfskDemodulator& d, std::span<const float> samples, std::vector<AfskCharacter>& characters) {
    const int stopElement = d.params.dataElements + 1;
    const double element = samplesPerElement(d.params);
    for (const float x : samples) {
        const double decision = detect(d, x);
        d.history[static_cast<std::size_t>(d.sampleIndex) % d.history.size()] = static_cast<float>(decision);
        const auto now = static_cast<double>(d.sampleIndex);
        if (!d.inCharacter) {
            if (d.lastDecision >= 0 && decision < 0) {
                // The crossing between the two samples, where the filter is half into space.
                d.startTime = now - 1 + d.lastDecision / (d.lastDecision - decision);
                d.inCharacter = true;
                d.startChecked = false;
            }
        } else if (!d.startChecked) {
            if (now >= d.startTime + d.window / 2.0) {
                d.startChecked = true;
                if (decision > 0) d.inCharacter = false;  // a spike, not a start element
            }
        } else if (now >= d.startTime + d.window / 2.0 + (stopElement + 0.25) * element + 1) {
            characters.push_back(frameCharacter(d, element));
            d.inCharacter = false;
        }
        d.lastDecision = decision;
        ++d.sampleIndex;
    }
}

void demodulate(AfskDemodulator& d, std::span<const float> samples, std::vector<std::uint8_t>& codes) {
    std::vector<AfskCharacter> characters;
    demodulate(d, samples, characters);
    for (const AfskCharacter& c : characters)
        codes.push_back(static_cast<std::uint8_t>((c.bits & 0x1F) | (c.framingError ? 0x80 : 0)));
}

AfskTuning demodulatorTuning(const AfskDemodulator& d) {
    const double scale = 2.0 / d.window;  // a full-scale tone sums to window / 2
    return AfskTuning{.markLevel = std::abs(d.markSum) * scale, .spaceLevel = std::abs(d.spaceSum) * scale};
}

void retuneDemodulator(AfskDemodulator& d, double hz) {
    d.params.mark += hz;
    d.markStep = unitStep(markTone(d.params), d.params.sampleRate);
    d.spaceStep = unitStep(spaceTone(d.params), d.params.sampleRate);
}
