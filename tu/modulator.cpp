/*
 * Writes keyed tones as audio samples, with idle time and whole characters both passing through
 * modulateElements. Phase, tone position and the fraction of a sample left over stay in the
 * AfskModulator between calls, so one modulator has to be fed a transmission in order for its
 * joins to be smooth.
 */
#include "tu/modulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;
// The share of an element over which the frequency moves from one tone to the other.
constexpr double transitionShare = 0.25;

double samplesPerElement(const AfskParams& p) { return p.sampleRate / p.baud; }

}  // namespace

AfskModulator createModulator(const AfskParams& params) {
    AfskModulator m;
    m.params = params;
    return m;
}

void modulateElements(AfskModulator& m, bool mark, double elements, std::vector<float>& out) {
    const AfskParams& p = m.params;
    // The fraction carried keeps the baud rate true: at 48000 samples/s and 45.45 baud an element
    // is 1056.106 samples, so ten single-element calls give 10561, not 10560.
    const double length = m.elementClock + elements * samplesPerElement(p);
    const auto count = static_cast<std::int64_t>(std::floor(length));
    m.elementClock = length - static_cast<double>(count);
    // Starts from where the frequency stands, so an element cut short mid-transition causes no
    // jump, and a repeated tone no movement.
    const double from = m.markness;
    const double to = mark ? 1.0 : 0.0;
    const double transition = std::max(1.0, transitionShare * samplesPerElement(p));
    const double fMark = markTone(p), fSpace = spaceTone(p);
    for (std::int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i + 1) / transition;
        m.markness = t >= 1 ? to : from + (to - from) * (1 - std::cos(std::numbers::pi * t)) / 2;
        const double f = fSpace + (fMark - fSpace) * m.markness;
        m.phase += twoPi * f / p.sampleRate;
        // One subtraction is enough while the tone lies below the sample rate.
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
