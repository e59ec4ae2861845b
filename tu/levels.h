// Level tracking, the automatic threshold: each tone's element power (as its matched filter
// gives it while the tone is keyed) and the noise's (a tone's filter while the other tone is
// keyed), learnt from the elements of characters as decided; and what one element says of
// mark against space at those levels.
#pragma once

#include <cstdint>

#include "tu/tonefilter.h"

struct ToneLevels {
    double mark = 0, space = 0;  // tone plus noise
    double noise = 0;
    bool known = false;
};

// A character's elements, each decided mark or space (bit k of `marks`), learnt from. A tone
// far above what was learnt (a strong signal starting) is taken at once.
void learnCharacter(ToneLevels& l, const Element* elements, int count, std::uint32_t marks);
// A tone's amplitude as its power and the noise's leave it: nought for a tone faded into the
// noise, which then decides nothing alone.
double toneAmplitude(const ToneLevels& l, double power);
// A tone's element SNR, held to where the likelihood stays sane while fading moves the levels
// faster than they are learnt.
double toneSnr(const ToneLevels& l, double power);

// Mark against space for one element, above 0 mark.
double elementLikelihood(const ToneLevels& l, const Element& e);
// The same with what the levels give worked out once, for many elements.
struct ElementJudge {
    bool weak = false;  // a tone near the noise: the log-likelihood of the two at their amplitudes
    double markScale = 1, spaceScale = 1, offset = 0;
};
ElementJudge judgeFor(const ToneLevels& l);
double logBessel0(double x);
inline double judgeElement(const ElementJudge& j, const Element& e) {
    if (!j.weak) return magnitude(e.mark) * j.markScale - magnitude(e.space) * j.spaceScale;
    return logBessel0(j.markScale * magnitude(e.mark)) - logBessel0(j.spaceScale * magnitude(e.space)) + j.offset;
}

// The weights that make the two tones comparable sample by sample, for finding start edges:
// each tone against its own level, neither level taken below a hundredth of the other's, so
// that a strong tone's leakage into the other filter never outweighs that tone itself.
struct EdgeWeights {
    double mark = 1, space = 1;
};
EdgeWeights edgeWeights(const ToneLevels& l);
// Above 0 mark.
inline double edgeValue(const EdgeWeights& w, const Element& e) {
    return std::norm(e.mark) * w.mark - std::norm(e.space) * w.space;
}

// ln I0(x), the log of the modified Bessel function, within 1e-6.
