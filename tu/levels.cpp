#include "tu/levels.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double toneShare = 0.15, noiseShare = 0.05;  // of each element learnt from
constexpr double jumpRatio = 4;  // a tone this much above its level is taken at once
constexpr double tiny = 1e-30;

// A tone's level as found, but not below the noise's: a tone faded into the noise decides
// nothing, and must not make its noise look like signal.
double toneLevel(const ToneLevels& l, double power) { return std::sqrt(std::max({power, 4 * l.noise, tiny})); }

}  // namespace

void learnCharacter(ToneLevels& l, const Element* elements, int count, std::uint32_t marks) {
    if (!l.known) {
        // From the whole character: one element alone would set the noise far too low.
        double tones = 0, others = 0;
        for (int k = 0; k < count; ++k) {
            const double pm = std::norm(elements[k].mark), ps = std::norm(elements[k].space);
            const bool mark = (marks >> k & 1) != 0;
            tones += mark ? pm : ps;
            others += mark ? ps : pm;
        }
        l.noise = others / count + tiny;
        l.mark = l.space = tones / count + tiny;
        l.known = true;
    }
    for (int k = 0; k < count; ++k) {
        const double pm = std::norm(elements[k].mark), ps = std::norm(elements[k].space);
        const bool mark = (marks >> k & 1) != 0;
        double& tone = mark ? l.mark : l.space;
        const double p = mark ? pm : ps;
        tone += (p > jumpRatio * tone ? 1.0 : toneShare) * (p - tone);
        l.noise += noiseShare * ((mark ? ps : pm) - l.noise);
    }
}

double toneAmplitude(const ToneLevels& l, double power) { return std::sqrt(std::max(power - l.noise, 0.0)); }

double toneSnr(const ToneLevels& l, double power) {
    return std::clamp((power - l.noise) / std::max(l.noise, tiny), 0.5, 30.0);
}

// Where a tone is near the noise (its element SNR under `weakTone`), the log-likelihood ratio
// of the two tones at the amplitudes found: the weak tone's element says less, and a mere
// ratio to each tone's level would misjudge a space tone 6 dB down on one element in 50.
// Above that the ratio to each tone's level decides as well and does not lean on the levels
// being right, which fading keeps them from being.
ElementJudge judgeFor(const ToneLevels& l) {
    constexpr double weakTone = 6;  // 7.8 dB
    const double am = toneAmplitude(l, l.mark), as = toneAmplitude(l, l.space);
    const double n = l.noise;
    ElementJudge j;
    j.weak = !(n <= 0 || am + as <= 0 || std::min(am, as) * std::min(am, as) >= weakTone * n);
    if (j.weak) {
        j.markScale = 2 * am / n;
        j.spaceScale = 2 * as / n;
        j.offset = (as * as - am * am) / n;
    } else {
        // Each tone against its own level.
        j.markScale = 1 / toneLevel(l, l.mark);
        j.spaceScale = 1 / toneLevel(l, l.space);
    }
    return j;
}

double elementLikelihood(const ToneLevels& l, const Element& e) { return judgeElement(judgeFor(l), e); }

EdgeWeights edgeWeights(const ToneLevels& l) {
    if (!l.known) return {};
    const double mark = std::max({l.mark, l.space / 100, tiny}), space = std::max({l.space, l.mark / 100, tiny});
    return {1 / mark, 1 / space};
}

// The polynomial approximations of I0: below 3.75 its series in (x/3.75)^2; above, e^x/sqrt(x)
// times a polynomial in 3.75/x (both good to 2e-7 relative).
double logBessel0(double x) {
    x = std::fabs(x);
    if (x < 3.75) {
        const double t = x * x / (3.75 * 3.75);
        return std::log1p(
            t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    const double p =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 + t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return x - 0.5 * std::log(x) + std::log(p);
}
