#include "tu/decision.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2 * std::numbers::pi;
constexpr double memory = 0.95;    // of the model, each character
constexpr int angleSteps = 64;     // the search for the angle per element of the other tone
constexpr double pairsNeeded = 6;  // before a coherence is believed
constexpr double gapPairsNeeded = 15;

// e^(-i angle g) for each angle tried and each gap, in reals: the search's table, made once.
struct AngleTable {
    std::array<std::array<double, angleSteps>, maxCharacterElements> re{}, im{};  // by gap, then angle
};
const AngleTable& angleTable() {
    static const AngleTable table = [] {
        AngleTable t{};
        for (int a = 0; a < angleSteps; ++a)
            for (std::size_t g = 0; g < maxCharacterElements; ++g) {
                const std::complex<double> z = std::polar(1.0, -twoPi * a / angleSteps * static_cast<double>(g));
                t.re[g][static_cast<std::size_t>(a)] = z.real();
                t.im[g][static_cast<std::size_t>(a)] = z.imag();
            }
        return t;
    }();
    return table;
}

// How well the phases follow the model, from the sums: near 1 for a sender that keeps them
// (less the noise's share), near nought for one that does not.
void estimate(TonePhases& t) {
    if (t.weight[0] > 0) t.perElement = std::arg(t.turn[0]);
    const double adjacent = t.pairs[0] >= pairsNeeded && t.weight[0] > 0 ? magnitude(t.turn[0]) / t.weight[0] : 0;
    t.withinRuns = adjacent >= (t.withinRuns ? 0.35 : 0.5);
    double gapWeight = 0, gapPairs = 0;
    for (std::size_t g = 1; g < t.turn.size(); ++g) {
        gapWeight += t.weight[g];
        gapPairs += t.pairs[g];
    }
    // The angle is the best of many tried, so over few pairs noise alone finds a fair one.
    if (gapWeight <= 0 || gapPairs < gapPairsNeeded || !t.withinRuns) {
        t.acrossGaps = false;
        return;
    }
    // The gap's turn less the mistuning's over it, as a function of the angle per element of
    // the other tone: the angle where the pairs agree best.
    std::array<double, maxCharacterElements> residualRe{}, residualIm{};
    const std::complex<double> back = std::polar(1.0, -t.perElement);
    std::complex<double> turnBack = back;
    for (std::size_t g = 1; g < t.turn.size(); ++g) {
        turnBack *= back;
        const std::complex<double> r = t.turn[g] * turnBack;
        residualRe[g] = r.real();
        residualIm[g] = r.imag();
    }
    // In reals, the real part alone, every angle at once gap by gap: the search runs for each
    // tone of every character.
    const AngleTable& angles = angleTable();
    std::array<double, angleSteps> value{};
    for (std::size_t g = 1; g < maxCharacterElements; ++g)
        for (std::size_t a = 0; a < angleSteps; ++a) value[a] += residualRe[g] * angles.re[g][a] - residualIm[g] * angles.im[g][a];
    int best = 0;
    for (std::size_t a = 1; a < angleSteps; ++a)
        if (value[a] > value[static_cast<std::size_t>(best)]) best = static_cast<int>(a);
    const double left = value[static_cast<std::size_t>((best + angleSteps - 1) % angleSteps)];
    const double right = value[static_cast<std::size_t>((best + 1) % angleSteps)];
    const double top = value[static_cast<std::size_t>(best)];
    const double curve = left - 2 * top + right;
    const double shift = curve < 0 ? 0.5 * (left - right) / curve : 0;
    t.perOther = twoPi * (best + shift) / angleSteps;
    const double coherence = top / gapWeight;
    t.acrossGaps = coherence >= (t.acrossGaps ? 0.45 : 0.6);
}

void learnTone(TonePhases& t, const Element* elements, int count, std::uint32_t marks, bool mark) {
    for (std::size_t g = 0; g < t.turn.size(); ++g) {
        t.turn[g] *= memory;
        t.weight[g] *= memory;
        t.pairs[g] *= memory;
    }
    int previous = -1;
    for (int k = 0; k < count; ++k) {
        if (((marks >> k & 1) != 0) != mark) continue;
        const std::complex<double> z = mark ? elements[k].mark : elements[k].space;
        if (previous >= 0) {
            const std::complex<double> before = mark ? elements[previous].mark : elements[previous].space;
            const auto g = static_cast<std::size_t>(k - previous - 1);
            t.turn[g] += z * std::conj(before);
            t.weight[g] += magnitude(z) * magnitude(before);
            t.pairs[g] += 1;
        }
        previous = k;
    }
    estimate(t);
}

// How a tone's elements are added up: over the whole character, over each run of it, or each alone.
enum class Sum { Character, Runs, Elements };

Sum sumFor(const TonePhases& t) {
    if (t.acrossGaps) return Sum::Character;
    return t.withinRuns ? Sum::Runs : Sum::Elements;
}

}  // namespace

void learnPhases(PhaseModel& m, const Element* elements, int count, std::uint32_t marks) {
    learnTone(m.mark, elements, count, marks, true);
    learnTone(m.space, elements, count, marks, false);
}

void forgetPhases(PhaseModel& m) { m = PhaseModel{}; }

std::uint16_t decideTogether(const PhaseModel& m, const ToneLevels& l, const Element* elements, int dataElements) {
    const int count = dataElements + 3;
    const double n = std::max(l.noise, 1e-30);
    const double em = toneSnr(l, l.mark), es = toneSnr(l, l.space);
    const double wm = 2 * std::sqrt(em / n), ws = 2 * std::sqrt(es / n);
    const Sum markSum = sumFor(m.mark), spaceSum = sumFor(m.space);
    // Each element with the mistuning's turn taken out, scaled so that |sum| is the Bessel
    // function's argument; and the turns for the other tone's elements between.
    std::array<std::complex<double>, maxCharacterElements> zm{}, zs{}, turnM{}, turnS{};
    const std::complex<double> stepM = std::polar(1.0, -m.mark.perElement), stepS = std::polar(1.0, -m.space.perElement);
    const std::complex<double> otherM = std::polar(1.0, -m.mark.perOther), otherS = std::polar(1.0, -m.space.perOther);
    std::complex<double> rotM{1, 0}, rotS{1, 0}, gapM{1, 0}, gapS{1, 0};
    for (int k = 0; k < count; ++k, rotM *= stepM, rotS *= stepS, gapM *= otherM, gapS *= otherS) {
        const auto i = static_cast<std::size_t>(k);
        zm[i] = elements[k].mark * wm * rotM;
        zs[i] = elements[k].space * ws * rotS;
        turnM[i] = gapM;
        turnS[i] = gapS;
    }
    std::uint16_t bestBits = 0;
    double bestMetric = -1e300;
    for (std::uint32_t v = 0; v < (1u << dataElements); ++v) {
        std::complex<double> sm{}, ss{}, run{};
        double metric = 0;
        int marks = 0, spaces = 0;
        bool lastMark = true;
        const auto closeRun = [&](bool mark) {
            if ((mark ? markSum : spaceSum) == Sum::Runs) metric += logBessel0(magnitude(run));
            run = {};
        };
        for (int k = 0; k < count; ++k) {
            const bool mark = k == 0 || k == count - 1 || (k >= 2 && (v >> (k - 2) & 1) != 0);
            const auto i = static_cast<std::size_t>(k);
            if (k > 0 && mark != lastMark) closeRun(lastMark);
            lastMark = mark;
            const Sum sum = mark ? markSum : spaceSum;
            const std::complex<double> z = mark ? zm[i] : zs[i];
            if (sum == Sum::Character) {
                if (mark)
                    sm += z * turnM[static_cast<std::size_t>(spaces)];
                else
                    ss += z * turnS[static_cast<std::size_t>(marks)];
            } else if (sum == Sum::Runs) {
                run += z;
            } else {
                metric += logBessel0(magnitude(z));
            }
            if (mark)
                ++marks;
            else
                ++spaces;
        }
        closeRun(lastMark);
        if (markSum == Sum::Character) metric += logBessel0(magnitude(sm));
        if (spaceSum == Sum::Character) metric += logBessel0(magnitude(ss));
        metric -= marks * em + spaces * es;
        if (metric > bestMetric) {
            bestMetric = metric;
            bestBits = static_cast<std::uint16_t>(v);
        }
    }
    return bestBits;
}
